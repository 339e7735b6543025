// The keys a menu source may name between [ and ] and the BIOS key codes the
// driver types for them (scan code in the high byte, character in the low
// byte), and the scan codes of the keys that type the 7-bit characters. This
// is the one definition: the compiler reads keystroke text by it, menuview's
// decompiler writes the names back by it, the language server offers the
// names, and docs/tools/keytable.cpp prints the table of docs/language.md from
// it (the docs_keytable test fails when that page differs).
#pragma once

#include <cstdint>

namespace contract {

struct KeyName {
    const char* name;    // lower-case key name as written between [ and ]
    std::uint16_t code;  // BIOS key code of that key
};

// Rows of KeyNameTable; key_table.cpp checks it against the table.
constexpr int keyNameCount = 137;
extern const KeyName KeyNameTable[keyNameCount];

// Scan code of the US-layout key that types each 7-bit character.
constexpr int scanCodeCount = 128;
extern const std::uint8_t ScanCodeTable[scanCodeCount];

}  // namespace contract
