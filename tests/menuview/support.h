// What the menuview tests share: running the real program, files, and the
// round trip of a program through the decompiler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ProgramOutcome {
    int status = -1;  // exit status; -1 when the program did not end normally
    std::string out;  // standard output, exactly
    std::string err;  // standard error
};

// Runs the real menuview with `words`, no shell in between, in `directory`,
// with standard input empty and standard output not a terminal.
ProgramOutcome runMenuviewProgram(const std::vector<std::string>& words,
                                  const std::filesystem::path& directory = std::filesystem::temp_directory_path());

std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

// A fresh empty directory for one test, removed when the object goes.
struct ScratchDirectory {
    std::filesystem::path path;  // the directory
    ScratchDirectory();
    ~ScratchDirectory();
};

// The program menucomp writes for `source`; fails the test when it writes none.
std::vector<std::uint8_t> compiledProgram(const std::string& source);

// Decompiles `program` (with made-up names, or with `labels` as given by the
// compilation) and compiles the source again. Gives "" when that rebuilds
// the program byte for byte with no note, else what went wrong, the source
// included.
std::string roundTripFailure(const std::vector<std::uint8_t>& program, bool withSourceLabels = false,
                             const std::string& originalSource = "");

// The project's top directory (examples/ lives there).
std::filesystem::path projectDirectory();
