// The compiler driver: banner, command line, file names, the compilation
// steps in their fixed order, and the summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "language/definitions.h"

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

// A label of a compiled source and where the block it names lies.
struct PlacedLabel {
  std::string name;           // spelling of its first appearance
  LabelKind kind;             // what it names: a cursor, button or menu definition
  std::uint16_t imageOffset;  // image offset of that definition's block
};

// What a compilation of a source held in memory gives.
struct MemoryCompilation {
  int status = EXIT_NOT_WRITTEN;        // as runMenuCompiler's exit status
  std::string messages;                 // what menucomp prints after its banner: diagnostics and summary
  std::vector<std::uint8_t> program;    // the loader and the image; empty unless written
  std::vector<PlacedLabel> labels;      // the defined labels, when the program was written
};

// Compiles the bytes of a menu source from memory into a program in memory,
// exactly as menucomp compiles the same bytes read from a file; no file is
// read or written and nothing is printed.
MemoryCompilation compileInMemory(std::string_view source, const CompilerLimits& limits = CompilerLimits());
