// Keystroke texts as they reach the image: plain, quoted and named keys, codes
// given in decimal or hexadecimal, the limits, and their error messages.
#include <gtest/gtest.h>

#include "tests/menucomp/golden.h"

using namespace menucomp;

namespace {

using namespace golden;

// One labelled button holding the keystroke text, used by the mouse, so that
// nothing else is reported: the button block lies at 54 and its keystroke
// block at 62.
const std::string head = "B: button(keys";
// The text brings its own parentheses, and the ")" added here closes the button entry. The head is
// 14 characters long, so the "(" of the text stands at index 14 of the line, counted from 0; the
// error positions below build on that.
std::string buttonWith(const std::string& text) { return head + text + ") mouse(left(B))"; }

struct KeysCase {
    std::string text;
    std::vector<unsigned> codes;
};

// A plain character becomes its scan code in the high byte and its character code in the low byte,
// so a gives 0x1E61. A code written with & is stored as the bare number: [&d65] gives 0x0041, not
// the 0x1E41 of a typed A. Numbers keep their low 16 bits: 70000 - 65536 = 4464, which is 0x1170.
TEST(KeystrokesGolden, CodesInTheImage) {
    // Blanks and line breaks between plain keys are dropped, while a quoted blank is a key
    // (0x3920). A doubled quote inside quotes of its own kind stands for one. Outside brackets &
    // is an ordinary key, and so is a second "(". A ] directly after c- belongs to the key name.
    // The byte 0xC1 loses its top bit as a plain key, but in quotes it stays whole and gets a zero
    // high byte.
    const std::vector<KeysCase> cases = {
        {"(abc)", {0x1E61, 0x3062, 0x2E63}},
        {"( a b c )", {0x1E61, 0x3062, 0x2E63}},
        {"('a b')", {0x1E61, 0x3920, 0x3062}},
        {"('It''s')", {0x1749, 0x1474, 0x2827, 0x1F73}},
        {"(\"It's\")", {0x1749, 0x1474, 0x2827, 0x1F73}},
        {"(\"a\"\"\")", {0x1E61, 0x2822}},
        {"('()')", {0x0A28, 0x0B29}},
        {"([enter])", {0x1C0D}},
        {"([ENTER])", {0x1C0D}},
        {"([ Enter ])", {0x1C0D}},
        {"([c-f10][c-f1][f1][f10])", {0x6700, 0x5E00, 0x3B00, 0x4400}},
        {"([&d13])", {0x000D}},
        {"([&D65])", {0x0041}},
        {"([&h1c0d][&H1C0D])", {0x1C0D, 0x1C0D}},
        {"([&d][&h])", {0x0000, 0x0000}},
        {"([&d70000][&h12345][&hffff])", {0x1170, 0x2345, 0xFFFF}},
        {"()", {}},
        {"(abcdefghijklmno)",
         {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267, 0x2368, 0x1769, 0x246A, 0x256B, 0x266C, 0x326D,
          0x316E, 0x186F}},
        {"(a\nb\n c)", {0x1E61, 0x3062, 0x2E63}},
        {"([enter]\n[esc])", {0x1C0D, 0x011B}},
        {"([s-tab][backtab])", {0x0F00, 0x0F00}},
        {"([a--][a-=][a-0][a-1])", {0x8200, 0x8300, 0x8100, 0x7800}},
        {"([c-\\][c-]][c-[])", {0x2B1C, 0x1B1D, 0x1A1B}},
        {"([plus][minus])", {0x4E2B, 0x4A2D}},
        {"([c-enter][c-e])", {0x1C0A, 0x1205}},
        {"([c-backspace][backspace])", {0x0E7F, 0x0E08}},
        {"([c-2][c-6][c--])", {0x0300, 0x071E, 0x0C1F}},
        {"([esc][tab][home][up][pgup][left][right][end][down][pgdn][ins][del][c-prtsc][c-pgup])",
         {0x011B, 0x0F09, 0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300, 0x7200,
          0x8400}},
        {"([a-q][a-p][a-a][a-l][a-z][a-m][a-f1][a-f10][s-f1][s-f10][c-home][c-left][c-right][c-end][c-pgdn])",
         {0x1000, 0x1900, 0x1E00, 0x2600, 0x2C00, 0x3200, 0x6800, 0x7100, 0x5400, 0x5D00, 0x7700, 0x7300, 0x7400,
          0x7500, 0x7600}},
        {"([c-a][c-m][c-z][a-9])", {0x1E01, 0x320D, 0x2C1A, 0x8000}},
        {"('\t')", {0x0F09}},
        {"(~`1!@)", {0x297E, 0x2960, 0x0231, 0x0221, 0x0340}},
        {"(+-=A Z])", {0x0D2B, 0x0C2D, 0x0D3D, 0x1E41, 0x2C5A, 0x1B5D}},
        {"(&d)", {0x0826, 0x2064}},
        {"((a)", {0x0A28, 0x1E61}},
        {"(\xC1)", {0x1E41}},
        {"('\xC1\x01')", {0x00C1, 0x1E01}},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.text);
        CompileRun run = compileSource(buttonWith(c.text) + "\n");
        // Header 54, button block 8, count word 2, two bytes a key, and 3 for the closing CR LF
        // and $. For (abc) that is 54 + 8 + 2 + 6 + 3 = 73. Without a menu in the source, the size
        // in the summary equals the image length.
        unsigned length = 54 + 8 + 2 + 2 * static_cast<unsigned>(c.codes.size()) + 3;
        EXPECT_EQ(run.output, banner + summary(0, 0, static_cast<int>(length)));
        // A wrong length ends the test here, before words are read at offsets that might lie
        // outside the image.
        ASSERT_EQ(imageOf(run).size(), length);
        EXPECT_EQ(imageWord(run, 54), 62u);  // the button's keys
        EXPECT_EQ(imageWord(run, 62), c.codes.size());
        // The codes follow the count word, so the third key of (abc) is read at 64 + 2 * 2 = 68.
        for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(imageWord(run, 64 + 2 * i), c.codes[i]) << i;
    }
}

