#include "menucomp/source/reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "menucomp/source/current_line.h"
#include "contract/cp437.h"
#include "menucomp/source/diagnostics.h"

namespace menucomp {

namespace {

constexpr int dosEndOfFile = 0x1A;                   // Control-Z ends a DOS text file
constexpr std::size_t sourceBufferSize = 64 * 1024;  // bytes of a source file read at a time

// Makes bytes of the source available; false at its end.
bool refill(SourceFile& f) {
    if (f.ended) return false;
    if (f.file != nullptr) {
        std::size_t count = std::fread(f.buffer.get(), 1, sourceBufferSize, f.file);
        f.next = f.buffer.get();
        f.end = f.next + count;
        if (count != 0) return true;
    }
    f.ended = true;
    return false;
}

// Next character of the source as DOS reads text: CR LF becomes LF, and
// Control-Z ends the file. Gives EOF at the end, and after it.
int readTextChar(SourceFile& f) {
    if (f.next == f.end && !refill(f)) return EOF;
    int ch = static_cast<unsigned char>(*f.next++);
    if (ch == dosEndOfFile) {
        f.ended = true;  // every later read ends too
        f.next = f.end;
        return EOF;
    }
    if (ch == '\r' && (f.next != f.end || refill(f)) && *f.next == '\n') {
        ++f.next;
        return '\n';
    }
    return ch;
}

enum Utf8Step {
    UTF8_MORE,       // the byte was taken; the character goes on
    UTF8_CHARACTER,  // the byte completed the character in `value`
    UTF8_BAD_LEAD,   // the byte can begin no character
    UTF8_BROKEN,     // the byte does not continue the character begun; it was not taken
};

// Feeds one byte to the decoder. After UTF8_BAD_LEAD and UTF8_BROKEN the
// decoder is ready for a new character.
Utf8Step feedUtf8(Utf8Decoder& d, unsigned char byte) {
    if (d.remaining == 0) {
        d.lowest = 0x80;
        d.highest = 0xBF;
        if (byte < 0x80) {
            d.value = byte;
            return UTF8_CHARACTER;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            d.value = byte & 0x1Fu;
            d.remaining = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            d.value = byte & 0x0Fu;
            d.remaining = 2;
            if (byte == 0xE0) d.lowest = 0xA0;   // no overlong forms
            if (byte == 0xED) d.highest = 0x9F;  // no surrogates
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            d.value = byte & 0x07u;
            d.remaining = 3;
            if (byte == 0xF0) d.lowest = 0x90;   // no overlong forms
            if (byte == 0xF4) d.highest = 0x8F;  // nothing above U+10FFFF
        } else {
            return UTF8_BAD_LEAD;
        }
        return UTF8_MORE;
    }
    if (byte < d.lowest || byte > d.highest) {
        d.remaining = 0;
        return UTF8_BROKEN;
    }
    d.value = (d.value << 6) | (byte & 0x3Fu);
    d.lowest = 0x80;
    d.highest = 0xBF;
    return --d.remaining == 0 ? UTF8_CHARACTER : UTF8_MORE;
}

// A character of a --utf8 line that cannot be compiled: the code point that
// code page 437 lacks, or a byte that is not UTF-8 (marked by notUtf8).
constexpr char32_t notUtf8 = 0x80000000u;
constexpr unsigned char unconverted = '?';  // stands in the converted line for such a character

// Feeds `begin`..`end` to the check that tells a UTF-8 file; stops feeding
// once a byte shows it is not. ASCII between characters, most of any source,
// cannot change the answer and is passed over without decoding.
void checkUtf8(SourceFile& f, const char* begin, const char* end) {
    for (const char* at = begin; at != end; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        if (byte < 0x80 && f.check.remaining == 0) continue;
        Utf8Step step = feedUtf8(f.check, byte);
        if (step == UTF8_BAD_LEAD || step == UTF8_BROKEN) {
            f.validUtf8 = false;
            return;
        }
    }
}

// The line as DOS kept it: at most 254 characters, the line end included.
// A NUL byte ends the text of the line, as it ends any C string. Bytes that
// need no DOS text rule are copied straight from the buffer. Without --utf8
// every byte, copied or not, is also fed to the check that tells a UTF-8 file.
int readPhysicalLine(SourceFile& f, char* line) {
    int length = 0;
    while (length < maxSourceLine) {
        const char* plain = f.next;
        const char* stop = plain + std::min<std::ptrdiff_t>(f.end - plain, maxSourceLine - length);
        while (plain != stop && *plain != '\n' && *plain != '\r' && *plain != dosEndOfFile) line[length++] = *plain++;
        if (f.validUtf8) checkUtf8(f, f.next, plain);
        f.next = plain;
        if (length == maxSourceLine) break;
        int ch = readTextChar(f);
        if (ch == EOF) break;
        line[length++] = static_cast<char>(ch);
        if (f.validUtf8) {
            Utf8Step step = feedUtf8(f.check, static_cast<unsigned char>(ch));
            if (step == UTF8_BAD_LEAD || step == UTF8_BROKEN) f.validUtf8 = false;
        }
        if (ch == '\n') break;
    }
    line[length] = 0;
    return length;
}

// The code page 437 byte of a character of a UTF-8 line; sets `problem` when
// there is none. The glyphs of the control codes (U+263A for 0x01, U+2192
// for 0x1A, U+2302 for 0x7F and the rest) are refused: those bytes act as
// controls when the menu program prints its comment lines and as control
// keys in keystroke text, so they would not show as their glyphs.
unsigned char toCp437(char32_t character, char32_t& problem) {
    if (character < 0x80) return static_cast<unsigned char>(character);
    int byte = contract::unicodeToCp437(character);
    if (byte < 0x80) {
        problem = character;
        return unconverted;
    }
    return static_cast<unsigned char>(byte);
}

// A line of a UTF-8 source: at most 254 characters, the line end included,
// each converted to its code page 437 byte in sourceLine while writtenLine
// keeps the bytes as written. A byte that breaks a character off is kept for
// the next character (on the next line when this one is full). Gives the
// number of characters; `problems` gets, per character, what cannot be
// converted (0 for none).
int readUtf8Line(SourceFile& f, SourceReader& r, char32_t* problems) {
    int count = 0;
    int written = 0;
    int start = 0;  // where the current character begins in writtenLine
    Utf8Decoder d;
    auto emit = [&](unsigned char converted, char32_t problem) {
        r.sourceLine[count] = static_cast<char>(converted);
        r.writtenOffset[count] = static_cast<std::uint16_t>(start);
        problems[count] = problem;
        ++count;
        start = written;
    };
    while (count < maxSourceLine) {
        int ch = f.carried >= 0 ? f.carried : readTextChar(f);
        f.carried = -1;
        if (ch == EOF) {
            if (d.remaining != 0) emit(unconverted, notUtf8 | static_cast<unsigned char>(r.writtenLine[start]));
            break;
        }
        Utf8Step step = feedUtf8(d, static_cast<unsigned char>(ch));
        if (step == UTF8_BROKEN) {
            emit(unconverted, notUtf8 | static_cast<unsigned char>(r.writtenLine[start]));
            f.carried = ch;
            continue;
        }
        r.writtenLine[written++] = static_cast<char>(ch);
        if (step == UTF8_MORE) continue;
        if (step == UTF8_BAD_LEAD) {
            emit(unconverted, notUtf8 | static_cast<unsigned char>(ch));
            continue;
        }
        char32_t problem = 0;
        unsigned char converted = toCp437(d.value, problem);
        emit(converted, problem);
        if (d.value == '\n') break;
    }
    r.sourceLine[count] = 0;
    r.writtenLine[written] = 0;
    r.writtenOffset[count] = static_cast<std::uint16_t>(written);
    return count;
}

// What building the scan line found that the reader reports.
struct LineFindings {
    int problemAt = -1;         // --utf8: the first character outside a comment that cannot be converted
    bool highInQuotes = false;  // a byte above 127 in quoted text
};

bool isQuote(unsigned char ch) { return ch == '\'' || ch == '"'; }

// Builds the scan line from the source line, index for index. Outside quoted
// text a character is cut to 7 bits, a control character becomes a blank and
// ";" ends what the scanner sees; a line end is removed from both lines.
// Inside quoted text everything is kept as it is, the line end included.
// `problems` (under --utf8) are looked at only where the scanner will read:
// anything goes in a comment.
void buildScanLine(SourceReader& r, const char32_t* problems, LineFindings& findings) {
    unsigned char quote = 0;
    bool comment = false;
    std::size_t length = std::strlen(r.sourceLine);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(r.sourceLine[i]);
        if (!comment && problems != nullptr && problems[i] != 0 && findings.problemAt < 0) {
            findings.problemAt = static_cast<int>(i);
        }
        if (quote == 0) {
            if (ch == '\n') {
                r.scanLine[i] = 0;
                r.sourceLine[i] = 0;
                if (problems != nullptr) r.writtenLine[r.writtenOffset[i]] = 0;
                break;
            }
            ch &= 0x7F;
            if (ch < 0x20) ch = ' ';
            if (isQuote(ch)) quote = ch;
            if (ch == ';') comment = true;
            r.scanLine[i] = ch == ';' ? 0 : static_cast<char>(ch);
        } else {
            if (ch >= 0x80 && !comment) findings.highInQuotes = true;
            r.scanLine[i] = static_cast<char>(ch);
            if (ch == quote) {
                if (i + 1 < length && static_cast<unsigned char>(r.sourceLine[i + 1]) == quote) {
                    r.scanLine[++i] = static_cast<char>(ch);
                } else {
                    quote = 0;
                }
            }
        }
    }
    r.scanLine[length] = 0;
}

// Reports the first character of a --utf8 line that cannot be compiled, with
// the caret under it.
void reportUnconverted(SourceState& c, int index, char32_t problem) {
    SourceReader& r = c.reader;
    r.scanPosition = static_cast<std::uint16_t>(index);
    if (problem & notUtf8) {
        reportError(c, "Byte 0x%02X is not UTF-8", static_cast<unsigned>(problem & 0xFF));
    } else if (contract::unicodeToCp437(problem) >= 0) {
        reportError(c, "Character U+%04X is the glyph of a control code in code page 437",
                    static_cast<unsigned>(problem));
    } else {
        reportError(c, "Character U+%04X has no code page 437 form", static_cast<unsigned>(problem));
    }
    r.scanPosition = 0;
}

// Editors that save "UTF-8 with BOM" put U+FEFF first; under --utf8 it is
// no text and is passed over in the bytes at hand (the first buffer of a
// file holds all three bytes, or all of a shorter file). Without --utf8 it
// is read as DOS read it, and only marked for the note to the first error.
void skipByteOrderMark(SourceFile& f) {
    if (f.next == f.end && !refill(f)) return;
    if (f.end - f.next < 3 || std::memcmp(f.next, "\xEF\xBB\xBF", 3) != 0) return;
    if (f.utf8) {
        f.next += 3;
    } else {
        f.byteOrderMark = true;
    }
}

// The fatal memory stop ends the source being read: the store runs this
// once when its budget is spent, after which the statement in progress
// winds down without reading further lines.
void stopSourceOnMemoryStop(SourceState& c) {
    c.storage.onExhausted = [&c] {
        reportMemoryStop(c);
        endSource(c);
    };
}

}  // namespace

