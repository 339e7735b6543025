// The scanner operations and the keystroke reader, driven directly on small
// sources: what each reads and what it leaves at the scan position.
#include <gtest/gtest.h>

#include "tests/menucomp/harness.h"
#include "menucomp/compilation.h"
#include "menucomp/language/keystrokes.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/scanner.h"
#include "contract/key_table.h"

using namespace menucomp;

using contract::KeyName;
using contract::KeyNameTable;
using contract::ScanCodeTable;

namespace {

// Gives what is left of the current line after blanks. It moves the scan position, possibly to a
// later line, so a test must call it after the operation it checks. Text on further lines does not
// appear in the result.
std::string rest(Compilation& c) {
    skipBlanks(c);
    return std::string(c.reader.scanLine + c.reader.scanPosition);
}

// Results are 16 bits wide and signed: 40000 - 65536 = -25536 and 70000 - 65536 = 4464. Reading
// stops at the first character that is no digit, so 12ab gives 12 and leaves ab.
TEST(Scanner, NumbersTakeSignsAndWrapAtSixteenBits) {
    struct Case {
        const char* source;
        bool found;
        std::int16_t value;
        const char* after;
    } cases[] = {
        {"- -5 x", true, 5, "x"},    {"+-+-5", true, 5, ""},    {"-+5", true, -5, ""},
        {"40000", true, -25536, ""}, {"70000", true, 4464, ""}, {"- x", false, 99, "x"},
        {"12ab", true, 12, "ab"},    {"-\n-\n7", true, 7, ""},  {"abc", false, 99, "abc"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        Parsed parsed = openInMemory(row.source);
        Compilation& c = *parsed.compilation;
        // A marker that no row's source contains. It shows that the variable is left alone when no
        // number is found, even for - x, where the sign itself has been consumed.
        std::int16_t value = 99;
        EXPECT_EQ(readNumber(c, value), row.found);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(rest(c), row.after);
    }
}

// A letter, digit or underscore behind the word makes it a different word, while a parenthesis
// does not. On failure only the blanks before it are passed.
TEST(Scanner, KeywordsAreWholeWordsInAnyCase) {
    struct Case {
        const char* source;
        bool found;
        const char* after;
    } cases[] = {
        {"MENU x", true, "x"},     {"Menu(", true, "("},      {"menus", false, "menus"},
        {"menu2", false, "menu2"}, {"menu_", false, "menu_"}, {"  \n  menu", true, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        Parsed parsed = openInMemory(row.source);
        EXPECT_EQ(acceptKeyword(*parsed.compilation, "menu"), row.found);
        EXPECT_EQ(rest(*parsed.compilation), row.after);
    }
}

// Unlike a keyword, the accepted text may run straight into what follows: &d matches the start of
// &D65, in either case. The failed try for &h must consume nothing, or the &d after it could not
// match.
TEST(Scanner, AcceptIsAPrefixMatch) {
    Parsed parsed = openInMemory("((&D65");
    Compilation& c = *parsed.compilation;
    EXPECT_TRUE(accept(c, "("));
    EXPECT_EQ(rest(c), "(&D65");
    EXPECT_TRUE(accept(c, "("));
    EXPECT_FALSE(accept(c, "&h"));
    EXPECT_TRUE(accept(c, "&d"));
    EXPECT_EQ(rest(c), "65");
}

TEST(Scanner, IdentifiersKeepTwelveCharactersAndConsumeAll) {
    Parsed parsed = openInMemory("abcdefghijklmXYZ: 9lives");
    Compilation& c = *parsed.compilation;
    // Twelve characters and the terminating null, the most that an identifier stores.
    char name[13];
    // Peeking returns the character right behind the identifier and leaves the position alone.
    // This is how a label prefix can be told from a keyword before anything is consumed.
    EXPECT_EQ(peekIdentifier(c, name), ':');
    EXPECT_EQ(rest(c), "abcdefghijklmXYZ: 9lives");
    // Sixteen characters are read and twelve kept; the other four are dropped and not left for the
    // next token.
    EXPECT_TRUE(readIdentifier(c, name));
    EXPECT_STREQ(name, "abcdefghijkl");
    EXPECT_EQ(rest(c), ": 9lives");
    EXPECT_TRUE(accept(c, ":"));
    EXPECT_FALSE(readIdentifier(c, name));
    // 0 means that no identifier starts here, since a digit cannot begin one.
    EXPECT_EQ(peekIdentifier(c, name), 0);
    EXPECT_EQ(rest(c), "9lives");
}

// A string over the limit keeps its first 80 characters but is consumed through its closing quote,
// so scanning goes on behind it. A string left open ends with its line: the line end stays in the
// text and the next line is untouched.
TEST(Scanner, StringsHandleDoubledQuotesAndTheEightyCharacterLimit) {
    struct Case {
        std::string source;
        std::string text;
        std::string after;
    } cases[] = {
        {"'It''s' x", "It's", "x"},
        {"\"\" x", "", "x"},
        {"\"a;b\" x", "a;b", "x"},
        {"'" + std::string(80, 'a') + "' x", std::string(80, 'a'), "x"},
        {"'" + std::string(81, 'a') + "' x", std::string(80, 'a'), "x"},
        {"'open\nnext", "open\n", "next"},
        {"'open", "open", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        Parsed parsed = openInMemory(row.source);
        char* text = readString(*parsed.compilation);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), row.text);
        EXPECT_EQ(rest(*parsed.compilation), row.after);
    }
    // A null result means that no quote stands at the scan position. It differs from the empty
    // string, which is a valid pointer to no characters.
    Parsed none = openInMemory("  x'a'");
    EXPECT_EQ(readString(*none.compilation), nullptr);
    EXPECT_EQ(rest(*none.compilation), "x'a'");
}

// An item is a word of letters and digits, a quoted string, a parenthesised group across any line
// ends, or else a single character: of %% only the first is passed.
TEST(Scanner, SkipItemPassesOverOneWordStringOrGroup) {
    struct Case {
        const char* source;
        const char* after;
    } cases[] = {
        {"(a (b) 'x)' c) d", "d"}, {"word99 next", "next"},     {"'it''s' next", "next"},
        {"%% next", "% next"},     {"(a\n(b)\n) next", "next"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        Parsed parsed = openInMemory(row.source);
        skipItem(*parsed.compilation);
        EXPECT_EQ(rest(*parsed.compilation), row.after);
    }
}

// The sequence is reached through the compilation inside parsed, which ends with this function, so
// the codes are copied out. The messages are copied for the same reason, when the caller asks for
// them.
std::vector<std::uint16_t> keysOf(const char* source, std::string* output = nullptr) {
    Parsed parsed = openInMemory(source);
    KeySequence* keys = readKeySequence(*parsed.compilation);
    if (output) *output = parsed.output->str();
    std::vector<std::uint16_t> codes;
    for (int i = 0; i < keys->count; ++i) codes.push_back(keyCode(keys, i));
    return codes;
}

// A code has the scan code in the high byte and the character in the low byte: a is 0x1E61. Blanks
// and line ends between keys are ignored unless quoted, where a blank is 0x3920. Numbers after &d
// and &h are taken as the whole code, so &d13 is 0x000D, and no digits give 0. A character without
// a key, such as 0xE9, has scan code 0.
TEST(Keystrokes, TextsBecomeKeyCodes) {
    struct Case {
        const char* source;
        std::vector<std::uint16_t> codes;
    } cases[] = {
        {"(abc)", {0x1E61, 0x3062, 0x2E63}},
        {"( a b c )", {0x1E61, 0x3062, 0x2E63}},
        {"('a b')", {0x1E61, 0x3920, 0x3062}},
        {"('It''s')", {0x1749, 0x1474, 0x2827, 0x1F73}},
        {"([enter])", {0x1C0D}},
        {"([ENTER])", {0x1C0D}},
        {"([ Enter ])", {0x1C0D}},
        {"([c-f10][c-f1][f1][f10])", {0x6700, 0x5E00, 0x3B00, 0x4400}},
        {"([&d13][&h1c0d][&H1C0D])", {0x000D, 0x1C0D, 0x1C0D}},
        {"([&d][&h])", {0, 0}},
        {"([a--][a-=][c-\\][c-]][c-[])", {0x8200, 0x8300, 0x2B1C, 0x1B1D, 0x1A1B}},
        {"([s-tab][backtab][c-backspace][c-enter])", {0x0F00, 0x0F00, 0x0E7F, 0x1C0A}},
        {"()", {}},
        {"(a\nb\nc)", {0x1E61, 0x3062, 0x2E63}},
        {"('\xE9')", {0x00E9}},
        {"(A!~)", {0x1E41, 0x0221, 0x297E}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        std::string output;
        EXPECT_EQ(keysOf(row.source, &output), row.codes);
        // Valid keystrokes must not print anything, not even a warning.
        EXPECT_EQ(output, "");
    }
}

// A faulty key does not discard the sequence. Sixteen letters keep the first fifteen, a to o, and
// an unknown name or a bad hexadecimal digit leaves a code of 0 in its place.
TEST(Keystrokes, ErrorsKeepWhatWasRead) {
    struct Case {
        const char* source;
        std::vector<std::uint16_t> codes;
        const char* message;
    } cases[] = {
        {"([&hxy])", {0}, "Invalid hexidecimal digit X"},
        {"([&d 65])", {65}, "Invalid decimal digit  "},
        {"([foo bar])", {0}, "Invalid keyname foo bar"},
        {"(abcdefghijklmnop)",
         {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267, 0x2368, 0x1769, 0x246A, 0x256B, 0x266C, 0x326D,
          0x316E, 0x186F},
         "Maximum number of keystrokes exceeded"},
        {"([enter)", {0x1C0D}, "Missing required ]"},
        {"(ab", {0x1E61, 0x3062}, "Text terminated incorrectly"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        std::string output;
        EXPECT_EQ(keysOf(row.source, &output), row.codes);
        EXPECT_NE(output.find(std::string("****** Error: ") + row.message + "  ******\n"), std::string::npos) << output;
        // The first and the last occurrence are the same only if there is one. The check before it
        // rules out that both searches found nothing.
        EXPECT_EQ(output.find("****** Error: "), output.rfind("****** Error: ")) << "one error only";
    }
}

TEST(Keystrokes, TablesAgreeWithTheirBuildRules) {
    // Ctrl with a letter: the letter's place in the low byte, the Alt-letter scan code in the high byte.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // Zero stands for a name that the table lacks. The check on ctrl then fails, because its
        // expected low byte is at least 1.
        std::uint16_t ctrl = 0, alt = 0;
        for (const KeyName& key : KeyNameTable) {
            if (std::string(key.name) == std::string("c-") + letter) ctrl = key.code;
            if (std::string(key.name) == std::string("a-") + letter) alt = key.code;
        }
        // For c, the third letter, the scan code is 0x2E, so Ctrl gives 0x2E00 | 3 = 0x2E03.
        EXPECT_EQ(ctrl, (alt & 0xFF00) | (letter - 'a' + 1)) << letter;
        EXPECT_EQ(ScanCodeTable[static_cast<int>(letter)], alt >> 8) << letter;
        // Backspace, Tab and Enter type 0x08, 0x09, 0x0A and 0x0D with keys of their own.
        if (letter != 'h' && letter != 'i' && letter != 'j' && letter != 'm') {
            // The scan code table is also indexed by the control character itself: entry 3 must
            // hold the same scan code as entry c.
            EXPECT_EQ(ScanCodeTable[letter - 'a' + 1], alt >> 8) << letter;
        }
    }
}

}  // namespace
