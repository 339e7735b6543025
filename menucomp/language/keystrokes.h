// Keystroke text: the parenthesised mix of characters, quoted text and [key]
// references that becomes a list of BIOS key codes (scan code in the high
// byte, character in the low byte).
#pragma once

#include <cstdint>

#include "menucomp/language/definitions.h"

namespace menucomp {

struct ParseState;

// Reads one keystroke text at the current position into a new KeySequence,
// appended to the definitions' keySequences. Always gives a record.
KeySequence* readKeySequence(ParseState& c);

// Reads what stands between [ and ]: &d digits, &h digits or a key name.
// Gives the key code, 0 after an invalid name.
std::uint16_t readKeyReference(ParseState& c);

// The key code of a typed character: the character with its key's scan code.
std::uint16_t keyCodeOfChar(unsigned char ch);

}  // namespace menucomp
