// The source reader: reads the source one line at a time when the scanner
// needs characters, lists each line, and keeps a cleaned scan copy of it.
#pragma once

#include <string>
#include <string_view>

#include "source/compilation.h"

// Opens `path` as the source. When no file has exactly that name, a file in
// the same directory whose name matches without regard to case is used, as
// DOS names are case-blind. Gives false when neither can be opened.
bool openSource(Compilation& c, const std::string& path);

// Takes `bytes` as the source, read exactly as a file of those bytes would be.
// They must stay in place until the source ends.
void openSourceBytes(Compilation& c, std::string_view bytes);

// Reads, lists and cleans the next line; nothing once the source has ended.
void readSourceLine(Compilation& c);

// Closes the source and marks its end (also used by the fatal memory stop).
void endSource(Compilation& c);

// The character at the scan position; 0 at the end of the scan line.
unsigned char currentChar(const Compilation& c);
// The character after the current one; 0 when the current one is 0.
unsigned char followingChar(const Compilation& c);
// Gives the current character and moves past it; at the end gives 0 and stays.
unsigned char takeChar(Compilation& c);
// As takeChar, but first reads lines while the scan line is used up.
unsigned char takeCharAcrossLines(Compilation& c);
// Skips blanks and line ends; gives the first other character, 0 at the end of the source.
unsigned char skipBlanks(Compilation& c);
