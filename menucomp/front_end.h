// The compiler's front end: banner, command line, file names, the compilation
// steps in their fixed order, and the summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "menucomp/language/definitions.h"

namespace menucomp {

// What the host may set for a run; the defaults are those of the program.
struct CompilerLimits {
    std::size_t storageBudget = 64u * 1024u * 1024u;  // bytes of records and texts before the memory stop
};

// What the host command line chose besides the DOS words.
struct CompilerHostOptions {
    std::string outputPath;          // -o FILE: the program's path; empty: beside the source
    bool gnuDiagnostics = false;     // --diagnostics=gnu: every error and warning also on `errors`
    bool utf8 = false;               // --utf8: the source is UTF-8, converted to code page 437
    std::ostream* errors = nullptr;  // standard error: host warnings and the --diagnostics=gnu lines
};

// Exit statuses of menucomp. Build tools rely on them; with several sources
// the run ends with the highest of theirs.
enum ExitStatus : int {
    exitWritten = 0,     // the menu program was written
    exitNotWritten = 1,  // errors were counted, or a file could not be opened or written
    exitBadOption = 2,   // a bad host option; nothing was compiled
    exitNoMemory = 10,   // the fatal memory stop
};

struct Compilation;

// The compilation steps between opening the files and generating: the
// definitions' defaults, the statement loop over the whole open source, and
// the end-of-source steps (not run after the memory stop).
void compileDefinitions(Compilation& c);

// Runs the compiler on the words that are not host options: the listing
// option, unknown options (reported and passed over) and source paths, each
// source compiled in turn with its own listing and summary; without a source
// the prompt asks for one. `input` answers the prompt; everything DOS showed
// goes to `console`. Gives the exit status (the highest of the sources').
ExitStatus runMenuCompiler(const std::vector<std::string>& words, std::istream& input, std::ostream& console,
                           const CompilerLimits& limits = CompilerLimits(),
                           const CompilerHostOptions& host = CompilerHostOptions());

// What --version prints: the project's version, and the DOS compiler and
// loader whose behaviour menucomp and its programs keep.
std::string menucompVersionText();
// The title of the loader every generated program begins with, as its banner
// shows it ("LOADMENU  Version 3.01").
std::string loaderTitle();

// The command line of menucomp on the host: the host options (-h/--help,
// --version, -o/-oFILE/--output, --diagnostics=gnu, --utf8, "--" ending them) are
// taken out wherever they stand before "--", and the other words go to
// runMenuCompiler in order. A bad host option is one line on `errors` and
// exitBadOption.
ExitStatus runMenucompCommand(const std::vector<std::string>& arguments, std::istream& input, std::ostream& console,
                              std::ostream& errors, const CompilerLimits& limits = CompilerLimits());

// A label of a compiled source and where the block it names lies.
struct PlacedLabel {
    std::string name;           // spelling of its first appearance
    LabelKind kind;             // what it names: a cursor, button or menu definition
    std::uint16_t imageOffset;  // image offset of that definition's block
};

// What a compilation of a source held in memory gives.
struct MemoryCompilation {
    ExitStatus status = exitNotWritten;  // as runMenuCompiler's exit status
    std::string messages;                // what menucomp prints after its banner: diagnostics and summary
    std::vector<std::uint8_t> program;   // the loader and the image; empty unless written
    std::vector<PlacedLabel> labels;     // the defined labels, when the program was written
    std::string errors;                  // what menucomp writes to standard error: --diagnostics=gnu lines, warnings
    std::vector<int> menuWidths;         // each menu statement's box width, frame included, in source order; also
                                         // when errors were counted
};

// The host options that concern a source held in memory.
struct MemoryOptions {
    bool utf8 = false;                      // as --utf8
    bool gnuDiagnostics = false;            // as --diagnostics=gnu
    std::string sourceName = "memory.PUD";  // stands for the source in the lines of `errors`
};

// Compiles the bytes of a menu source from memory into a program in memory,
// exactly as menucomp compiles the same bytes read from a file with the same
// host options; no file is read or written and nothing is printed.
MemoryCompilation compileInMemory(std::string_view source, const CompilerLimits& limits = CompilerLimits(),
                                  const MemoryOptions& options = MemoryOptions());

}  // namespace menucomp
