// A place in the source file, for the diagnostics on standard error.
#pragma once

#include <cstdint>

namespace menucomp {

// A place as an editor counts it: the line of the file (a line longer than
// the reader takes at once is still one line) and the screen column, tab
// stops every 8. All zero is no place; records are made zero-filled.
struct SourcePlace {
    std::uint64_t line;    // line of the file, from 1; 0 when there is no place
    std::uint64_t column;  // screen column, from 1
};

}  // namespace menucomp
