// Code page 437, the IBM PC's character set, as Unicode: the one table of the
// project. Every byte is a glyph on the PC's text screen, the control codes
// included (0x01 is a smiling face, 0x0D a note), so the table maps all 256.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of the glyph the PC shows for `byte`.
char32_t cp437ToUnicode(unsigned char byte);

// `text` (code page 437 bytes) as UTF-8, each byte shown as its glyph.
std::string cp437ToUtf8(std::string_view text);

// One code point as UTF-8, appended to `out`.
void appendUtf8(std::string& out, char32_t codePoint);
