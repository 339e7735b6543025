/*
 * Cuts the input stream into messages and writes messages out in the same framing. readFrame
 * collects header lines up to a blank line, then takes as many bytes as Content-Length gives and
 * tells the outcome in the frame's result. The stream's place is the state the calls share: after
 * FR_TOO_LARGE the caller has to run skipBody before the next readFrame, or body bytes would be
 * read as headers.
 */
#include "lsp/protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace lsp {

namespace {

enum LineResult { LR_LINE, LR_TOO_LONG, LR_END };

// One header line without its line end; a line too long is read to its end
// and reported as such.
LineResult readHeaderLine(std::istream& in, std::string& line) {
    line.clear();
    bool tooLong = false;
    for (;;) {
        int ch = in.get();
        if (ch == std::char_traits<char>::eof()) return LR_END;
        if (ch == '\n') break;
        // Bytes past the limit are dropped but still consumed up to the LF, so memory stays
        // bounded and the next call begins at the next line.
        if (line.size() < maxHeaderLine) {
            line += static_cast<char>(ch);
        } else {
            tooLong = true;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong ? LR_TOO_LONG : LR_LINE;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

Frame readFrame(std::istream& in) {
    Frame frame;
    std::string line;
    bool anyLine = false;  // a header line was read: the block has begun
    bool broken = false;   // a line of the block was not a header, or a length was not a number
    bool haveLength = false;
    std::size_t length = 0;
    for (;;) {
        LineResult result = readHeaderLine(in, line);
        if (result == LR_END) return frame;
        if (result == LR_TOO_LONG) broken = true;
        if (line.empty()) {
            if (!anyLine) continue;  // blank lines between messages are passed over
            break;
        }
        anyLine = true;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // The rest of the block is still read, up to its blank line, so that the next
            // readFrame starts at a new block.
            broken = true;
            continue;
        }
        if (!equalsIgnoringCase(trimmed(std::string_view(line).substr(0, colon)), "content-length")) continue;
        std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
        std::size_t parsed = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // from_chars stops at the first byte that is no digit: 12x leaves `end` one byte short of
        // the value's end and is refused, as is a number too large for size_t.
        if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
            broken = true;
        } else {
            haveLength = true;
            length = parsed;
        }
    }
    if (broken || !haveLength) {
        frame.result = FR_BAD_HEADER;
        return frame;
    }
    frame.length = length;
    // Tested before the resize below, so a huge claimed length allocates nothing.
    if (length > maxBodySize) {
        frame.result = FR_TOO_LARGE;
        return frame;
    }
    frame.body.resize(length);
    in.read(frame.body.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(in.gcount()) != length) {
        // The input ended inside the body; the result is still the FR_END the frame began with.
        frame.body.clear();
        return frame;
    }
    frame.result = FR_MESSAGE;
    return frame;
}

void skipBody(std::istream& in, const Frame& frame) {
    // In pieces: ignore takes a signed count.
    std::size_t left = frame.length;
    // 150 MiB goes in pieces of 64, 64 and 22 MiB; the stream test ends the loop when the input
    // runs out.
    while (left > 0 && in) {
        std::size_t piece = std::min<std::size_t>(left, maxBodySize);
        in.ignore(static_cast<std::streamsize>(piece));
        left -= piece;
    }
}

void writeFrame(std::ostream& out, const std::string& body) {
    out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out.flush();
}

}  // namespace lsp
