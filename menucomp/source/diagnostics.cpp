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

// Prints one report. With an echo, the shape is
//      12.\tbutton (keys(x) menu())
//          \t                      ^
//     ****** Error: Required label not found  ******
// The echo line is left out when the listing has already shown the line, and
// echo and caret both are left out once the source has ended. The caret line
// repeats every tab of the source line before the position, so the caret
// stands under the current character at any tab width.
void report(Compilation& c, ReportKind kind, bool echo, const char* format, std::va_list args) {
  Diagnostics& d = c.diagnostics;
  if (d.recovering) return;
  SourceReader& r = c.reader;
  std::string out;
  if (echo && !r.endOfSource) {
    if (!c.listing) {
      char number[16];
      std::snprintf(number, sizeof number, "%4d.\t", r.lineNumber);
      out += number;
      out += r.sourceLine;
      out += '\n';
    }
    out += "    \t";
    for (std::uint16_t i = 0; i < r.scanPosition && r.sourceLine[i] != 0; ++i) {
      out += r.sourceLine[i] == '\t' ? '\t' : ' ';
    }
    out += "^\n";
  }
  if (!echo) out += '\n';
  out += kind == RK_ERROR ? "****** Error: " : "****** Warning: ";
  out += formatText(format, args);
  out += "  ******\n";
  writeText(c, out);
  if (kind == RK_ERROR) {
    d.errorCount = static_cast<std::int16_t>(d.errorCount + 1);
    d.recovering = true;
  } else {
    d.warningCount = static_cast<std::int16_t>(d.warningCount + 1);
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
