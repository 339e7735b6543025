// Token scanning. There is no token stream: each parser asks for what it
// expects next at the scan position. An operation that fails consumes nothing
// but the blanks and line ends before it (the signs of a number without
// digits are the one exception).
#pragma once

#include <cstdint>

#include "menucomp/source/source_state.h"

namespace menucomp {

constexpr int maxStringText = 80;  // strings hold at most 80 characters, the DOS string buffer
constexpr int maxIdentifier = 12;  // an identifier is kept to its first 12 characters, as label names count

// Character classes; each clears the high bit first.
bool isLetter(unsigned char ch);    // A-Z, a-z and "_"
bool isDigit(unsigned char ch);     // 0-9
bool isWordChar(unsigned char ch);  // letter or digit

// Case-folded prefix comparison of `text` with `source`: the text's length when
// all of it matches, else 0.
int matchText(const char* source, const char* text);
// The whole of `word` matches the start of `source` case-folded, and the
// source does not continue with a word character: the word's length, else 0.
// One pass, without measuring the word first: statements and key names are
// tried one keyword after another, and most fail at their first character.
int matchWord(const char* source, const char* word);

// Skips blanks, then compares; consumes nothing. Gives the length matched or 0.
int lookFor(SourceState& c, const char* text);
// Skips blanks; consumes the text when it stands here.
bool accept(SourceState& c, const char* text);
// Skips blanks; consumes the word when it stands here as a whole word.
bool acceptKeyword(SourceState& c, const char* word);
// accept, and when the text is missing: "Missing required %s" and skipItem.
void expect(SourceState& c, const char* text);
// Skips blanks; reads an identifier and keeps its first 12 characters in `name`.
bool readIdentifier(SourceState& c, char (&name)[maxIdentifier + 1]);
// As readIdentifier but consumes only the blanks; gives the character right
// after the identifier (0 at the end of the line), or 0 when none begins here.
unsigned char peekIdentifier(SourceState& c, char (&name)[maxIdentifier + 1]);
// Signed decimal number, 16-bit and wrapping; false (signs consumed) without digits.
bool readNumber(SourceState& c, std::int16_t& destination);
// Quoted string into new storage; nullptr (nothing consumed) when no quote stands here.
char* readString(SourceState& c);
// Skips one item after an error: a word, a quoted text, a parenthesised group
// or one character.
void skipItem(SourceState& c);

}  // namespace menucomp
