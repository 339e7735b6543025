#include "tests/menuview/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "menuview/decompiler.h"
#include "menuview/image_reader.h"
#include "menucomp/front_end.h"

using menucomp::compileInMemory;
using menucomp::exitWritten;
using menucomp::MemoryCompilation;

using namespace menuview;

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

ScratchDirectory::ScratchDirectory() {
    static int number = 0;
    path = std::filesystem::temp_directory_path() /
           ("menuview-test-" + std::to_string(::getpid()) + "-" + std::to_string(number++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

ProgramOutcome runMenuviewProgram(const std::vector<std::string>& words, const std::filesystem::path& directory) {
    ScratchDirectory streams;
    std::vector<std::string> argv = {MENUVIEW_PROGRAM};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& word : argv) args.push_back(word.data());
    args.push_back(nullptr);
    std::filesystem::path outPath = streams.path / "out";
    std::filesystem::path errPath = streams.path / "err";
    pid_t child = fork();
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    ProgramOutcome outcome;
    int raw = 0;
    if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.out = readWholeFile(outPath);
    outcome.err = readWholeFile(errPath);
    return outcome;
}

std::vector<std::uint8_t> compiledProgram(const std::string& source) {
    MemoryCompilation compiled = compileInMemory(source);
    if (compiled.status != exitWritten) {
        // The source may hold bytes a terminal takes for controls; it goes to a file.
        std::filesystem::path kept = std::filesystem::temp_directory_path() / "menuview-failed-source.pud";
        writeWholeFile(kept, source);
        ADD_FAILURE() << compiled.messages << "\nsource kept in " << kept;
    }
    return compiled.program;
}

std::string roundTripFailure(const std::vector<std::uint8_t>& program, bool withSourceLabels,
                             const std::string& originalSource) {
    MenuImage image;
    std::string error;
    if (!readMenuImage(program.data(), program.size(), image, error)) return "not read: " + error;
    std::vector<PlacedLabel> labels;
    if (withSourceLabels) labels = compileInMemory(originalSource).labels;
    DecompiledSource decompiled = decompileImage(image, nameDefinitions(image, labels));
    std::string failure;
    for (const std::string& note : decompiled.notes) failure += "note: " + note + "\n";
    MemoryCompilation again = compileInMemory(decompiled.text);
    if (again.status != exitWritten) {
        failure += "the decompiled source does not compile:\n" + again.messages;
    } else if (again.program != program) {
        failure += "the decompiled source compiles to other bytes\n";
    }
    if (failure.empty()) return failure;
    std::filesystem::path kept = std::filesystem::temp_directory_path() / "menuview-failed-roundtrip";
    std::filesystem::create_directories(kept);
    writeWholeFile(kept / "decompiled.pud", decompiled.text);
    writeWholeFile(kept / "original.pud", originalSource);
    return failure + "sources kept in " + kept.string();
}

std::filesystem::path projectDirectory() { return PROJECT_DIRECTORY; }
