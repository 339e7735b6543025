// Errors, warnings and the console. Every report has one fixed shape;
// after an error the diagnostics stay silent until the next statement begins.
#pragma once

#include <cstddef>
#include <string>

#include "menucomp/source/place.h"
#include "menucomp/source/source_state.h"

namespace menucomp {

// Writes text to the console unless the compilation has been stopped.
void writeConsole(SourceState& c, const char* text, std::size_t length);
// printf-style output to the console ("%s", "%d", "%c" and the rest of printf).
void printConsole(SourceState& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Error with an echo of the current line and a caret under the current position.
void reportError(SourceState& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning with echo and caret; does not start recovery.
void reportWarning(SourceState& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error without echo, for what is found at the end of a statement or of the source.
void reportLateError(SourceState& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning without echo.
void reportLateWarning(SourceState& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error without echo whose message quotes a host path, not source text: on
// standard error (--diagnostics=gnu) the path is shown as UTF-8.
void reportLateHostError(SourceState& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A note to the report just made, on standard error after it, in the form
// of GCC's notes:
//     menus/edit.pud:4:22: note: did you mean [a-f4]?
// ("menus/edit.pud: note: ..." where `place` has no line). Notes are written
// with or without --diagnostics=gnu, only when the report they belong to was
// shown, and never to the console: the DOS transcript stays as it was, and
// notes are never counted.
void noteOnReport(SourceState& c, SourcePlace place, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A warning of the host about the source as a whole, on standard error only
// and never counted in the summary: "path: warning: text" under
// --diagnostics=gnu, else "menucomp: warning: path: text".
void hostWarning(SourceState& c, const std::string& text);

// An error of the host about a file, on standard error: under
// --diagnostics=gnu "path: error: text" (the line for editors and build
// tools); otherwise only when `always` is set, as "menucomp: path: text".
void hostError(SourceState& c, const std::string& path, const std::string& text, bool always);

// The fatal memory stop as the user sees it: the two stop lines on the
// console (and, under --diagnostics=gnu, an error and a note at the place
// being read), after which the console stays silent.
void reportMemoryStop(SourceState& c);

}  // namespace menucomp
