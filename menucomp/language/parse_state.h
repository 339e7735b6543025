// What the statements work on: the source being read, with its reports and
// its store (SourceState), and the definitions built from it.
#pragma once

#include "menucomp/language/definitions.h"
#include "menucomp/source/source_state.h"

namespace menucomp {

struct ParseState : SourceState {
    Definitions definitions;  // everything the statements build
};

}  // namespace menucomp
