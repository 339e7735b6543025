// Inputs no author would write: binary garbage, endless lines, sources of
// many megabytes, and text left open at the end of the file. The compiler
// must report and finish, never crash (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <random>

#include "tests/menucomp/harness.h"

using namespace menucomp;

namespace {

TEST(Robustness, BinaryGarbageIsReportedAndNothingIsWritten) {
    // The seed is fixed and the generator's sequence is defined by the C++ standard, so a failing
    // round comes back with the same bytes on each run.
    std::mt19937 random(1984);
    for (int round = 0; round < 8; ++round) {
        std::string source(64 * 1024, '\0');
        for (char& ch : source) {
            ch = static_cast<char>(random() & 0xFF);
            if (ch == '\x1A') ch = '\n';  // Control-Z would end the file early
        }
        CompileRun run = compileSource(source);
        // Random bytes are expected to contain at least one error, which must stop the image from
        // being written and still let the compiler reach its closing message.
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(run.programWritten);
        EXPECT_NE(run.output.find("Menu data not generated.\n"), std::string::npos);
    }
}

TEST(Robustness, GarbageMadeOfLanguageTokensNeverCrashes) {
    // Parentheses are listed twice to make nesting more frequent. The 0x1A entry ends a source
    // early, so the rounds also vary in length and stop at random places.
    const char* tokens[] = {
        "menu", "item",   "(",      ")",       "(",        ")",           "'",     "\"",      "[",  "]",    "&d", "&h",
        "keys", "button", "cursor", "mouse",   "left",     "x:",          "title", "width",   "-",  "9",    ";",  "\n",
        " ",    "\t",     ",",      "comment", "exitmenu", "sensitivity", "'abc'", "[enter]", "a-", "\x1A", "\r"};
    std::mt19937 random(6502);
    for (int round = 0; round < 40; ++round) {
        std::string source;
        for (int i = 0; i < 400; ++i) source += tokens[random() % (sizeof tokens / sizeof tokens[0])];
        CompileRun run = compileSource(source);
        // A random mix may happen to be valid, so either status is accepted; the test asks only
        // for a normal end.
        EXPECT_TRUE(run.status == 0 || run.status == 1);
        EXPECT_NE(run.output.find("End Compilation: "), std::string::npos);
    }
}

TEST(Robustness, VeryLongLinesAreReadInPieces) {
    std::string source = "comment ('" + std::string(100000, 'x') + "')\n" + std::string(70000, ' ') + "\n";
    CompileRequest request;
    request.source = source;
    // The listing is needed because the line numbers in it are the only sign of how the input was
    // divided.
    request.words = {"-l", "TEST"};
    CompileRun run = compile(request);
    // The string is far over the limit of 80 characters. The error also leaves the compiler
    // recovering, which explains the asterisk expected on the last line.
    EXPECT_EQ(run.status, 1);
    // 100013 and 70001 characters make 394 and 276 lines of at most 254.
    EXPECT_NE(run.output.find(" 670*\t"), std::string::npos);
    EXPECT_EQ(run.output.find(" 671"), std::string::npos);
}

TEST(Robustness, ManyMegabytesOfStatementsCompile) {
    std::string source;
    // The limit is on the size of the text, not on a number of statements, so changing the
    // statement keeps the source just over 6 MiB.
    for (int i = 0; source.size() < 6 * 1024 * 1024; ++i) {
        source += "sensitivity (" + std::to_string(i % 100) + ", 5) ; a setting repeated many times\n";
    }
    // The label is never referenced, which is only a warning and leaves the status at 0.
    source += "m: menu(item('x'))\n";
    CompileRun run = compileSource(source);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.programWritten);
}

TEST(Robustness, TextLeftOpenAtTheEndOfTheFile) {
    // Each source stops inside a different construct: a string, nested key groups, a quoted or
    // bracketed key, an open statement, or a label with nothing behind it. None has a line end, so
    // the reader also meets a last line that is not terminated.
    const char* sources[] = {"comment ('never closed",
                             "m: menu(item('x' keys((((",
                             "b: button(keys('abc",
                             "b: button(keys([enter",
                             "menu(",
                             "cursor(left(",
                             "x:"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        CompileRun run = compileSource(source);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(run.programWritten);
    }
}

}  // namespace
