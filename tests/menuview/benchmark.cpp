// How long showing and decompiling a large program take: a generated source
// whose program is about 32 KB, read, shown and decompiled many times.
#include <chrono>
#include <cstdio>

#include "menuview/decompiler.h"
#include "menuview/image_reader.h"
#include "menuview/show.h"
#include "menucomp/front_end.h"

using menucomp::compileInMemory;
using menucomp::exitWritten;
using menucomp::MemoryCompilation;

using namespace menuview;

int main() {
    // Menus of short items, each with a few keystrokes: about 32 KB of image (the most a program may need).
    std::string source = "C: cursor(up([up]) down([down]) left([left]) right([right]))\n";
    for (int menu = 0; menu < 85; ++menu) {
        source += "M" + std::to_string(menu) + ": menu(title('Menu " + std::to_string(menu) + "')";
        for (int item = 0; item < 10; ++item) {
            // Item 0 gets key f1 and item 9 gets f10. The modulo sends menu 84 back to M0, so each
            // reference names a menu that exists.
            source += "\n item('Item " + std::to_string(item) + "' keys('ab' [f" + std::to_string(item + 1) +
                      "]) menu(M" + std::to_string((menu + 1) % 85) + "))";
        }
        source += ")\n";
    }
    MemoryCompilation compiled = compileInMemory(source);
    if (compiled.status != exitWritten) {
        std::fprintf(stderr, "%s", compiled.messages.c_str());
        return 1;
    }
    constexpr int runs = 200;
    using Clock = std::chrono::steady_clock;
    double readSeconds = 0;
    double showSeconds = 0;
    double decompileSeconds = 0;
    std::size_t output = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        MenuImage image;
        std::string error;
        readMenuImage(compiled.program.data(), compiled.program.size(), image, error);
        // Naming the definitions counts as read time, because the clock is next taken after it.
        DefinitionNames names = nameDefinitions(image, {});
        auto read = Clock::now();
        // Adding up the text sizes gives the results a use beyond the timing.
        output += showImage(image, names, ShowOptions()).size();
        auto shown = Clock::now();
        output += decompileImage(image, names).text.size();
        auto decompiled = Clock::now();
        readSeconds += std::chrono::duration<double>(read - start).count();
        showSeconds += std::chrono::duration<double>(shown - read).count();
        decompileSeconds += std::chrono::duration<double>(decompiled - shown).count();
    }
    // A total of 0.5 s over 200 runs prints as 2.50 ms; the text size is a whole-number mean of
    // both outputs together.
    std::printf(
        "program of %zu bytes, each step's mean over %d runs: read %.2f ms, show %.2f ms, decompile %.2f ms"
        " (%zu bytes of text)\n",
        compiled.program.size(), runs, readSeconds * 1000 / runs, showSeconds * 1000 / runs,
        decompileSeconds * 1000 / runs, output / runs);
    return 0;
}
