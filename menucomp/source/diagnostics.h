// Errors, warnings and the record store. Every report has one fixed shape;
// after an error the diagnostics stay silent until the next statement begins.
#pragma once

#include <cstddef>

#include "source/compilation.h"

// Error with an echo of the current line and a caret under the current position.
void reportError(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning with echo and caret; does not start recovery.
void reportWarning(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error without echo, for what is found at the end of a statement or of the source.
void reportLateError(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning without echo.
void reportLateWarning(Compilation& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A new zero-filled block of `size` bytes. When the budget is spent this is
// the fatal memory stop: the two stop lines are printed, the console goes
// silent, the source is treated as ended and the driver ends with status 10.
// A block is still handed back so that the statement in progress can wind down.
void* allocateOrStop(Compilation& c, std::size_t size);

// Gives back the budget of a text that the compiler no longer keeps.
void releaseText(Compilation& c, char* text);

// A new zero-filled record of type Record from the store.
template <typename Record>
Record* newRecord(Compilation& c) {
  return static_cast<Record*>(allocateOrStop(c, sizeof(Record)));
}

// A copy of `length` bytes of `text` with a terminator, from the store.
char* storeText(Compilation& c, const char* text, std::size_t length);
