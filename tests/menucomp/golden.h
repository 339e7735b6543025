// Golden transcripts: a source in, the exact console text and exit status
// out. The pieces below spell the compiler's fixed formats so that each case
// reads as the transcript it expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/menucomp/harness.h"

// Cases name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace golden {

// A listed line: "%4d.\t%s", the line with its own line end (if any).
inline std::string listed(int number, const std::string& line) {
    char head[16];
    std::snprintf(head, sizeof head, "%4d.\t", number);
    return head + line;
}

// A line listed while recovering: "%4d*\t%s".
inline std::string skipped(int number, const std::string& line) {
    char head[16];
    std::snprintf(head, sizeof head, "%4d*\t", number);
    return head + line;
}

// The caret line: four blanks and a tab, then a tab for each tab of the line
// before the position and a blank for every other character, then "^".
inline std::string caret(const std::string& line, std::size_t position) {
    std::string text = "    \t";
    for (std::size_t i = 0; i < position; ++i) text += (i < line.size() && line[i] == '\t') ? '\t' : ' ';
    return text + "^\n";
}

// The echo of a message with the listing off: the numbered line, then the caret.
inline std::string echo(int number, const std::string& line, std::size_t position) {
    return listed(number, line + "\n") + caret(line, position);
}

inline std::string error(const std::string& message) { return "****** Error: " + message + "  ******\n"; }
inline std::string warning(const std::string& message) { return "****** Warning: " + message + "  ******\n"; }
inline std::string lateError(const std::string& message) { return "\n" + error(message); }
inline std::string lateWarning(const std::string& message) { return "\n" + warning(message); }

// Position just past the first `word` of `line` (where the scanner stands
// after accepting it); fails the test when the word is missing.
inline std::size_t after(const std::string& line, const std::string& word, std::size_t from = 0) {
    std::size_t at = line.find(word, from);
    EXPECT_NE(at, std::string::npos) << word << " not in " << line;
    return at == std::string::npos ? 0 : at + word.size();
}
inline std::size_t at(const std::string& line, const std::string& word, std::size_t from = 0) {
    std::size_t found = line.find(word, from);
    EXPECT_NE(found, std::string::npos) << word << " not in " << line;
    return found == std::string::npos ? 0 : found;
}

struct Case {
    std::string name;
    std::string source;
    std::string expected;  // everything after the banner
    int status = 1;
    std::vector<std::string> words = {"TEST"};
    std::string input;
};

// Runs one case: exact output, exit status, and a program exactly when the
// status says it was written.
inline CompileRun check(const Case& c) {
    SCOPED_TRACE(c.name);
    CompileRequest request;
    request.source = c.source;
    request.words = c.words;
    request.input = c.input;
    CompileRun run = compile(request);
    EXPECT_EQ(run.output, banner + c.expected);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.programWritten, c.status == 0);
    return run;
}

inline void checkAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) check(c);
}

// Little-endian word as two bytes.
inline std::string word(unsigned value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string words(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned value : values) bytes += word(value);
    return bytes;
}

}  // namespace golden