std::string findCaseBlind(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path wanted(path);
    fs::path directory = wanted.parent_path();
    std::string name = wanted.filename().string();
    auto fold = [](std::string text) {
        for (char& ch : text)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return text;
    };
    std::string foldedName = fold(name);
    std::error_code error;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string candidate = it->path().filename().string();
        if (fold(candidate) == foldedName && it->is_regular_file(error)) {
            return (directory / candidate).string();
        }
    }
    return std::string();
}

bool openSource(SourceState& c, const std::string& path) {
    std::string opened = path;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    SourceFile& f = c.source;
    f.openError = file == nullptr ? errno : 0;
    if (file == nullptr) {
        opened = findCaseBlind(path);
        if (!opened.empty()) file = std::fopen(opened.c_str(), "rb");
        if (!opened.empty() && file == nullptr) f.openError = errno;
    }
    if (file == nullptr) return false;
    // A directory opens for reading on some systems, and reads as nothing;
    // DOS could never open one.
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        f.openError = EISDIR;
        return false;
    }
    f.file = file;
    f.path = opened;
    f.buffer = std::make_unique_for_overwrite<char[]>(sourceBufferSize);
    f.next = f.end = f.buffer.get();
    f.ended = false;
    skipByteOrderMark(f);
    stopSourceOnMemoryStop(c);
    return true;
}

