// libFuzzer target for the whole compiler: any bytes as a menu source,
// compiled in memory through the program's own path (reader, statements,
// labels, generator). Besides the sanitizers it checks what a user relies
// on: the summary counts the errors and warnings that were printed, a
// program comes out exactly when no error was counted, the program is the
// loader followed by an image whose length word and memory requirement are
// right, and a second compilation of the same bytes gives the same result.
// A third compilation reads the bytes as --utf8 with --diagnostics=gnu: the
// same rules hold, and every report printed has its line for editors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "contract/image_layout.h"
#include "loader/loader_stub.h"
#include "menucomp/compilation.h"
#include "menucomp/front_end.h"

using namespace menucomp;

using contract::HW_IMAGE_LENGTH;
using contract::HW_MEMORY_REQUIREMENT;
using contract::imageHeaderSize;
using contract::maxMemoryRequirement;

namespace {

// Small enough that no input can take much of the host, large enough that
// ordinary sources compile; a wide menu or a long source reaches the stop.
constexpr std::size_t fuzzBudget = 1024 * 1024;

const std::string_view memoryStop = "No more memory available\nCompilation terminated\n";

// Stops the run at a broken rule, naming the rule's line for the finding.
void require(bool holds, int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_compiler.cpp:%d: rule broken\n", line);
    std::abort();
}

// Lines of the messages that begin with `prefix`. A report always begins its
// own line; an echoed source line begins with its number.
int linesStartingWith(std::string_view messages, std::string_view prefix) {
    int count = 0;
    for (std::size_t start = 0; start < messages.size();) {
        if (messages.substr(start, prefix.size()) == prefix) ++count;
        std::size_t end = messages.find('\n', start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return count;
}

// The number that stands first in `text`: "No" is 0.
int countAt(std::string_view text) {
    if (text.substr(0, 3) == "No ") return 0;
    return std::atoi(std::string(text.substr(0, text.find(' '))).c_str());
}

// The error and warning counts of the summary line
// "End Compilation:  N Errors.  M Warnings." (with "No" for 0, "1 Error.").
void summaryCounts(std::string_view summary, int& errors, int& warnings) {
    constexpr std::string_view lead = "End Compilation:  ";
    require(summary.substr(0, lead.size()) == lead);
    std::string_view rest = summary.substr(lead.size());
    errors = countAt(rest);
    std::size_t at = rest.find(".  ");
    require(at != std::string_view::npos);
    warnings = countAt(rest.substr(at + 3));
}

unsigned imageWord(const std::vector<std::uint8_t>& program, std::size_t offset) {
    return program[loader::loaderStubSize + offset] | program[loader::loaderStubSize + offset + 1] << 8;
}

// What every compilation of any bytes must give.
void checkCompilation(const MemoryCompilation& result) {
    require(result.status == exitWritten || result.status == exitNotWritten || result.status == exitNoMemory);
    require((result.status == exitWritten) == !result.program.empty());
    std::string_view messages = result.messages;
    if (result.status == exitNoMemory) {
        require(messages.size() >= memoryStop.size() &&
                messages.substr(messages.size() - memoryStop.size()) == memoryStop);
    } else {
        std::size_t at = messages.rfind("End Compilation: ");
        require(at != std::string_view::npos);
        std::string_view summary = messages.substr(at);
        int errors = 0, warnings = 0;
        summaryCounts(summary, errors, warnings);
        // The counts stop at their largest; the reports go on being printed.
        require(errors == std::min<int>(linesStartingWith(messages, "****** Error: "), maxReportCount));
        require(warnings == std::min<int>(linesStartingWith(messages, "****** Warning: "), maxReportCount));
        require((errors == 0) == (result.status == exitWritten));
    }

    if (!result.program.empty()) {
        const std::vector<std::uint8_t>& program = result.program;
        require(program.size() >= loader::loaderStubSize + imageHeaderSize);
        require(std::memcmp(program.data(), loader::LoaderStub.data(), loader::loaderStubSize) == 0);
        require(imageWord(program, 2 * HW_IMAGE_LENGTH) == program.size() - loader::loaderStubSize);
        unsigned requirement = imageWord(program, 2 * HW_MEMORY_REQUIREMENT);
        require(requirement <= maxMemoryRequirement);
        require(requirement >= program.size() - loader::loaderStubSize);
        require(messages.find("Generated Menu Data:  " + std::to_string(requirement) + " Bytes.\n") !=
                std::string_view::npos);
    }
}

// Lines of standard error whose report is of `kind` (": error: "): the
// first kind named on a line is its own, since a message may quote source
// text that holds another. A line whose message holds `unless` is left out.
int linesOfKind(std::string_view text, std::string_view kind, std::string_view unless = {}) {
    int count = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t first = std::string_view::npos;
        std::string_view found;
        for (std::string_view each : {": error: ", ": warning: ", ": note: "}) {
            std::size_t at = line.find(each);
            if (at < first) {
                first = at;
                found = each;
            }
        }
        if (found == kind && (unless.empty() || line.substr(first).find(unless) == std::string_view::npos)) ++count;
        start = end + 1;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    CompilerLimits limits;
    limits.storageBudget = fuzzBudget;
    MemoryCompilation result = compileInMemory(source, limits);
    checkCompilation(result);
    MemoryCompilation again = compileInMemory(source, limits);
    require(again.status == result.status && again.messages == result.messages && again.program == result.program &&
            again.errors == result.errors);

    MemoryOptions options;
    options.utf8 = true;
    options.gnuDiagnostics = true;
    MemoryCompilation host = compileInMemory(source, limits, options);
    checkCompilation(host);
    if (host.status != exitNoMemory) {
        // One whole line for each report, naming the source.
        require(host.errors.empty() || host.errors.back() == '\n');
        require(std::count(host.errors.begin(), host.errors.end(), '\n') ==
                linesStartingWith(host.errors, "memory.PUD"));
        require(linesOfKind(host.errors, ": error: ") == linesStartingWith(host.messages, "****** Error: "));
        // The host's own warning about menus that can never open is never
        // counted by DOS; notes stand between the reports.
        require(linesOfKind(host.errors, ": warning: ", "can never open") ==
                linesStartingWith(host.messages, "****** Warning: "));
    }
    return 0;
}
