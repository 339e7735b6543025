// The current line as the reader holds it, seen from the reports: the text
// the user wrote and where a position of it stands in the file.
#pragma once

#include <cstdint>

#include "menucomp/source/place.h"
#include "menucomp/source/source_state.h"

namespace menucomp {

// The current line as the user wrote it, for the listing and the echo: the
// line as read, or under --utf8 its UTF-8 text.
const char* shownLine(const SourceState& c);
// Whether the character at `index` of the current line is a tab as written.
bool shownTab(const SourceState& c, std::uint16_t index);
// Where the scan position stands in the file; no place (line 0) before the
// first line and after the end of the source.
SourcePlace currentPlace(const SourceState& c);
// The screen column (from 0) of character `index` of the current line:
// characters before it count 1, a tab moves to the next tab stop.
std::uint64_t screenColumn(const SourceState& c, std::uint16_t index);

}  // namespace menucomp