void openSourceBytes(SourceState& c, std::string_view bytes, const std::string& name) {
    SourceFile& f = c.source;
    f.path = name;
    f.memoryBytes = bytes;
    f.next = bytes.data();
    f.end = bytes.data() + bytes.size();
    f.ended = false;
    skipByteOrderMark(f);
    stopSourceOnMemoryStop(c);
}

void endSource(SourceState& c) {
    SourceFile& f = c.source;
    if (f.file != nullptr) {
        std::fclose(f.file);
        f.file = nullptr;
    }
    f.buffer.reset();
    f.next = f.end = nullptr;
    f.ended = true;
    f.carried = -1;
    SourceReader& r = c.reader;
    r.endOfSource = true;
    r.scanLine[0] = 0;
    r.scanPosition = 0;
}

void readSourceLine(SourceState& c) {
    SourceReader& r = c.reader;
    SourceFile& f = c.source;
    if (r.endOfSource) return;
    // A line cut at 254 characters goes on in the next one: the same line of
    // the file, further right.
    if (r.lineEnded) {
        ++r.fileLine;
        r.pieceColumn = 0;
    } else {
        r.pieceColumn = screenColumn(c, maxSourceLine);
    }
    r.scanLine[0] = 0;
    r.scanPosition = 0;
    char32_t problems[maxSourceLine + 1];
    int length = f.utf8 ? readUtf8Line(f, r, problems) : readPhysicalLine(f, r.sourceLine);
    if (length == 0) {
        r.sourceLine[0] = 0;
        r.writtenLine[0] = 0;
        f.endReached = true;
        if (f.check.remaining != 0) f.validUtf8 = false;
        endSource(c);
        return;
    }
    r.lineEnded = f.utf8 ? r.writtenLine[r.writtenOffset[length - 1]] == '\n' : r.sourceLine[length - 1] == '\n';
    r.lineNumber = static_cast<std::int16_t>(r.lineNumber + 1);
    if (c.listing) {
        printConsole(c, c.diagnostics.recovering ? "%4d*\t%s" : "%4d.\t%s", r.lineNumber, shownLine(c));
    }
    if (c.diagnostics.recovering) r.skippedLines = static_cast<std::int16_t>(r.skippedLines + 1);
    LineFindings findings;
    buildScanLine(r, f.utf8 ? problems : nullptr, findings);
    if (!f.utf8 && findings.highInQuotes) f.highInQuotes = true;
    r.scanPosition = 0;
    if (findings.problemAt >= 0) reportUnconverted(c, findings.problemAt, problems[findings.problemAt]);
}

unsigned char takeCharAcrossLines(SourceState& c) {
    while (currentChar(c) == 0) {
        if (c.reader.endOfSource) return 0;
        readSourceLine(c);
    }
    return takeChar(c);
}

unsigned char skipBlanksAcrossLines(SourceState& c) {
    for (;;) {
        while (currentChar(c) == 0) {
            if (c.reader.endOfSource) return 0;
            readSourceLine(c);
        }
        if (currentChar(c) != ' ') return currentChar(c);
        takeChar(c);
    }
}

}  // namespace menucomp
