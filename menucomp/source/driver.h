// The compiler driver: banner, command line, file names, the compilation
// steps in their fixed order, and the summary.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// What the host may set for a run; the defaults are those of the program.
struct CompilerLimits {
  std::size_t storageBudget = 64u * 1024u * 1024u;  // bytes of records and texts before the memory stop
};

// Exit statuses of menucomp. Build tools rely on them.
constexpr int EXIT_WRITTEN = 0;      // the menu program was written
constexpr int EXIT_NOT_WRITTEN = 1;  // errors were counted, or a file could not be opened or written
constexpr int EXIT_NO_MEMORY = 10;   // the fatal memory stop

struct Compilation;

// The compilation steps between opening the files and generating: the
// definitions' defaults, the statement loop over the whole open source, and
// the end-of-source steps (not run after the memory stop).
void compileDefinitions(Compilation& c);

// Runs one compilation. `words` are the command-line words after the program
// name; `input` answers the source-name prompt; everything the compiler
// prints goes to `console`. Gives the exit status.
int runMenuCompiler(const std::vector<std::string>& words, std::istream& input, std::ostream& console,
                    const CompilerLimits& limits = CompilerLimits());
