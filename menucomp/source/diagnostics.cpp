#include "source/diagnostics.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "source/reader.h"

void writeConsole(Compilation& c, const char* text, std::size_t length) {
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

void writeText(Compilation& c, const std::string& text) { writeConsole(c, text.data(), text.size()); }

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
SourcePlace placeOfReport(const Compilation& c, bool echo) {
  const Diagnostics& d = c.diagnostics;
  if (echo && !c.reader.endOfSource) return currentPlace(c);
  if (d.latePlace.line != 0) return d.latePlace;
  if (echo || !c.reader.endOfSource) return d.statementPlace;
  return SourcePlace{};
}

// The same report for editors and build tools, on standard error, in the
// form Vim's and Emacs's compile modes read:
//     menus/edit.pud:12:15: error: Invalid Flag - `Yes' or `No' expected
// or, where no line concerns it, "menus/edit.pud: error: message".
void writeGnuReport(Compilation& c, ReportKind kind, bool echo, const std::string& message) {
  SourcePlace place = placeOfReport(c, echo);
  std::string line = c.source.path;
  if (place.line != 0) line += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
  line += kind == RK_ERROR ? ": error: " : ": warning: ";
  line += message;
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
void report(Compilation& c, ReportKind kind, bool echo, const char* format, std::va_list args) {
  Diagnostics& d = c.diagnostics;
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
  if (c.gnuDiagnostics && c.errors != nullptr && !c.muted) writeGnuReport(c, kind, echo, message);
  if (kind == RK_ERROR) {
    countReport(d.errorCount);
    d.recovering = true;
  } else {
    countReport(d.warningCount);
  }
}

}  // namespace

void printConsole(Compilation& c, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  writeText(c, formatText(format, args));
  va_end(args);
}

void reportError(Compilation& c, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  report(c, RK_ERROR, true, format, args);
  va_end(args);
}

void reportWarning(Compilation& c, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  report(c, RK_WARNING, true, format, args);
  va_end(args);
}

void reportLateError(Compilation& c, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  report(c, RK_ERROR, false, format, args);
  va_end(args);
}

void reportLateWarning(Compilation& c, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  report(c, RK_WARNING, false, format, args);
  va_end(args);
}

void* allocateOrStop(Compilation& c, std::size_t size) {
  Storage& s = c.storage;
  if (!s.exhausted && (size > s.budget || s.used > s.budget - size)) {
    printConsole(c, "No more memory available\nCompilation terminated\n");
    s.exhausted = true;
    c.muted = true;
    endSource(c);
  }
  s.used += size;
  s.blocks.push_back(std::make_unique<std::byte[]>(size == 0 ? 1 : size));
  return s.blocks.back().get();
}

void releaseText(Compilation& c, char* text) {
  if (text == nullptr) return;
  std::size_t size = std::strlen(text) + 1;
  c.storage.used = size > c.storage.used ? 0 : c.storage.used - size;
}

char* storeText(Compilation& c, const char* text, std::size_t length) {
  char* copy = static_cast<char*>(allocateOrStop(c, length + 1));
  std::memcpy(copy, text, length);
  return copy;
}
