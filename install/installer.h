// The installer's dialogue, the top of its layers: the command-line words,
// the questions, the summary and the order of the installation steps, run
// on the state record of state.h (whose ExitStatus the run ends with).
#pragma once

#include "install/state.h"

#include <span>

namespace install {

// The DOS installer whose behaviour is kept, as its banner names it
// ("INSTALL V1.10"); --version names it too.
extern const char* const installTitle;

// A fresh state for one run over the given services.
void initialiseState(InstallState& state, DosServices& dos);

// Runs the whole installation for the command-line words; gives exitCompleted
// or exitFailed. Nothing on any disk changes before the key wait is answered.
ExitStatus runInstallation(InstallState& state, std::span<const char* const> words);

// Upper-cases the text, acts on and removes its options (/M /1 /2 /D, "-" as
// well as "/"), and gives its copy in the pool.
const char* normaliseText(InstallState& state, const char* text);

// Each normalises the text and sets its field, or prints why not and leaves it.
void selectApplication(InstallState& state, const char* text);
void selectDestination(InstallState& state, const char* text);
void selectPort(InstallState& state, const char* text);

}  // namespace install
