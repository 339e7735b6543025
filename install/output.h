// The installer's messages, below every step that prints: the dialogue, the
// destination, copying and the batch files all print through here, and
// everything goes out through the run's DOS services (state.dos), in order.
#pragma once

#include "install/state.h"

namespace install {

// A message to standard output (every line of the transcript but prompts
// and progress marks): printf's format and arguments.
void printOut(InstallState& state, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Straight to the console, as DOS writes prompts and the progress marks
// ("Copying X to drive B: . . ."): printf's format and arguments.
void printConsole(InstallState& state, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace install
