// Menus and the written image: widths, the exit item, expert mode, the built
// box lines, the size limits, the maxima behind the memory requirement, and
// the image bytes of whole programs.
#include <gtest/gtest.h>

#include "tests/menucomp/golden.h"

using namespace menucomp;

namespace {

using namespace golden;

std::string rep(std::size_t n, char c) { return std::string(n, c); }
const char TL = '\xDA', HL = '\xC4', TR = '\xBF', VL = '\xB3', BL = '\xC0', BR = '\xD9';
const std::string unreferencedM = lateWarning("Label M is not referenced");

// The blocks follow one another without gaps: button at 54 (8 bytes), menu at 62 (10), four lines
// of 15 at 72, two item action blocks of 8 at 132, keys at 148 (4), closing text at 152 (3), end
// at 155. The offsets stored in the words must agree with this chain.
TEST(ImageGolden, WorkedExampleByteForByte) {
    const std::string source = "B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n";
    CompileRun run = compileSource(source);
    // 275 is the image length plus two bytes for each cell of the menu: 155 + 4 lines * 15 columns
    // * 2.
    EXPECT_EQ(run.output, banner + summary(0, 0, 275));
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.program.size(), 691u);
    // In the header, 152 is the offset of the closing text, 155 the image length and 54 the button
    // that mouse(left(B)) names. The second action block belongs to the exit item and stays zero.
    std::string image = words({0xF1F1, 0x0100, 10, 10, 2, 2, 1}) + rep(26, '\0') +
                        words({275, 152, 155, 0, 54, 0, 0}) +          // header
                        words({0, 62, 0, 0}) +                         // 54: button B, forward to M
                        words({2, 1, 132, 4, 15}) +                    // 62: menu M
                        TL + rep(4, HL) + " Go " + rep(5, HL) + TR +   // 72
                        VL + rep(5, ' ') + "Run" + rep(5, ' ') + VL +  // 87
                        VL + " Exit Pop-up " + VL +                    // 102
                        BL + rep(13, HL) + BR +                        // 117
                        words({148, 0, 0, 0}) + words({0, 0, 0, 0}) +  // 132: item actions
                        words({1, 0x1372}) +                           // 148: keys r
                        "\r\n$";                                       // 152
    // Checks the hand-built bytes first, so that a slip in the expectation is not taken for a
    // difference in the compiler's output.
    ASSERT_EQ(image.size(), 155u);
    EXPECT_EQ(imageOf(run), image);

    // The same source again gives the same file; the loader in front is the
    // same for every source.
    CompileRun again = compileSource(source);
    EXPECT_EQ(again.program, run.program);
    CompileRun other = compileSource("sensitivity(5)\n");
    EXPECT_EQ(other.program.substr(0, 536), run.program.substr(0, 536));
}

// With whole left true the comparison runs to the end of the image and so also fixes its length;
// with false it stops after the given bytes.
struct ImageCase {
    std::string name;
    std::string source;
    std::string expected;  // output after the banner
    std::size_t from;      // image offset the bytes below start at
    std::string bytes;     // expected image bytes from there (to the end when `whole`)
    bool whole = true;
};

