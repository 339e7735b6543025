// The state of reading one menu source: the source, its current line, the
// reports made about it and the record store, with the console they print
// to. It is the bottom of the compilation record (menucomp/compilation.h):
// the reader, the scanner and the diagnostics see only this part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "menucomp/source/place.h"
#include "menucomp/source/store.h"

namespace menucomp {

// A UTF-8 decoder fed one byte at a time; it refuses overlong forms,
// surrogates and code points above U+10FFFF.
struct Utf8Decoder {
    char32_t value = 0;         // bits of the character so far
    int remaining = 0;          // continuation bytes still expected
    unsigned char lowest = 0;   // lowest value the next continuation byte may have
    unsigned char highest = 0;  // highest value it may have
};

// The source, read as DOS text: a carriage return before a line feed is
// dropped and the byte 0x1A ends the file. Its bytes come from a file through
// a buffer of ours, or straight from memory.
struct SourceFile {
    std::FILE* file = nullptr;       // open source file; closed at its end; absent for a source in memory
    std::unique_ptr<char[]> buffer;  // bytes of the file read ahead
    const char* next = nullptr;      // next unread byte
    const char* end = nullptr;       // end of the bytes at hand
    bool ended = true;               // no further byte: the end, or a Control-Z, was reached
    std::string path;              // the file opened (found without regard to case), or the name of a source in memory
    bool utf8 = false;             // --utf8: the source is UTF-8 and is converted to code page 437
    int carried = -1;              // --utf8: a byte read but left for the next line; -1 when none
    Utf8Decoder check;             // without --utf8: decodes every byte read, to tell a UTF-8 source
    bool validUtf8 = true;         // without --utf8: every byte read so far was UTF-8
    bool highInQuotes = false;     // without --utf8: a byte above 127 stood in quoted text
    bool endReached = false;       // the whole source was read (not cut short by the memory stop)
    bool byteOrderMark = false;    // without --utf8: the source begins with a UTF-8 byte order mark
    int openError = 0;             // why the source could not be opened: an errno value
    std::string_view memoryBytes;  // a source in memory: all of its bytes, for the notes that read it again
};

constexpr int maxSourceLine = 254;                 // DOS read the source with a 255-byte line buffer
constexpr int maxWrittenLine = 4 * maxSourceLine;  // under --utf8 a character takes up to 4 bytes

struct SourceReader {
    char sourceLine[maxSourceLine + 2] = {};    // the line as read; line end removed unless inside quotes
    char scanLine[maxSourceLine + 2] = {};      // cleaned copy the scanner reads; 0 marks its end
    std::uint16_t scanPosition = 0;             // index of the current character in scanLine
    std::int16_t lineNumber = 0;                // lines read so far; wraps like the DOS counter
    bool endOfSource = false;                   // set once a read finds no further line
    std::int16_t skippedLines = 0;              // lines read while recovering; reported by endRecovery
    char writtenLine[maxWrittenLine + 2] = {};  // --utf8: the line as the user wrote it, listed and echoed
    std::uint16_t writtenOffset[maxSourceLine + 2] =
        {};                         // --utf8: where each character of sourceLine begins in writtenLine
    std::uint64_t fileLine = 0;     // line of the file the current line comes from
    std::uint64_t pieceColumn = 0;  // screen columns of that file line before the current line
    bool lineEnded = true;          // the last line read ended with a line end
};

struct Diagnostics {
    std::int16_t errorCount = 0;       // errors reported; stops at maxReportCount
    std::int16_t warningCount = 0;     // warnings reported; stops at maxReportCount
    bool recovering = false;           // set by an error; silences reports until the next statement
    SourcePlace statementPlace{};      // where the statement being compiled begins
    SourcePlace latePlace{};           // where the next late report points, when one place concerns it
    bool lastReportShown = false;      // the last report was printed, so its notes follow it
    bool statementAfterError = false;  // the statement being compiled began while recovering from an error
    bool byteOrderMarkNoted = false;   // the note on a byte order mark was given (once, after the first error)
    int lookBacks = 0;                 // times the source was read again for a note; bounded by maxLookBacks
};

// The counts print as signed 16-bit numbers; they stop at the largest, so
// that 65,536 errors can never come out as "No Errors" and a program.
constexpr std::int16_t maxReportCount = 32767;

struct SourceState {
    std::ostream* console = nullptr;  // standard output: listing, diagnostics, summary
    std::ostream* errors = nullptr;   // standard error: --diagnostics=gnu lines; none when absent
    bool gnuDiagnostics = false;      // --diagnostics=gnu: every report also on `errors`
    bool muted = false;               // set after the fatal memory stop: the program has ended
    bool listing = false;             // the listing option was given
    SourceFile source;                // the open source
    SourceReader reader;              // line reader and scan line
    Diagnostics diagnostics;          // error and warning counts, recovery flag
    Storage storage;                  // the record and text store with its budget
};

}  // namespace menucomp
