// The state of one compilation: everything menucomp keeps while it turns one
// menu source into one menu program. It is handed to free functions and is
// never global, so many compilations can run in one process (the tests do).
//
// It is built in the layers of the compiler, each a record that extends the
// one below, so that each layer's functions take only what they may see:
//   SourceState (source/source_state.h)  the source, its line, the reports, the store
//   ParseState (language/parse_state.h)   + the definitions the statements build
//   Compilation (here)                     + the image generator's passes and output
#pragma once

#include "menucomp/image/generator.h"
#include "menucomp/language/parse_state.h"

namespace menucomp {

struct Compilation : ParseState {
    GeneratorState generator;  // the image generator's passes and output
};

}  // namespace menucomp