// A menu is as wide as its longest title, item or exit text plus 4, for two edges and two blanks,
// unless a width entry asks for more. A text starts at column width / 2 - length / 2, both halves
// rounded down: Go in 15 columns starts at 7 - 1 = 6, and b in 8 columns at 4 - 0 = 4. So the
// spare column falls on the right in the first case and on the left in the second.
TEST(ImageGolden, Menus) {
    const std::string title76 = rep(76, 't');
    // With the two frame lines, 22 items and the exit item make 25 lines, the tallest menu that
    // passes; in expert mode 23 items reach the same height.
    std::string items22, items23, items24;
    for (int i = 0; i < 22; ++i) items22 += "item('i')";
    items23 = items22 + "item('i')";
    items24 = items23 + "item('i')";
    const std::string itemsAt15 = VL + rep(6, ' ') + "a" + rep(6, ' ') + VL;
    // The std::string is needed: VL plus a bare literal would add a number to a pointer instead of
    // joining text.
    const std::string exitAt15 = VL + std::string(" Exit Pop-up ") + VL;
    // The top line when the title entry is absent or holds no string; a title given as '' leaves
    // two blanks in the line instead.
    const std::string plainTop15 = TL + rep(13, HL) + TR;
    const std::string plainBottom15 = BL + rep(13, HL) + BR;
    // The first title has 18 characters and sets the width to 22, which stays although only b is
    // drawn.
    const std::string replacedTitle = "M: menu(title('a long first title') title('b') item('x'))";
    const std::string replacedFooter = "M: menu(footer('ab') footer('cd') item('x'))";

    // A first menu block at 54 has its width word at 62 and its first line at 64. Settings act in
    // source order: expertmode and exitmenu change the menus after them, not those before. In the
    // last row M has 7 lines of 40 columns and N has 12 lines of 20; the greatest height and the
    // greatest width come from different menus, so 12 * 40 * 2 = 960 is added to 717.
    std::vector<ImageCase> cases = {
        {"expert mode before the menu: no exit item, width 7",
         "expertmode(yes) M: menu(title('Go') item('Run' keys(r)))\n", unreferencedM + summary(0, 1, 142), 42,
         words({97, 100, 0, 0, 0, 0}) + words({1, 1, 85, 3, 7}) + TL + " Go " + HL + TR + VL + " Run " + VL + BL +
             rep(5, HL) + BR + words({93, 0, 0, 0}) + words({1, 0x1372}) + "\r\n$"},
        {"expert mode only after the menu: exit item kept",
         "M: menu(title('Go') item('Run' keys(r))) expertmode(yes)\n", unreferencedM + summary(0, 1, 267), 54,
         words({2, 1, 124, 4, 15}) + TL + rep(4, HL) + " Go " + rep(5, HL) + TR + VL + rep(5, ' ') + "Run" +
             rep(5, ' ') + VL + exitAt15 + plainBottom15 + words({140, 0, 0, 0, 0, 0, 0, 0}) + words({1, 0x1372}) +
             "\r\n$"},
        {"exit text of the time of each menu", "M: menu(item('a')) exitmenu('Quit') N: menu(item('b'))\n",
         unreferencedM + lateWarning("Label N is not referenced") + summary(0, 2, 321), 54,
         words({2, 1, 124, 4, 15}) + plainTop15 + itemsAt15 + exitAt15 + plainBottom15 + rep(16, '\0') +
             words({2, 1, 182, 4, 8}) + TL + rep(6, HL) + TR + VL + "   b  " + VL + VL + " Quit " + VL + BL +
             rep(6, HL) + BR + rep(16, '\0') + "\r\n$"},
        {"empty exit text", "exitmenu() M: menu(item('ab'))\n", unreferencedM + summary(0, 1, 155), 54,
         words({2, 1, 88, 4, 6}) + TL + rep(4, HL) + TR + VL + " ab " + VL + VL + rep(4, ' ') + VL + BL + rep(4, HL) +
             BR + rep(16, '\0') + "\r\n$"},
        {"empty title: two spaces in the middle", "M: menu(title('') item('abcdef'))\n",
         unreferencedM + summary(0, 1, 263), 64, TL + rep(5, HL) + "  " + rep(6, HL) + TR + VL + "   abcdef    " + VL,
         false},
        {"title bytes kept as read, even-length texts", "M: menu(title('\xCD\xCD') item('ab'))\n",
         unreferencedM + summary(0, 1, 263), 64,
         TL + rep(4, HL) + " \xCD\xCD " + rep(5, HL) + TR + VL + rep(5, ' ') + "ab" + rep(6, ' ') + VL, false},
        {"title without a string: plain line", "M: menu(title() item('a'))\n", unreferencedM + summary(0, 1, 263), 64,
         plainTop15 + itemsAt15, false},
        {"footer centred", "M: menu(footer('cd') item('a'))\n", unreferencedM + summary(0, 1, 263), 94,
         exitAt15 + BL + rep(4, HL) + " cd " + rep(5, HL) + BR, false},
        {"width entry widens", "M: menu(width(30) item('a'))\n",
         unreferencedM + summary(0, 1, 54 + 10 + 120 + 16 + 3 + 240), 54,
         words({2, 1, 184, 4, 30}) + TL + rep(28, HL) + TR, false},
        {"width entry never narrows", "M: menu(width(2) item('a'))\n", unreferencedM + summary(0, 1, 263), 54,
         words({2, 1, 124, 4, 15}), false},
        {"width 80 passes", "M: menu(width(80) item('a'))\n", unreferencedM + summary(0, 1, 403 + 640), 62, words({80}),
         false},
        {"title of 76 characters passes", "M: menu(title('" + title76 + "') item('a'))\n",
         unreferencedM + summary(0, 1, 403 + 640), 62, words({80}) + TL + " " + title76 + " " + TR, false},
        {"22 items and the exit item pass", "M: menu(" + items22 + ")\n", unreferencedM + summary(0, 1, 1376), 54,
         words({23, 1, 54 + 10 + 25 * 15, 25, 15}), false},
        {"expert mode: 23 items pass", "expertmode(yes) M: menu(" + items23 + ")\n", unreferencedM + summary(0, 1, 626),
         54, words({23, 1, 54 + 10 + 25 * 5, 25, 5}), false},
        {"item without a string: blank line", "M: menu(item(keys(x)))\n", unreferencedM + summary(0, 1, 267), 79,
         VL + rep(13, ' ') + VL + exitAt15 + plainBottom15 + words({140, 0, 0, 0, 0, 0, 0, 0}) + words({1, 0x2D78}) +
             "\r\n$"},
        {"replaced title keeps the width of the longer", replacedTitle + "\n",
         echo(1, replacedTitle, at(replacedTitle, "title('b')") + 5) + warning("Title already defined") +
             unreferencedM + summary(0, 2, 347),
         62, words({22}) + TL + rep(9, HL) + " b " + rep(8, HL) + TR, false},
        {"replaced footer", replacedFooter + "\n",
         echo(1, replacedFooter, after(replacedFooter, "footer", 10)) + warning("Footer already defined") +
             unreferencedM + summary(0, 2, 263),
         109, BL + rep(4, HL) + " cd " + rep(5, HL) + BR, false},
        {"unlabelled menu", "menu(item('a'))\n",
         echo(1, "menu(item('a'))", 4) + warning("Unlabeled Menu definition") + summary(0, 1, 263), 54,
         words({2, 1, 124, 4, 15}) + plainTop15 + itemsAt15 + exitAt15 + plainBottom15 + rep(16, '\0') + "\r\n$"},
        {"maxima over two menus",
         "expertmode(yes) M: menu(width(40) item('a') item('a') item('a') item('a') item('a'))\n"
         "N: menu(width(20) item('b') item('b') item('b') item('b') item('b') item('b') item('b') item('b') "
         "item('b') item('b'))\n",
         unreferencedM + lateWarning("Label N is not referenced") + summary(0, 2, 717 + 960), 40,
         words({717 + 960, 714, 717}), false},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompileRun run = compileSource(c.source);
        EXPECT_EQ(run.output, banner + c.expected);
        EXPECT_EQ(run.status, 0);
        std::string image = imageOf(run);
        // substr throws when its start lies past the end, so an image that is too short has to
        // fail here first.
        ASSERT_GE(image.size(), c.from);
        // npos takes the rest of the image, so surplus bytes at its end make a whole case fail.
        std::string part = image.substr(c.from, c.whole ? std::string::npos : c.bytes.size());
        EXPECT_EQ(part, c.bytes);
    }
}

