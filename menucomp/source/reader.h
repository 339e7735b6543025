// The source reader: reads the source one line at a time when the scanner
// needs characters, lists each line, and keeps a cleaned scan copy of it.
#pragma once

#include <string>
#include <string_view>

#include "menucomp/source/source_state.h"

namespace menucomp {

// A regular file in the directory of `path` whose name equals the name of
// `path` without regard to case (ASCII letters); empty when there is none.
std::string findCaseBlind(const std::string& path);

// Opens `path` as the source. When no file has exactly that name, a file in
// the same directory whose name matches without regard to case is used, as
// DOS names are case-blind. Records the name opened in c.source.path. With
// c.source.utf8 set, a UTF-8 byte order mark at the start is passed over.
// Gives false when neither can be opened. Once open, the store's memory
// stop ends the source (the stop lines are printed, the console goes silent).
bool openSource(SourceState& c, const std::string& path);

// Takes `bytes` as the source, read exactly as a file of those bytes would be
// (a byte order mark passed over as openSource does); `name` stands for the
// source in the reports on standard error. The bytes must stay in place until
// the source ends.
void openSourceBytes(SourceState& c, std::string_view bytes, const std::string& name);

// Reads, lists and cleans the next line; nothing once the source has ended.
// Under --utf8 the line is converted to code page 437 here, and the first
// character that cannot be converted (outside a comment) is reported as an
// error with the caret under it.
void readSourceLine(SourceState& c);

// Closes the source and marks its end (also used by the fatal memory stop).
void endSource(SourceState& c);

// The character operations are defined here, so that the scanner's loops,
// which call them for every character, have them inline.

// The character at the scan position; 0 at the end of the scan line.
inline unsigned char currentChar(const SourceState& c) {
    return static_cast<unsigned char>(c.reader.scanLine[c.reader.scanPosition]);
}
// The character after the current one; 0 when the current one is 0.
inline unsigned char followingChar(const SourceState& c) {
    if (currentChar(c) == 0) return 0;
    return static_cast<unsigned char>(c.reader.scanLine[c.reader.scanPosition + 1]);
}
// Gives the current character and moves past it; at the end gives 0 and stays.
inline unsigned char takeChar(SourceState& c) {
    unsigned char ch = currentChar(c);
    if (ch != 0) ++c.reader.scanPosition;
    return ch;
}
// As takeChar, but first reads lines while the scan line is used up.
unsigned char takeCharAcrossLines(SourceState& c);
// skipBlanks where it has work to do: at a blank or the end of the scan line.
unsigned char skipBlanksAcrossLines(SourceState& c);
// Skips blanks and line ends; gives the first other character, 0 at the end of the source.
inline unsigned char skipBlanks(SourceState& c) {
    unsigned char ch = currentChar(c);
    return ch != ' ' && ch != 0 ? ch : skipBlanksAcrossLines(c);
}

}  // namespace menucomp
