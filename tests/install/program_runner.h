// Runs the real install program for the end-to-end tests: in root/rel (the
// release disk, named with --release; also the current directory), standard input from root/input,
// standard output and error to root/out and root/err.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ProgramOutcome {
    int status = -1;         // exit status; -1 when the program did not end normally
    std::string out;         // standard output, exactly
    std::string err;         // standard error
    long peakKilobytes = 0;  // the most memory the program held (its peak resident set)
};

inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host options that map B: and C: to root/b and root/c.
inline std::vector<std::string> mappedDrives(const std::filesystem::path& root) {
    return {"--drive", "B=" + (root / "b").string(), "--drive", "c=" + (root / "c").string()};
}

// Runs INSTALL_PROGRAM with `words` (host options included) and no shell in
// between. root/rel is named as the release with --release, since the program
// in the build tree would otherwise find build/release by itself; a
// --release among the words comes later and wins.
inline ProgramOutcome runInstallProgram(const std::filesystem::path& root, const std::vector<std::string>& words) {
    std::vector<std::string> argv = {INSTALL_PROGRAM, "--release", (root / "rel").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& word : argv) args.push_back(word.data());
    args.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        int in = open((root / "input").c_str(), O_RDONLY);
        int out = open((root / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir((root / "rel").c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    ProgramOutcome outcome;
    int raw = 0;
    struct rusage usage {};
    if (child > 0 && wait4(child, &raw, 0, &usage) == child && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.out = readWholeFile(root / "out");
    outcome.err = readWholeFile(root / "err");
    return outcome;
}