// The size cases go one step past the limits that pass above: a title of 77 characters needs 81
// columns. A menu both too wide and too tall gets the width error alone. The exit item does not
// count as an item, so M: menu() is still reported as empty. After an invalid entry that report is
// left out.
TEST(ImageGolden, MenuErrors) {
    const std::string title77 = rep(77, 't');
    // 23 items, the exit item and the frame make 26 lines; in expert mode it takes 24 items to get
    // there.
    std::string items23, items24;
    for (int i = 0; i < 23; ++i) items23 += "item('i')";
    items24 = items23 + "item('i')";
    checkAll({
        {.name = "title of 77 characters",
         .source = "M: menu(title('" + title77 + "') item('a'))\n",
         .expected = lateError("Menu width exceeds screen size") + unreferencedM + summary(1, 1)},
        {.name = "width entry of 81",
         .source = "M: menu(width(81) item('a'))\n",
         .expected = lateError("Menu width exceeds screen size") + unreferencedM + summary(1, 1)},
        {.name = "23 items and the exit item",
         .source = "M: menu(" + items23 + ")\n",
         .expected = lateError("Menu item count exceeds screen size") + unreferencedM + summary(1, 1)},
        {.name = "expert mode: 24 items",
         .source = "expertmode(yes) M: menu(" + items24 + ")\n",
         .expected = lateError("Menu item count exceeds screen size") + unreferencedM + summary(1, 1)},
        {.name = "too wide and too tall",
         .source = "M: menu(title('" + title77 + "')\n" + items23 + ")\n",
         .expected = lateError("Menu width exceeds screen size") + unreferencedM + summary(1, 1)},
        {.name = "no items",
         .source = "M: menu()\n",
         .expected = lateError("No items defined for Menu") + unreferencedM + summary(1, 1)},
        {.name = "no items in expert mode",
         .source = "expertmode(yes) M: menu(title('T'))\n",
         .expected = lateError("No items defined for Menu") + unreferencedM + summary(1, 1)},
        {.name = "invalid menu entry: no late errors after it",
         .source = "M: menu(foo)\n",
         .expected = echo(1, "M: menu(foo)", 8) + error("Invalid Menu definition") + unreferencedM + summary(1, 1)},
        {.name = "width without a number",
         .source = "M: menu(width() item('a'))\n",
         .expected =
             echo(1, "M: menu(width() item('a'))", 14) + error("Invalid Menu Width") + unreferencedM + summary(1, 1)},
        {.name = "each item entry starts afresh",
         .source = "M: menu(item('a' foo) item('b' bar))\n",
         .expected = echo(1, "M: menu(item('a' foo) item('b' bar))", 17) + error("Invalid Item definition") +
                     echo(1, "M: menu(item('a' foo) item('b' bar))", 31) + error("Invalid Item definition") +
                     unreferencedM + summary(2, 1)},
        {.name = "item entry skips its lines",
         .source = "M: menu(item('a' foo)\n\n\nitem('b'))\n",
         .expected = echo(1, "M: menu(item('a' foo)", 17) + error("Invalid Item definition") +
                     echo(4, "item('b'))", 4) + warning("Compilation continued after skipping 3 lines") +
                     unreferencedM + summary(1, 2)},
    });
}

