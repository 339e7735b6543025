// menucomp's peak memory on a 16 MiB source of each of the benchmark's mixes:
// the real program, run as a child, must stay within twice the source size
// (its peak resident memory as wait4 reports it, the process itself
// included). Only memory is measured, never time, so a slow machine passes
// as a fast one does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/menucomp/benchmark_sources.h"

// The sanitizer build's shadow memory and checked store make resident memory
// mean something else; the bound holds for the program as it is shipped.
#if defined(__SANITIZE_ADDRESS__)
#define MENUCOMP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MENUCOMP_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

constexpr long long sourceBytes = 16ll * 1024 * 1024;  // large beside the process itself, still quick to compile
constexpr double maxPeakPerSourceByte = 2.0;

struct PeakRun {
    int status = -1;   // exit status; -1 when the program did not end normally
    long peakKiB = 0;  // peak resident memory, from wait4
};

// Runs menucomp on BENCH.PUD in `directory`, its output into a file there.
PeakRun runMenucomp(const fs::path& directory) {
    PeakRun run;
    pid_t child = fork();
    if (child == 0) {
        int output = open((directory / "menucomp.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || chdir(directory.c_str()) != 0) _exit(127);
        execl(MENUCOMP_PROGRAM, MENUCOMP_PROGRAM, "BENCH", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

TEST(MemoryBound, EveryMixStaysWithinTwiceTheSourceSize) {
#ifdef MENUCOMP_SANITIZED
    GTEST_SKIP() << "resident memory is not the program's own under the sanitizers";
#endif
    fs::path directory = fs::temp_directory_path() / ("menucomp-memory-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    for (const SourceMix& mix : sourceMixes()) {
        SCOPED_TRACE(mix.name);
        writeMixSource(directory / "BENCH.PUD", mix, sourceBytes);
        auto size = static_cast<double>(fs::file_size(directory / "BENCH.PUD"));
        PeakRun run = runMenucomp(directory);
        // Status 1: too large for a menu program ("Menu data exceeds 32767
        // bytes"), after every statement was read; never the memory stop.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
        double peak = static_cast<double>(run.peakKiB) * 1024;
        EXPECT_LE(peak, maxPeakPerSourceByte * size) << "peak " << peak / size << " times the source size";
    }
    fs::remove_all(directory);
}

}  // namespace
