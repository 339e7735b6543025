/*
 * Runs the menu compiler inside the test process and collects what it leaves, or opens a source so
 * that a test can drive the parsing itself. compile() lays out a run directory, makes it the
 * current directory, calls runMenuCompiler on string streams, and turns the streams and TEST.COM
 * into a CompileRun. openInMemory() goes around that and hands back a Compilation with its source
 * open, which parseStatements() passes to compileDefinitions(). Either path gives the source it
 * writes to sourceHook first. Run numbers, the previous directory and the current directory are
 * process-wide, so runs must follow one another.
 */
#include "tests/menucomp/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menucomp/compilation.h"
#include "menucomp/source/reader.h"

using namespace menucomp;

void (*programWrittenHook)(const CompileRun& run) = nullptr;
void (*sourceHook)(const std::string& source) = nullptr;

const std::string banner = "PUD Menu Compiler  IBM PC Version 1.03\nKestrix menu tools, host edition\n\n";

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

CompileRun compile(const CompileRequest& request) {
    namespace fs = std::filesystem;
    static int runNumber = 0;
    // The directory of a run stays until the next run starts (tests look into
    // it), and the last one goes when the test program ends.
    static fs::path previousRun;
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(previousRun, ignored);
        });
        cleanupRegistered = true;
    }
    if (!previousRun.empty()) fs::remove_all(previousRun);
    fs::path directory =
        fs::temp_directory_path() / ("menucomp-test-" + std::to_string(::getpid()) + "-" + std::to_string(runNumber++));
    // The process number can come round again, so a directory left by an earlier test program may
    // carry this name; its files must not count as this run's.
    fs::remove_all(directory);
    fs::create_directories(directory);
    if (!request.sourceName.empty()) writeFile(directory / request.sourceName, request.source);
    if (!request.sourceName.empty() && sourceHook != nullptr) sourceHook(request.source);
    if (!request.existingProgram.empty()) writeFile(directory / "TEST.COM", request.existingProgram);
    for (const std::string& name : request.directories) fs::create_directories(directory / name);

    fs::path previous = fs::current_path();
    // The words and the program name are relative, so the run happens with its own directory as
    // the current one, and the old one is put back before results are collected.
    fs::current_path(directory);
    std::istringstream input(request.input);
    std::ostringstream output;
    CompileRun run;
    run.status = runMenuCompiler(request.words, input, output, request.limits);
    fs::current_path(previous);

    run.output = output.str();
    run.directory = directory.string();
    previousRun = directory;
    // This looks only at whether the file exists: an existingProgram that the run left in place
    // counts as well.
    run.programWritten = fs::is_regular_file(directory / "TEST.COM");
    if (run.programWritten) run.program = readFile(directory / "TEST.COM");
    if (run.programWritten && programWrittenHook != nullptr) programWrittenHook(run);
    return run;
}

std::string imageOf(const CompileRun& run) { return run.program.size() > 536 ? run.program.substr(536) : ""; }

// An offset without two bytes left gives 0xFFFFFFFF, which no 16-bit word can equal. In a 57-byte
// image offset 55 is the last one that reads a word.
unsigned imageWord(const CompileRun& run, std::size_t offset) {
    std::string image = imageOf(run);
    if (offset + 1 >= image.size()) return 0xFFFFFFFFu;
    return static_cast<unsigned char>(image[offset]) | static_cast<unsigned char>(image[offset + 1]) << 8;
}

std::string summary(int errors, int warnings, int requirement) {
    std::string text = "End Compilation: ";
    text += errors == 0 ? " No Errors." : errors == 1 ? " 1 Error." : " " + std::to_string(errors) + " Errors.";
    text += warnings == 0   ? "  No Warnings.\n"
            : warnings == 1 ? "  1 Warning.\n"
                            : "  " + std::to_string(warnings) + " Warnings.\n";
    if (errors != 0) {
        text += "Menu data not generated.\n";
    } else {
        text += "Generated Menu Data:  " + std::to_string(requirement) + " Bytes.\n";
    }
    return text;
}

Parsed openInMemory(const std::string& source, bool listing) {
    namespace fs = std::filesystem;
    static int fileNumber = 0;
    fs::path path = fs::temp_directory_path() /
                    ("menucomp-source-" + std::to_string(::getpid()) + "-" + std::to_string(fileNumber++) + ".pud");
    writeFile(path, source);
    if (sourceHook != nullptr) sourceHook(source);
    Parsed parsed;
    parsed.compilation = std::make_unique<Compilation>();
    // The stream lives on the heap because the compilation keeps a plain pointer to it; moving
    // Parsed moves the owner and leaves the stream where it is.
    parsed.output = std::make_unique<std::ostringstream>();
    Compilation& c = *parsed.compilation;
    c.console = parsed.output.get();
    c.listing = listing;
    openSource(c, path.string());
    fs::remove(path);  // the open file stays readable
    initialiseDefinitions(c.definitions);
    return parsed;
}

Parsed parseStatements(const std::string& source) {
    Parsed parsed = openInMemory(source);
    compileDefinitions(*parsed.compilation);
    return parsed;
}