// The source gives the button before the cursor, yet the cursor block is written first. M is named
// by its own item alone and no warning is expected, so a menu's reference to itself counts.
TEST(ImageGolden, ReferencesAndBlocks) {
    // Item actions in the order keys, menu, button, cursor; a menu naming
    // itself; blocks in the order cursors, buttons, menus, keys, comment.
    CompileRun run = compileSource(
        "B: button() C: cursor() N: menu(item('n'))\n"
        "M: menu(item('x' keys(k) menu(N) button(B) cursor(C)) item('y' menu(M)))\n"
        "mouse(left(B) cursor(C))\n");
    // 272 bytes of image plus 5 lines * 15 columns * 2 for M, the taller menu.
    EXPECT_EQ(run.output, banner + summary(0, 0, 422));
    EXPECT_EQ(imageOf(run).substr(40, 14), words({422, 269, 272, 54, 62, 0, 0}));
    EXPECT_EQ(imageOf(run).substr(70, 10), words({2, 1, 140, 4, 15}));
    // M follows N at 70 + 10 + 4 * 15 + 2 * 8 = 156, and its item actions start at 156 + 10 + 5 *
    // 15 = 241.
    EXPECT_EQ(imageOf(run).substr(156, 10), words({3, 1, 241, 5, 15}));
    // Four words an item: x has its keys at 265, then N, B and C; y has M in the menu word alone;
    // the exit item has zeros.
    EXPECT_EQ(imageOf(run).substr(241),
              words({265, 70, 62, 54, 0, 156, 0, 0, 0, 0, 0, 0}) + words({1, 0x256B}) + "\r\n$");

    // Unlabelled blocks keep their place.
    CompileRun unlabelled = compileSource("cursor() B: button(keys(a)) mouse(left(B))\n");
    EXPECT_EQ(unlabelled.output, banner + echo(1, "cursor() B: button(keys(a)) mouse(left(B))", 6) +
                                     warning("Unlabeled Cursor definition") + summary(0, 1, 77));
    // The unlabelled cursor still takes 54 to 61, which puts B at 62 and its keys at 70. Without a
    // menu the first word equals the image length, 77.
    EXPECT_EQ(imageOf(unlabelled).substr(40),
              words({77, 74, 77, 0, 62, 0, 0}) + rep(8, '\0') + words({70, 0, 0, 0, 1, 0x1E61}) + "\r\n$");

    // A "$" in a comment is stored whole; the loader stops printing there.
    CompileRun dollar = compileSource("comment('Cost: $5') comment('ok')\n");
    // Two comments of 8 and 2 characters, CR LF after each, then a single $. The 3 closing bytes
    // of an image without comments are an empty line and the $.
    EXPECT_EQ(dollar.output, banner + summary(0, 0, 54 + 10 + 4 + 1));
    EXPECT_EQ(imageOf(dollar).substr(40), words({69, 54, 69, 0, 0, 0, 0}) + "Cost: $5\r\nok\r\n$");

    // An empty keystroke list is one word.
    CompileRun empty = compileSource("B: button(keys()) mouse(left(B))\n");
    // The button still points at 62, where the count 0 stands, so keys() differs from a button
    // without keys, whose first word is 0.
    EXPECT_EQ(imageOf(empty).substr(54), words({62, 0, 0, 0, 0}) + "\r\n$");
}

}  // namespace
