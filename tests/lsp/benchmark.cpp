// A benchmark, not a test: what one keystroke costs the language server on a
// source of 2,000 lines (the mix like a real source): the compiler's checks
// with the diagnostics gathered, and the quick reading that completion,
// definition and references make. Prints the median of 50 runs of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "tests/menucomp/benchmark_sources.h"
#include "lsp/checks.h"
#include "lsp/document.h"

namespace {

constexpr long wantedLines = 2000;
constexpr int runs = 50;

template <typename Step>
double medianMilliseconds(Step step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const SourceMix& mix = sourceMixes().front();
    std::ostringstream out;
    long round = 0;
    for (std::string sofar; std::count(sofar.begin(), sofar.end(), '\n') < wantedLines; sofar = out.str()) {
        mix.writeRound(out, round++);
    }
    mix.writeEnd(out, round);
    std::string text = out.str();
    long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    std::size_t reports = lsp::checkDocument(text, false).size();
    double check = medianMilliseconds([&] { lsp::checkDocument(text, false); });
    double reading = medianMilliseconds([&] {
        lsp::labelUses(text);
        lsp::completionPlace(text, text.size() / 2);
    });
    std::printf("%ld lines, %zu bytes (%s), %zu reports\n", lines, text.size(), mix.name, reports);
    std::printf("checks (diagnostics):            %.2f ms\n", check);
    std::printf("labels and completion place:     %.2f ms\n", reading);
    return 0;
}
