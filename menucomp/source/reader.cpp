#include "source/reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr int dosEndOfFile = 0x1A;  // Control-Z ends a DOS text file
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

// The line as DOS kept it: at most 254 characters, the line end included.
// A NUL byte ends the text of the line, as it ends any C string. Bytes that
// need no DOS text rule are copied straight from the buffer.
int readPhysicalLine(SourceFile& f, char* line) {
  int length = 0;
  while (length < maxSourceLine) {
    const char* plain = f.next;
    const char* stop = plain + std::min<std::ptrdiff_t>(f.end - plain, maxSourceLine - length);
    while (plain != stop && *plain != '\n' && *plain != '\r' && *plain != dosEndOfFile) line[length++] = *plain++;
    f.next = plain;
    if (length == maxSourceLine) break;
    int ch = readTextChar(f);
    if (ch == EOF) break;
    line[length++] = static_cast<char>(ch);
    if (ch == '\n') break;
  }
  line[length] = 0;
  return length;
}

bool isQuote(unsigned char ch) { return ch == '\'' || ch == '"'; }

// Builds the scan line from the source line, index for index. Outside quoted
// text a character is cut to 7 bits, a control character becomes a blank and
// ";" ends what the scanner sees; a line end is removed from both lines.
// Inside quoted text everything is kept as it is, the line end included.
void buildScanLine(SourceReader& r) {
  unsigned char quote = 0;
  std::size_t length = std::strlen(r.sourceLine);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char ch = static_cast<unsigned char>(r.sourceLine[i]);
    if (quote == 0) {
      if (ch == '\n') {
        r.scanLine[i] = 0;
        r.sourceLine[i] = 0;
        break;
      }
      ch &= 0x7F;
      if (ch < 0x20) ch = ' ';
      if (isQuote(ch)) quote = ch;
      r.scanLine[i] = ch == ';' ? 0 : static_cast<char>(ch);
    } else {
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

// A file in the directory of `path` whose name equals its name without regard to case.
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

}  // namespace

bool openSource(Compilation& c, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::string other = findCaseBlind(path);
    if (!other.empty()) file = std::fopen(other.c_str(), "rb");
  }
  if (file == nullptr) return false;
  SourceFile& f = c.source;
  f.file = file;
  f.buffer = std::make_unique_for_overwrite<char[]>(sourceBufferSize);
  f.next = f.end = f.buffer.get();
  f.ended = false;
  return true;
}

void openSourceBytes(Compilation& c, std::string_view bytes) {
  SourceFile& f = c.source;
  f.next = bytes.data();
  f.end = bytes.data() + bytes.size();
  f.ended = false;
}

void endSource(Compilation& c) {
  SourceFile& f = c.source;
  if (f.file != nullptr) {
    std::fclose(f.file);
    f.file = nullptr;
  }
  f.buffer.reset();
  f.next = f.end = nullptr;
  f.ended = true;
  SourceReader& r = c.reader;
  r.endOfSource = true;
  r.scanLine[0] = 0;
  r.scanPosition = 0;
}

void readSourceLine(Compilation& c) {
  SourceReader& r = c.reader;
  if (r.endOfSource) return;
  r.scanLine[0] = 0;
  r.scanPosition = 0;
  if (readPhysicalLine(c.source, r.sourceLine) == 0) {
    r.sourceLine[0] = 0;
    endSource(c);
    return;
  }
  r.lineNumber = static_cast<std::int16_t>(r.lineNumber + 1);
  if (c.listing) {
    printConsole(c, c.diagnostics.recovering ? "%4d*\t%s" : "%4d.\t%s", r.lineNumber, r.sourceLine);
  }
  if (c.diagnostics.recovering) r.skippedLines = static_cast<std::int16_t>(r.skippedLines + 1);
  buildScanLine(r);
  r.scanPosition = 0;
}

unsigned char takeCharAcrossLines(Compilation& c) {
  while (currentChar(c) == 0) {
    if (c.reader.endOfSource) return 0;
    readSourceLine(c);
  }
  return takeChar(c);
}

unsigned char skipBlanksAcrossLines(Compilation& c) {
  for (;;) {
    while (currentChar(c) == 0) {
      if (c.reader.endOfSource) return 0;
      readSourceLine(c);
    }
    if (currentChar(c) != ' ') return currentChar(c);
    takeChar(c);
  }
}
