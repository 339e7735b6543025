// Keystroke text: the parenthesised mix of characters, quoted text and [key]
// references that becomes a list of BIOS key codes (scan code in the high
// byte, character in the low byte).
#pragma once

#include <cstdint>

#include "menucomp/image/image_layout.h"

namespace menucomp {

struct ParseState;

// A keystroke list. Most lists hold one or two keys: those two codes are in
// the record, and any further codes follow it in the same block of the store,
// so a list takes only the room its codes need (keyCode reads them all).
constexpr int inlineKeyCodes = 2;

struct KeySequence {
    KeySequence* next;                         // next keystroke list in the order built
    std::uint16_t imageOffset;                 // where the list lies in the image; 0 until placed
    std::uint16_t count;                       // number of key codes, 0 to 15
    std::uint16_t firstCodes[inlineKeyCodes];  // the first key codes; the rest follow the record
};

// Key code `index` (below `count`) of a list, in the order written.
inline std::uint16_t keyCode(const KeySequence* keys, int index) {
    if (index < inlineKeyCodes) return keys->firstCodes[index];
    return reinterpret_cast<const std::uint16_t*>(keys + 1)[index - inlineKeyCodes];
}

// Reads one keystroke text at the current position into a new KeySequence,
// appended to the definitions' keySequences. Always gives a record.
KeySequence* readKeySequence(ParseState& c);

// Reads what stands between [ and ]: &d digits, &h digits or a key name.
// Gives the key code, 0 after an invalid name.
std::uint16_t readKeyReference(ParseState& c);

// The key code of a typed character: the character with its key's scan code.
std::uint16_t keyCodeOfChar(unsigned char ch);

}  // namespace menucomp
