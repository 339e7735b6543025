// The menuview program: reads a menu program, a bare image or a menu source
// (compiled in memory) and shows it as text, writes its source, or draws it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace menuview {

// What runMenuview gives, and main returns; --run in a terminal ended by a
// signal gives 128 plus the signal's number instead.
enum ExitStatus : int {
    exitDone = 0,      // done
    exitBadFile = 1,   // the file is missing, unreadable, not a menu program, or does not compile
    exitBadUsage = 2,  // the command line is wrong
};

// Runs menuview with the command-line words after the program name. `out`
// is standard output; `err` takes every message, as "menuview: FILE: message".
// `colourAllowed` (standard output is a terminal and NO_COLOR is not set)
// lets the view use colour unless --no-color or -o says otherwise.
// `outputIsTerminal` (standard output is a terminal) has --source show its
// texts escaped, as text::shown does; elsewhere the source is its exact bytes.
int runMenuview(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool colourAllowed,
                bool outputIsTerminal = false);

}  // namespace menuview
