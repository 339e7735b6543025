// Runs whole compilations for the tests: a source written to a fresh
// directory, the compiler run there with the given words and standard input,
// and everything it printed and wrote collected.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "menucomp/front_end.h"

// The three lines every run begins with.
extern const std::string banner;

struct CompileRun {
    std::string output;           // everything printed on standard output
    int status = -1;              // exit status
    bool programWritten = false;  // TEST.COM exists afterwards
    std::string program;          // its bytes
    std::string directory;        // where the run happened (removed when the next run starts)
};

struct CompileRequest {
    std::string source;                         // written as TEST.PUD (when sourceName is empty, not written)
    std::vector<std::string> words = {"TEST"};  // command-line words
    std::string input;                          // standard input, for the prompt
    std::string sourceName = "TEST.PUD";        // name the source is written under
    menucomp::CompilerLimits limits;            // storage budget
    std::string existingProgram;                // when set, TEST.COM holds these bytes before the run
    std::vector<std::string> directories;       // directories created in the run directory before the run
};

CompileRun compile(const CompileRequest& request);

// When set, called with every run that wrote a program. Another test program
// built from these cases (menuview's round trip) checks each program with it.
extern void (*programWrittenHook)(const CompileRun& run);
// When set, called with every source that a case compiles or parses. The fuzz
// target's seed collector, built from these cases, keeps each one.
extern void (*sourceHook)(const std::string& source);
inline CompileRun compileSource(const std::string& source) {
    CompileRequest request;
    request.source = source;
    return compile(request);
}

// Bytes of the image: the program after its 536-byte loader.
std::string imageOf(const CompileRun& run);
// Little-endian word at `offset` of the image.
unsigned imageWord(const CompileRun& run, std::size_t offset);

// The summary lines for the given counts, as the compiler prints them when
// no program was generated (errors != 0) or with the memory requirement.
std::string summary(int errors, int warnings, int requirement = -1);

namespace menucomp {
struct Compilation;
}

// A compilation of the statements of `source` (no files of the front end, no
// generation), for tests that look at the records or drive the scanner.
struct Parsed {
    std::unique_ptr<menucomp::Compilation> compilation;  // the state after the run
    std::unique_ptr<std::ostringstream> output;          // what it printed
};

// Opens `source` (from a temporary file) as the source of a new compilation
// with the definitions initialised; nothing is read yet.
Parsed openInMemory(const std::string& source, bool listing = false);
// openInMemory, then the statement loop and the end-of-source steps.
Parsed parseStatements(const std::string& source);
