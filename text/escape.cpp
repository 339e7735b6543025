#include "text/escape.h"

#include <cstddef>
#include <cstdint>

#include "contract/cp437.h"

namespace text {

using contract::appendUtf8;
using contract::cp437ToUnicode;

namespace {

// Appends the escape of one byte that must not reach the terminal as it is.
void appendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case 0x1B:
        out += "\\e";
        return;
    default:
        break;
    }
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The code page's non-breaking blank: it shows as a space, so a message would
// hide it.
constexpr unsigned char cp437NonBreakingBlank = 0xFF;

void appendCp437(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (isControl(byte) || byte == cp437NonBreakingBlank) {
            appendEscape(out, byte);
        } else {
            appendUtf8(out, cp437ToUnicode(byte));
        }
    }
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `bytes` (as
// the Unicode standard's table of well-formed sequences has them), and its
// code point in `codePoint`; 0 when the sequence there is malformed.
std::size_t utf8Length(std::string_view bytes, char32_t& codePoint) {
    auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(byte)) return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || surrogate || codePoint > 0x10FFFF) return 0;
    return length;
}

void appendUtf8Text(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (isControl(byte)) {
                appendEscape(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        std::size_t length = utf8Length(bytes.substr(i), codePoint);
        if (length == 0) {
            appendEscape(out, byte);
            ++i;
            continue;
        }
        bool c1Control = codePoint <= 0x9F;  // U+0080-U+009F: a terminal may act on them
        for (std::size_t k = 0; k < length; ++k) {
            if (c1Control) {
                appendEscape(out, static_cast<unsigned char>(bytes[i + k]));
            } else {
                out += bytes[i + k];
            }
        }
        i += length;
    }
}

}  // namespace

std::string shown(std::string_view bytes, Encoding encoding) {
    std::string out;
    out.reserve(bytes.size());
    if (encoding == Encoding::cp437) {
        appendCp437(out, bytes);
    } else {
        appendUtf8Text(out, bytes);
    }
    return out;
}

}  // namespace text
