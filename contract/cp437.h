// Code page 437, the IBM PC's character set, as Unicode: the one table of the
// project, read both ways (menuview shows code page 437 text as Unicode;
// menucomp --utf8 turns a UTF-8 source into code page 437; text::shown shows
// a file's bytes on a terminal). Every byte is a glyph on the PC's text
// screen, the control codes included (0x01 is a smiling face, 0x0D a note),
// so the table maps all 256.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace contract {

// The Unicode code point of the glyph the PC shows for `byte`.
char32_t cp437ToUnicode(unsigned char byte);

// The byte whose glyph is `codePoint`, or -1 when code page 437 has none. A
// code point below 0x80 is its own byte (U+0041 is 0x41, U+0009 the tab);
// above, the glyph table is searched, so U+263A (the smiling face) gives 0x01.
int unicodeToCp437(char32_t codePoint);

// `text` (code page 437 bytes) as UTF-8, each byte shown as its glyph.
std::string cp437ToUtf8(std::string_view text);

// One code point as UTF-8, appended to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace contract
