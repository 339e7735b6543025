// Showing bytes that come from a file (a menu source's lines, a menu
// program's texts, a floppy image's labels and names) on a terminal or in a
// one-line message. Such bytes must never act on the terminal (an escape
// sequence clearing the screen, a line end splitting a one-line message), so
// every byte that is not a printable character is shown as an escape:
//     \t \n \r \e   the tab, line feed, carriage return and escape (1Bh)
//     \xNN          any other such byte, in two upper-case hex digits
// A backslash of the text stays as it is (DOS paths are full of them): the
// form is for a reader, not meant to be read back.
#pragma once

#include <string>
#include <string_view>

namespace text {

// How the bytes are to be read.
enum class Encoding {
    cp437,  // the IBM PC's code page, as menu sources and programs hold text
    utf8,   // UTF-8, as host paths and --utf8 sources are
};

// `bytes` as UTF-8 fit for one line of a terminal. Control bytes (00h-1Fh and
// 7Fh) are escaped in either encoding. With cp437 a byte from 80h is shown as
// the UTF-8 of its glyph, except FFh, the code page's non-breaking blank,
// which looks like a space and is escaped. With utf8 a well-formed character
// stays as it is, except the C1 controls U+0080-U+009F, whose two bytes are
// escaped; every byte of a malformed sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a code point beyond
// U+10FFFF) is escaped on its own.
std::string shown(std::string_view bytes, Encoding encoding);

}  // namespace text
