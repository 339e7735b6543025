// text::shown, case by case: what a file's bytes look like on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "contract/cp437.h"
#include "text/escape.h"

namespace {

using text::Encoding;

struct ShownCase {
    const char* name;      // what the row shows
    std::string bytes;     // the bytes from the file
    Encoding encoding;     // how they are read
    std::string expected;  // what reaches the terminal
};

// std::string from a literal that may hold NUL bytes.
template <std::size_t N>
std::string bytesOf(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

const ShownCase shownCases[] = {
    {"plain text stays", "Edit menu", Encoding::cp437, "Edit menu"},
    {"plain text stays in UTF-8", "Edit menu", Encoding::utf8, "Edit menu"},
    {"a backslash stays", "C:\\MOUSE\\VARNEL.COM", Encoding::cp437, "C:\\MOUSE\\VARNEL.COM"},
    {"a label clearing the screen", "FAT\n\x1B[2J", Encoding::cp437, "FAT\\n\\e[2J"},
    {"the same in UTF-8", "FAT\n\x1B[2J", Encoding::utf8, "FAT\\n\\e[2J"},
    {"tab, carriage return, bell, NUL", bytesOf("a\tb\rc\ad\0e"), Encoding::utf8, "a\\tb\\rc\\x07d\\x00e"},
    {"DEL is a control", "x\x7Fy", Encoding::utf8, "x\\x7Fy"},
    {"DEL is a control in code page 437 too", "x\x7Fy", Encoding::cp437, "x\\x7Fy"},
    {"the smiling face byte is a control", "\x01\x1F", Encoding::cp437, "\\x01\\x1F"},
    {"a CSI in 7 bits", "\x1B[31mred\x1B[0m", Encoding::utf8, "\\e[31mred\\e[0m"},
    {"a CSI in 8 bits (C1) is escaped in UTF-8",
     "\xC2\x9B"
     "31m",
     Encoding::utf8, "\\xC2\\x9B31m"},
    {"C1 NEL and the last C1",
     "a\xC2\x85"
     "b\xC2\x9F",
     Encoding::utf8, "a\\xC2\\x85b\\xC2\\x9F"},
    {"U+00A0 right after C1 stays", "\xC2\xA0", Encoding::utf8, "\xC2\xA0"},
    {"a raw 8-bit CSI byte is malformed UTF-8",
     "\x9B"
     "2J",
     Encoding::utf8, "\\x9B2J"},
    {"well-formed UTF-8 stays", "Caf\xC3\xA9 \xE2\x94\x8C\xE2\x94\x80 \xF0\x9F\x99\x82", Encoding::utf8,
     "Caf\xC3\xA9 \xE2\x94\x8C\xE2\x94\x80 \xF0\x9F\x99\x82"},
    {"a sequence cut short by the end", "ab\xE2\x94", Encoding::utf8, "ab\\xE2\\x94"},
    {"a sequence cut short by ASCII", "\xE2\x94x", Encoding::utf8, "\\xE2\\x94x"},
    {"a stray continuation byte", "a\x80z", Encoding::utf8, "a\\x80z"},
    {"an overlong slash", "\xC0\xAF", Encoding::utf8, "\\xC0\\xAF"},
    {"an overlong three-byte form", "\xE0\x80\xAF", Encoding::utf8, "\\xE0\\x80\\xAF"},
    {"a surrogate", "\xED\xA0\x80", Encoding::utf8, "\\xED\\xA0\\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", Encoding::utf8, "\\xF4\\x90\\x80\\x80"},
    {"bytes that are never UTF-8", "\xFE\xFF", Encoding::utf8, "\\xFE\\xFF"},
    {"Latin-1 is not UTF-8", "caf\xE9", Encoding::utf8, "caf\\xE9"},
    {"code page 437 box drawing", "\xDA\xC4\xBF\xB3\xC0\xD9", Encoding::cp437,
     "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\xE2\x94\x82\xE2\x94\x94\xE2\x94\x98"},
    {"code page 437 accents and Greek", "Caf\x82 \xE0\xE1", Encoding::cp437, "Caf\xC3\xA9 \xCE\xB1\xC3\x9F"},
    {"code page 437 80h and FEh are glyphs", "\x80\xFE", Encoding::cp437, "\xC3\x87\xE2\x96\xA0"},
    {"code page 437's non-breaking blank",
     "a\xFF"
     "b",
     Encoding::cp437, "a\\xFFb"},
    {"code page 437 bytes that look like C1 are glyphs", "\x9B\x85", Encoding::cp437, "\xC2\xA2\xC3\xA0"},
    {"the empty text", "", Encoding::utf8, ""},
};

TEST(Shown, EachCase) {
    for (const ShownCase& c : shownCases) {
        EXPECT_EQ(text::shown(c.bytes, c.encoding), c.expected) << c.name;
    }
}

// Whatever the bytes, what is shown is well-formed UTF-8 without a single
// control character: no byte can act on the terminal or end the line.
TEST(Shown, NoByteReachesTheTerminalRaw) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    for (Encoding encoding : {Encoding::cp437, Encoding::utf8}) {
        std::string out = text::shown(every + every, encoding);
        for (std::size_t i = 0; i < out.size(); ++i) {
            auto byte = static_cast<unsigned char>(out[i]);
            ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << i;
            if (byte == 0xC2) {
                ASSERT_LT(i + 1, out.size());
                ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << "a C1 control at " << i;
            }
        }
        // Read back as UTF-8 it needs no further escape.
        EXPECT_EQ(text::shown(out, Encoding::utf8), out);
    }
}

// Every byte from 80h to FEh is its glyph in code page 437, as the table has it.
TEST(Shown, Cp437HighBytesAreTheirGlyphs) {
    for (int byte = 0x80; byte < 0xFF; ++byte) {
        std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(text::shown(one, Encoding::cp437), contract::cp437ToUtf8(one)) << byte;
    }
}

}  // namespace
