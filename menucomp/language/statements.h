// Statement dispatch, the global settings statements and the end-of-source steps.
#pragma once

#include <string>
#include <vector>

#include "menucomp/language/parse_state.h"

namespace menucomp {

// Recognises and runs one statement at the current position, label prefixes
// included. Gives false, having consumed nothing, when no statement begins here.
bool dispatchStatement(ParseState& c);

// The end-of-source steps: settings checks, label checks, default comment line.
void finishDefinitions(ParseState& c);

// The statement keywords in lower case, in the order they are tried (for an
// editor's completion).
std::vector<std::string> statementKeywordNames();

}  // namespace menucomp
