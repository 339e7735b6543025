// Errors, warnings and the record store. Every report has one fixed shape;
// after an error the diagnostics stay silent until the next statement begins.
#pragma once

#include <cstddef>
#include <string>

#include "menucomp/source/compilation.h"

// Error with an echo of the current line and a caret under the current position.
void reportError(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning with echo and caret; does not start recovery.
void reportWarning(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error without echo, for what is found at the end of a statement or of the source.
void reportLateError(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning without echo.
void reportLateWarning(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error without echo whose message quotes a host path, not source text: on
// standard error (--diagnostics=gnu) the path is shown as UTF-8.
void reportLateHostError(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A note to the report just made, on standard error after it, in the form
// of GCC's notes:
//     menus/edit.pud:4:22: note: did you mean [a-f4]?
// ("menus/edit.pud: note: ..." where `place` has no line). Notes are written
// with or without --diagnostics=gnu, only when the report they belong to was
// shown, and never to the console: the DOS transcript stays as it was, and
// notes are never counted.
void noteOnReport(Compilation& c, SourcePlace place, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A warning of the host about the source as a whole, on standard error only
// and never counted in the summary: "path: warning: text" under
// --diagnostics=gnu, else "menucomp: warning: path: text".
void hostWarning(Compilation& c, const std::string& text);

// An error of the host about a file, on standard error: under
// --diagnostics=gnu "path: error: text" (the line for editors and build
// tools); otherwise only when `always` is set, as "menucomp: path: text".
void hostError(Compilation& c, const std::string& path, const std::string& text, bool always);

// A new zero-filled block of `size` bytes, aligned for any record; once the
// store's records are transient (restartTransientRecords), a lasting block is
// still kept to the end of the compilation and any other is gone when the next
// statement begins. When the
// budget is spent this is the fatal memory stop: the two stop lines are
// printed, the console goes silent, the source is treated as ended and the
// driver ends with status 10. A block is still handed back so that the
// statement in progress can wind down.
// `charge` is what the budget counts for the block; 0: its size.
void* allocateOrStop(Compilation& c, std::size_t size, bool lasting = false, std::size_t charge = 0);

// A zero-filled text of `length` characters and its terminator, with the same
// budget and stop as allocateOrStop; a text given back earlier may serve again.
char* allocateText(Compilation& c, std::size_t length);

// Gives back the budget of a text that the compiler no longer keeps; its
// storage then serves the next text of the same length.
void releaseText(Compilation& c, char* text);

// Blocks of the store are aligned for any record made by newRecord.
constexpr std::size_t recordAlignment = alignof(void*);

// A new zero-filled record of type Record from the store.
template <typename Record>
Record* newRecord(Compilation& c) {
    static_assert(alignof(Record) <= recordAlignment);
    return static_cast<Record*>(allocateOrStop(c, sizeof(Record)));
}

// A new zero-filled record that is kept to the end of the compilation even
// when the store's records are transient (the label table's entries), with
// `charge` bytes counted against the budget.
template <typename Record>
Record* newLastingRecord(Compilation& c, std::size_t charge) {
    static_assert(alignof(Record) <= recordAlignment);
    return static_cast<Record*>(allocateOrStop(c, sizeof(Record), true, charge));
}

// From here on every block but the lasting ones comes from the transient area,
// used again from its start: what was carved there before, and the given-back
// texts, are gone. The budget counts every block exactly as before, so the
// memory stop comes at the same place.
void restartTransientRecords(Compilation& c);

// A copy of `length` bytes of `text` with a terminator, from the store.
char* storeText(Compilation& c, const char* text, std::size_t length);