// The second keys entry wins without a warning, but the first list is still written. It fills 62
// to 65 with its count and one key, so the button's first word must be 66, where the list for bc
// starts.
TEST(KeystrokesGolden, ReplacedKeysStayInTheImage) {
    CompileRun run = compileSource("B: button(keys(a) keys(bc)) mouse(left(B))\n");
    EXPECT_EQ(run.output, banner + summary(0, 0, 54 + 8 + 4 + 6 + 3));
    EXPECT_EQ(imageOf(run).substr(54), words({66, 0, 0, 0, 1, 0x1E61, 2, 0x3062, 0x2E63}) + "\r\n$");
}

// The position given to echo is an index from 0: in ([&hxy]) the rejected x stands at 14 + 4 = 18.
// After an error inside the text the reference in mouse(left(B)) still counts, so B is not
// reported as unreferenced; with the "(" missing, that warning does appear.
TEST(KeystrokesGolden, Errors) {
    const std::string lineEnd = buttonWith("('ab\n)");
    // The echoed line stops at the line break and includes it: 14 + 5 = 19 characters, which is
    // also the expected position.
    const std::string open = head + "('ab\n";
    checkAll({
        {.name = "invalid hexadecimal digit, upper-cased",
         .source = buttonWith("([&hxy])") + "\n",
         .expected = echo(1, buttonWith("([&hxy])"), 18) + error("Invalid hexidecimal digit X") + summary(1, 0)},
        {.name = "invalid hexadecimal digit after a digit",
         .source = buttonWith("([&h1g])") + "\n",
         .expected = echo(1, buttonWith("([&h1g])"), 19) + error("Invalid hexidecimal digit G") + summary(1, 0)},
        {.name = "blank after &d",
         .source = buttonWith("([&d 65])") + "\n",
         .expected = echo(1, buttonWith("([&d 65])"), 18) + error("Invalid decimal digit  ") + summary(1, 0)},
        {.name = "letter after &d keeps its case",
         .source = buttonWith("([&d6a])") + "\n",
         .expected = echo(1, buttonWith("([&d6a])"), 19) + error("Invalid decimal digit a") + summary(1, 0)},
        {.name = "unknown key name with a blank",
         .source = buttonWith("([foo bar])") + "\n",
         .expected = echo(1, buttonWith("([foo bar])"), 23) + error("Invalid keyname foo bar") + summary(1, 0)},
        {.name = "unknown key name after blanks",
         .source = buttonWith("([ foo ])") + "\n",
         .expected = echo(1, buttonWith("([ foo ])"), 21) + error("Invalid keyname foo ") + summary(1, 0)},
        {.name = "key name followed by a letter",
         .source = buttonWith("([enterx])") + "\n",
         .expected = echo(1, buttonWith("([enterx])"), 22) + error("Invalid keyname enterx") + summary(1, 0)},
        {.name = "16 keystrokes",
         .source = buttonWith("(abcdefghijklmnop)") + "\n",
         .expected = echo(1, buttonWith("(abcdefghijklmnop)"), 31) + error("Maximum number of keystrokes exceeded") +
                     summary(1, 0)},
        {.name = "16th keystroke quoted",
         .source = buttonWith("('abcdefghijklmnopq')") + "\n",
         .expected = echo(1, buttonWith("('abcdefghijklmnopq')"), 32) + error("Maximum number of keystrokes exceeded") +
                     summary(1, 0)},
        {.name = "16th keystroke named",
         .source = buttonWith("(abcdefghijklmno[esc])") + "\n",
         .expected = echo(1, buttonWith("(abcdefghijklmno[esc])"), 34) +
                     error("Maximum number of keystrokes exceeded") + summary(1, 0)},
        {.name = "missing ]",
         .source = buttonWith("([enter x])") + "\n",
         .expected = echo(1, buttonWith("([enter x])"), 22) + error("Missing required ]") + summary(1, 0)},
        {.name = "missing (",
         .source = "B: button(keys abc) mouse(left(B))\n",
         .expected = echo(1, "B: button(keys abc) mouse(left(B))", 15) + error("Missing required (") +
                     lateWarning("Label B is not referenced") + summary(1, 1)},
        {.name = "line ends inside quoted keystrokes",
         .source = lineEnd + "\n",
         .expected = echo(1, open, 19) + error("String terminated incorrectly") + summary(1, 0)},
        {.name = "source ends inside the text",
         .source = "button(keys(abc",
         .expected = echo(1, "button(keys(abc", 6) + warning("Unlabeled Button definition") +
                     error("Text terminated incorrectly") + summary(1, 1)},
    });
}

}  // namespace
