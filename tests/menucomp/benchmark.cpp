// How fast menucomp reads a large source, and how much memory it takes.
// Not a test: run it by hand (see the README).
//
//   menucomp_benchmark [MEGABYTES [MIX [MENUCOMP]]]
//
// Generates a source of MEGABYTES (default 16) of the MIX (default: each mix
// in turn; see benchmark_sources.cpp): "mixed" is settings, cursors,
// buttons, menus, comment statements and remarks, labels referred to before
// and after their definitions; the others are made mostly of one statement
// kind. Then runs `wc -l` and the real menucomp program on it as child
// processes, side by side and alternately, a few times each, and prints the
// best times and the peak resident memory of each (from wait4), with two
// ratios: menucomp's time against wc -l's, and menucomp's peak memory
// against the source size.
// A source this large gives an image far beyond what a menu program holds,
// so the compilation ends with "Menu data exceeds 32767 bytes"; by then every
// statement has been read, every label resolved and the image sized.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/menucomp/benchmark_sources.h"

using namespace menucomp;

namespace {

namespace fs = std::filesystem;

struct ChildRun {
    double seconds = 0;     // wall-clock time from fork to its end
    double cpuSeconds = 0;  // processor time it used, user and system
    long peakKiB = 0;       // its peak resident memory
    int status = -1;        // exit status, -1 when it did not exit normally
};

double secondsOf(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs `arguments` in `directory` with standard output to `outputPath`.
ChildRun runChild(const std::vector<std::string>& arguments, const fs::path& directory, const fs::path& outputPath) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || chdir(directory.c_str()) != 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string lastLines(const fs::path& path, int count) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string text;
    for (std::size_t i = lines.size() > static_cast<std::size_t>(count) ? lines.size() - count : 0; i < lines.size();
         ++i) {
        text += "  " + lines[i] + "\n";
    }
    return text;
}

// Generates the mix's source in `directory`, runs both programs on it and
// prints the figures; false when a run failed.
bool benchmarkMix(const SourceMix& mix, long megabytes, const std::string& menucomp, const fs::path& directory) {
    fs::path source = directory / "BENCH.PUD";
    std::string shape = writeMixSource(source, mix, static_cast<long long>(megabytes) * 1024 * 1024);
    double sourceBytes = static_cast<double>(fs::file_size(source));

    constexpr int runs = 3;  // each program runs this often, alternately; the best times count
    ChildRun wc, compiler;
    wc.seconds = compiler.seconds = wc.cpuSeconds = compiler.cpuSeconds = 1e9;
    for (int i = 0; i < runs; ++i) {
        ChildRun w = runChild({"wc", "-l", source.string()}, directory, directory / "wc.out");
        ChildRun m = runChild({menucomp, "BENCH"}, directory, directory / "menucomp.out");
        if (w.status != 0 || m.status < 0) {
            std::fprintf(stderr, "menucomp_benchmark: a run failed (wc %d, menucomp %d)\n", w.status, m.status);
            return false;
        }
        wc.seconds = std::min(wc.seconds, w.seconds);
        wc.cpuSeconds = std::min(wc.cpuSeconds, w.cpuSeconds);
        wc.peakKiB = std::max(wc.peakKiB, w.peakKiB);
        compiler.seconds = std::min(compiler.seconds, m.seconds);
        compiler.cpuSeconds = std::min(compiler.cpuSeconds, m.cpuSeconds);
        compiler.peakKiB = std::max(compiler.peakKiB, m.peakKiB);
        compiler.status = m.status;
    }
    std::string summary = lastLines(directory / "menucomp.out", 3);

    double peakBytes = static_cast<double>(compiler.peakKiB) * 1024;
    std::printf("== %s: %s\n", mix.name, mix.contents);
    std::printf("source: %.1f MiB (%s)\n", sourceBytes / 1048576, shape.c_str());
    std::printf("wc -l:    %.3f s (processor %.3f s), peak %.1f MiB\n", wc.seconds, wc.cpuSeconds,
                static_cast<double>(wc.peakKiB) / 1024);
    std::printf("menucomp: %.3f s (processor %.3f s), peak %.1f MiB (exit status %d)\n%s", compiler.seconds,
                compiler.cpuSeconds, peakBytes / 1048576, compiler.status, summary.c_str());
    std::printf("time: %.1f times wc -l (processor time: %.1f times)\n", compiler.seconds / wc.seconds,
                compiler.cpuSeconds / std::max(wc.cpuSeconds, 1e-3));
    std::printf("peak memory: %.2f times the source size\n\n", peakBytes / sourceBytes);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 16;
    std::string mixName = argc > 2 ? argv[2] : "all";
    std::string menucomp = argc > 3 ? argv[3] : MENUCOMP_PROGRAM;
    std::vector<SourceMix> chosen;
    for (const SourceMix& mix : sourceMixes()) {
        if (mixName == "all" || mixName == mix.name) chosen.push_back(mix);
    }
    if (megabytes <= 0 || chosen.empty()) {
        std::fprintf(stderr, "usage: menucomp_benchmark [MEGABYTES [MIX [MENUCOMP]]]\nMIX: all");
        for (const SourceMix& mix : sourceMixes()) std::fprintf(stderr, ", %s", mix.name);
        std::fprintf(stderr, "\n");
        return 2;
    }

    fs::path directory = fs::temp_directory_path() / ("menucomp-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    bool done = true;
    for (const SourceMix& mix : chosen) {
        if (!benchmarkMix(mix, megabytes, menucomp, directory)) {
            done = false;
            break;
        }
    }
    fs::remove_all(directory);
    return done ? 0 : 1;
}
