// The compiler's own checks on a document held in memory, as the protocol's
// diagnostics.
#pragma once

#include <string>
#include <vector>

#include "lsp/document.h"
#include "menucomp/front_end.h"

namespace lsp {

enum Severity { SEVERITY_ERROR = 1, SEVERITY_WARNING = 2, SEVERITY_INFORMATION = 3 };

struct Diagnostic {
    Range range;          // where it points: the word at the compiler's column
    Severity severity;    // errors and warnings as the compiler counts them; notes are information
    std::string message;  // the compiler's message, in UTF-8
};

// The bytes the compiler reads for a document's text: with `utf8` the text
// itself (compiled as with --utf8); otherwise the text turned back into code
// page 437, the character set the editor read the file in, each character
// that code page lacks becoming '?'.
std::string compilerBytes(const std::string& text, bool utf8);

// Compiles the document in memory, as menucomp --diagnostics=gnu (and
// --utf8 with `utf8`) compiles it; nothing is written.
menucomp::MemoryCompilation compileDocument(const std::string& text, bool utf8);

// Compiles the document in memory and gives every error, warning and note the
// compiler writes with --diagnostics=gnu, in the order written. A report
// without a line (found at the end of the source) points at the start.
std::vector<Diagnostic> checkDocument(const std::string& text, bool utf8);

}  // namespace lsp
