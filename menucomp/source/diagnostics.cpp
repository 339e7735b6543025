#include "menucomp/source/diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "menucomp/source/current_line.h"
#include "text/escape.h"

namespace menucomp {

void writeConsole(SourceState& c, const char* text, std::size_t length) {
    if (!c.muted && c.console != nullptr) c.console->write(text, static_cast<std::streamsize>(length));
}

namespace {

std::string formatText(const char* format, std::va_list args) {
    std::va_list sizing;
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void writeText(SourceState& c, const std::string& text) { writeConsole(c, text.data(), text.size()); }

enum ReportKind { RK_ERROR, RK_WARNING };

// Adds one to a report count; it stays at maxReportCount once there.
void countReport(std::int16_t& count) {
    if (count < maxReportCount) count = static_cast<std::int16_t>(count + 1);
}

// Where a report points on standard error. A report with an echo points at
// its caret. A late report points at the place it concerns when the
// compiler knows one (a label's definition, an unclosed parenthesis), else,
// while the source goes on, at the statement it ends; an echoed report after
// the end of the source points at the statement that ran off the end.
SourcePlace placeOfReport(const SourceState& c, bool echo) {
    const Diagnostics& d = c.diagnostics;
    if (echo && !c.reader.endOfSource) return currentPlace(c);
    if (d.latePlace.line != 0) return d.latePlace;
    if (echo || !c.reader.endOfSource) return d.statementPlace;
    return SourcePlace{};
}

// "path:line:column", or the path alone where `place` has no line: where a
// line on standard error points.
std::string placeText(const SourceState& c, SourcePlace place) {
    std::string text = text::shown(c.source.path, text::Encoding::utf8);
    if (place.line != 0) text += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    return text;
}

// The same report for editors and build tools, on standard error, in the
// form Vim's and Emacs's compile modes read:
//     menus/edit.pud:12:15: error: Invalid Flag - `Yes' or `No' expected
// or, where no line concerns it, "menus/edit.pud: error: message".
// Standard error is usually a terminal, so the path and the message are shown
// through text::shown: source text quoted in a message is code page 437 (a
// --utf8 source is converted before it is compiled), a host path UTF-8. A
// message that quotes a string running to its line end ends with that line
// end, which is dropped; those tools take one report per line, and any other
// control byte is escaped.
void writeGnuReport(SourceState& c, ReportKind kind, bool echo, const std::string& message,
                    text::Encoding messageEncoding) {
    std::string line = placeText(c, placeOfReport(c, echo));
    line += kind == RK_ERROR ? ": error: " : ": warning: ";
    std::size_t textEnd = message.find_last_not_of('\n') + 1;  // 0 when all of it is line ends
    line += text::shown(std::string_view(message).substr(0, textEnd), messageEncoding);
    line += '\n';
    c.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Prints one report. With an echo, the shape is
//      12.\tbutton (keys(x) menu())
//          \t                      ^
//     ****** Error: Required label not found  ******
// The echo line is left out when the listing has already shown the line, and
// echo and caret both are left out once the source has ended. The caret line
// repeats every tab of the source line before the position, so the caret
// stands under the current character at any tab width. The line is shown as
// the user wrote it (under --utf8 in UTF-8, one blank of the caret line for
// each character).
void report(SourceState& c, ReportKind kind, bool echo, const char* format, std::va_list args,
            text::Encoding messageEncoding = text::Encoding::cp437) {
    Diagnostics& d = c.diagnostics;
    d.lastReportShown = false;
    if (d.recovering) return;
    SourceReader& r = c.reader;
    std::string message = formatText(format, args);
    std::string out;
    if (echo && !r.endOfSource) {
        if (!c.listing) {
            char number[16];
            std::snprintf(number, sizeof number, "%4d.\t", r.lineNumber);
            out += number;
            out += shownLine(c);
            out += '\n';
        }
        out += "    \t";
        for (std::uint16_t i = 0; i < r.scanPosition && r.sourceLine[i] != 0; ++i) {
            out += shownTab(c, i) ? '\t' : ' ';
        }
        out += "^\n";
    }
    if (!echo) out += '\n';
    out += kind == RK_ERROR ? "****** Error: " : "****** Warning: ";
    out += message;
    out += "  ******\n";
    writeText(c, out);
    if (c.gnuDiagnostics && c.errors != nullptr && !c.muted) writeGnuReport(c, kind, echo, message, messageEncoding);
    d.lastReportShown = !c.muted;
    if (kind == RK_ERROR) {
        countReport(d.errorCount);
        d.recovering = true;
        // A byte order mark reads, without --utf8, as the characters "o;?":
        // the first line becomes a letter and a comment, and the first error
        // follows from it wherever it is reported.
        if (c.source.byteOrderMark && !d.byteOrderMarkNoted) {
            d.byteOrderMarkNoted = true;
            noteOnReport(c, SourcePlace{1, 1},
                         "the source begins with a UTF-8 byte order mark, read as code page 437 text; "
                         "give --utf8 to read the source as UTF-8");
        }
    } else {
        countReport(d.warningCount);
    }
}

void writeErrorLine(SourceState& c, const std::string& line) {
    if (c.errors == nullptr) return;
    // The console may be the same terminal: what it holds comes first.
    if (c.console != nullptr) c.console->flush();
    c.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

void printConsole(SourceState& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeText(c, formatText(format, args));
    va_end(args);
}

void noteOnReport(SourceState& c, SourcePlace place, const char* format, ...) {
    if (!c.diagnostics.lastReportShown || c.errors == nullptr) return;
    std::va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    writeErrorLine(c, placeText(c, place) + ": note: " + text + "\n");
}

void hostWarning(SourceState& c, const std::string& text) {
    if (c.gnuDiagnostics) {
        writeErrorLine(c, c.source.path + ": warning: " + text + "\n");
    } else {
        writeErrorLine(c, "menucomp: warning: " + c.source.path + ": " + text + "\n");
    }
}

void hostError(SourceState& c, const std::string& path, const std::string& text, bool always) {
    if (c.gnuDiagnostics) {
        writeErrorLine(c, path + ": error: " + text + "\n");
    } else if (always) {
        writeErrorLine(c, "menucomp: " + path + ": " + text + "\n");
    }
}

void reportError(SourceState& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_ERROR, true, format, args);
    va_end(args);
}

void reportWarning(SourceState& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_WARNING, true, format, args);
    va_end(args);
}

void reportLateError(SourceState& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_ERROR, false, format, args);
    va_end(args);
}

void reportLateWarning(SourceState& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_WARNING, false, format, args);
    va_end(args);
}

void reportLateHostError(SourceState& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_ERROR, false, format, args, text::Encoding::utf8);
    va_end(args);
}

void reportMemoryStop(SourceState& c) {
    printConsole(c, "No more memory available\nCompilation terminated\n");
    if (c.gnuDiagnostics && c.errors != nullptr) {
        std::string where = placeText(c, currentPlace(c));
        writeErrorLine(c, where + ": error: No more memory available; compilation terminated\n");
        writeErrorLine(c, where + ": note: menucomp keeps at most " + std::to_string(c.storage.budget) +
                              " bytes of records and texts for one source; split the source\n");
    }
    c.muted = true;
}

}  // namespace menucomp
