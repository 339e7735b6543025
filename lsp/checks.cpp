/*
 * Compiles a document's text in memory and turns the compiler's printed reports into diagnostics
 * with ranges in that text. The text goes through compilerBytes and compileDocument; checkDocument
 * then splits the error output into lines and parses each one. Positions come back as screen
 * columns, which rangeAt walks through the original text and converts to UTF-16 offsets.
 */
#include "lsp/checks.h"

#include <charconv>
#include <string_view>

#include "menucomp/front_end.h"
#include "contract/cp437.h"

using menucomp::compileInMemory;
using menucomp::CompilerLimits;
using menucomp::MemoryCompilation;
using menucomp::MemoryOptions;

namespace lsp {

namespace {

// The name the document's reports carry, then stripped off again.
constexpr std::string_view sourceName = "document.PUD";
constexpr std::uint64_t tabWidth = 8;  // the compiler counts columns with tab stops every 8

// Decodes the UTF-8 sequence at `i`, advancing `i`; a broken one is U+FFFD.
char32_t decodeUtf8(const std::string& text, std::size_t& i) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A stray continuation byte or a sequence cut off by the end of the text uses up one byte, so
    // callers' loops still advance.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits: C3 A9 gives 3, then (3 << 6) | 29h = E9h.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh.
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    i += length;
    return code;
}

bool endsWord(char ch) {
    return ch == ' ' || ch == '\t' || ch == '(' || ch == ')' || ch == '[' || ch == ']' || ch == ',' || ch == ';' ||
           ch == '"' || ch == '\'' || ch == ':';
}

// The range of the word at screen column `column` (from 1) of line `line`
// (from 1): the compiler counts one column a character and tab stops every 8.
Range rangeAt(const std::string& text, const LineIndex& lines, std::uint64_t line, std::uint64_t column) {
    if (line == 0) return Range{};
    std::size_t lineNumber = static_cast<std::size_t>(line - 1);
    std::string bytes = lineText(text, lines, lineNumber);
    std::size_t i = 0;
    std::uint64_t screen = 1;
    while (i < bytes.size()) {
        // A tab at screen column 3 moves to ((3 - 1) / 8 + 1) * 8 + 1 = 9, so columns 3 to 8 all
        // select the tab itself.
        std::uint64_t next = bytes[i] == '\t' ? ((screen - 1) / tabWidth + 1) * tabWidth + 1 : screen + 1;
        if (next > column) break;
        screen = next;
        decodeUtf8(bytes, i);
    }
    std::size_t begin = i;
    std::size_t end = i;
    while (end < bytes.size() && !endsWord(bytes[end])) decodeUtf8(bytes, end);
    // On a separator the range covers that one character; past the end of the line it stays empty.
    if (end == begin && end < bytes.size()) decodeUtf8(bytes, end);
    return Range{Position{lineNumber, utf16Length(bytes, begin)}, Position{lineNumber, utf16Length(bytes, end)}};
}

// Takes digits and the colon after them off the front of `rest`; on failure `rest` is left as it
// was.
bool readNumber(std::string_view& rest, std::uint64_t& number) {
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ':') return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    return true;
}

}  // namespace

std::string compilerBytes(const std::string& text, bool utf8) {
    if (utf8) return text;
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        int byte = contract::unicodeToCp437(decodeUtf8(text, i));
        // One character gives one byte, so the compiler's columns still count the document's
        // characters. Those without a CP437 code become '?'.
        bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return bytes;
}

MemoryCompilation compileDocument(const std::string& text, bool utf8) {
    MemoryOptions options;
    options.utf8 = utf8;
    // checkDocument parses this form, such as "document.PUD:12:5: error: text".
    options.gnuDiagnostics = true;
    options.sourceName = std::string(sourceName);
    return compileInMemory(compilerBytes(text, utf8), CompilerLimits(), options);
}

std::vector<Diagnostic> checkDocument(const std::string& text, bool utf8) {
    MemoryCompilation result = compileDocument(text, utf8);

    LineIndex lines = indexLines(text);
    std::vector<Diagnostic> diagnostics;
    std::string_view all = result.errors;
    while (!all.empty()) {
        std::size_t newline = all.find('\n');
        std::string_view line = all.substr(0, newline);
        all.remove_prefix(newline == std::string_view::npos ? all.size() : newline + 1);
        if (line.substr(0, sourceName.size()) != sourceName) continue;
        std::string_view rest = line.substr(sourceName.size());
        std::uint64_t lineNumber = 0;
        std::uint64_t column = 0;
        if (rest.substr(0, 1) == ":") {
            rest.remove_prefix(1);
            // Parsed on a copy, so `rest` moves on only when both line and column were read.
            std::string_view numbers = rest;
            if (readNumber(numbers, lineNumber) && readNumber(numbers, column)) rest = numbers;
        }
        if (rest.substr(0, 1) == " ") rest.remove_prefix(1);
        Severity severity;
        if (rest.substr(0, 7) == "error: ") {
            severity = SEVERITY_ERROR;
            rest.remove_prefix(7);
        } else if (rest.substr(0, 9) == "warning: ") {
            severity = SEVERITY_WARNING;
            rest.remove_prefix(9);
        } else if (rest.substr(0, 6) == "note: ") {
            severity = SEVERITY_INFORMATION;
            rest.remove_prefix(6);
        } else {
            // Lines without a known severity are dropped.
            continue;
        }
        diagnostics.push_back(Diagnostic{rangeAt(text, lines, lineNumber, column), severity, std::string(rest)});
    }
    return diagnostics;
}

}  // namespace lsp
