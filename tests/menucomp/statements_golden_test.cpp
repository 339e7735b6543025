// Statements and labels as whole compilations: the settings they leave in the
// image header, the dispatch of keywords and label prefixes, the cursor,
// button and mouse statements, and the label checks with their messages.
#include <gtest/gtest.h>

#include "tests/menucomp/golden.h"

using namespace menucomp;

namespace {

using namespace golden;

// Compared letter by letter with the output, including the opening backquotes and closing
// apostrophes.
const std::string flagError = "Invalid Flag - `Yes' or `No' expected";

// Settings are checked by their place in the header, so one source can state several words at
// once, and words left out of a row are not compared.
struct HeaderCheck {
    std::string source;
    std::vector<std::pair<std::size_t, unsigned>> words;  // image offset, value
};

// Shows what each settings statement writes and, in the first row, that the words it does not
// touch keep their defaults.
TEST(StatementsGolden, SettingsInTheHeader) {
    // A number left out goes back to its default and not to an earlier value: sensitivity(1,2)
    // followed by sensitivity(,3) gives 10 and 3, and hysteresis(7,8) followed by hysteresis()
    // gives 2 and 2. Commas may be replaced by blanks. Columns up to 80 and rows up to 25 are
    // accepted with fixedmenu, and menucenter(0,0) is accepted without it. The first row skips the
    // words at 40 to 44, which are offsets that depend on the image size.
    const std::vector<HeaderCheck> checks = {
        {"sensitivity(3)", {{0, 0xF1F1}, {2, 0x0100}, {4, 3},  {6, 10}, {8, 2},  {10, 2}, {12, 1}, {14, 0},
                            {16, 0},     {18, 0},     {20, 0}, {22, 0}, {24, 0}, {26, 0}, {28, 0}, {30, 0},
                            {32, 0},     {34, 0},     {36, 0}, {38, 0}, {46, 0}, {48, 0}, {50, 0}, {52, 0}}},
        {"sensitivity()", {{4, 10}, {6, 10}}},
        {"sensitivity(5 7)", {{4, 5}, {6, 7}}},
        {"sensitivity(-3, +4)", {{4, 0xFFFD}, {6, 4}}},
        {"sensitivity(1,2) sensitivity(,3)", {{4, 10}, {6, 3}}},
        {"hysteresis(1)", {{8, 1}, {10, 2}}},
        {"hysteresis(7,8) hysteresis()", {{8, 2}, {10, 2}}},
        {"reversevideo(NO)", {{12, 0}}},
        {"reversevideo(no) reversevideo(Yes)", {{12, 1}}},
        {"fixedmenu(yes) menucenter(40,12)", {{14, 1}, {16, 40}, {18, 12}}},
        {"fixedmenu(yes) menucenter(80 25)", {{16, 80}, {18, 25}}},
        {"menucenter(0,0)", {{14, 0}, {16, 0}, {18, 0}}},
        {"enablebeep(yes)", {{20, 1}}},
        {"enablekbdint(Yes)", {{22, 1}}},
        {"novicemode(YES)", {{24, 1}}},
        {"expertmode(yes)", {{26, 1}}},
        {"expertmode(yes) expertmode(no)", {{26, 0}}},
        {"expertmode(yes) novicemode(no)", {{24, 0}, {26, 1}}},
    };
    for (const HeaderCheck& check : checks) {
        SCOPED_TRACE(check.source);
        CompileRun run = compileSource(check.source + "\n");
        // Comparing the complete output shows that no row draws a message, and that settings leave
        // the image at its smallest size, 54 + 3 = 57.
        EXPECT_EQ(run.output, banner + summary(0, 0, 57));
        // The offset is added to a failure because one source may check many words.
        for (auto [offset, value] : check.words) EXPECT_EQ(imageWord(run, offset), value) << offset;
    }
}

// Covers two kinds of error: those found while a statement is read, shown with an echo and caret,
// and those found by comparing settings with one another afterwards, printed without a line.
TEST(StatementsGolden, SettingsErrorsAndDispatch) {
    // The settings are compared once reading is over, and only the first failure is printed:
    // expert with novice mode, then the coordinates, with the row before the column. The
    // comparison is left out if the last statement ended in recovery, but an earlier faulty
    // statement does not prevent it. A label prefix waits for a statement that can take it. It
    // survives an invalid statement, is replaced by a later prefix, and is dropped by exitmenu.
    // Since the prefix has already entered the label in the table, a dropped one is reported at
    // the end as neither referenced nor defined.
    checkAll({
        {.name = "flag neither yes nor no",
         .source = "reversevideo(maybe)\n",
         .expected = echo(1, "reversevideo(maybe)", 13) + error(flagError) + summary(1, 0)},
        {.name = "flag missing",
         .source = "reversevideo()\n",
         .expected = echo(1, "reversevideo()", 13) + error(flagError) + summary(1, 0)},
        {.name = "yes as part of a longer word",
         .source = "expertmode(yess)\n",
         .expected = echo(1, "expertmode(yess)", 11) + error(flagError) + summary(1, 0)},
        {.name = "menucenter without numbers",
         .source = "menucenter()\n",
         .expected = echo(1, "menucenter()", 11) + error("No column definition") + summary(1, 0)},
        {.name = "menucenter without row",
         .source = "menucenter(5)\n",
         .expected = echo(1, "menucenter(5)", 12) + error("No row definition") + summary(1, 0)},
        {.name = "coordinates without fixedmenu",
         .source = "menucenter(40,12)\n",
         .expected = error("Coordinates for MenuCenter not allowed") + summary(1, 0)},
        {.name = "one coordinate without fixedmenu",
         .source = "menucenter(0,5)\n",
         .expected = error("Coordinates for MenuCenter not allowed") + summary(1, 0)},
        {.name = "row and column out of range: only the row",
         .source = "fixedmenu(yes) menucenter(81,26)\n",
         .expected = error("MenuCenter Row coordinate out of range") + summary(1, 0)},
        {.name = "column out of range",
         .source = "fixedmenu(yes) menucenter(81,25)\n",
         .expected = error("MenuCenter Column coordinate out of range") + summary(1, 0)},
        {.name = "negative coordinates",
         .source = "fixedmenu(yes) menucenter(-1,-1)\n",
         .expected = error("MenuCenter Row coordinate out of range") + summary(1, 0)},
        {.name = "expert and novice",
         .source = "novicemode(yes) expertmode(yes)\n",
         .expected = error("Expert and Novice modes cannot both be enabled") + summary(1, 0)},
        {.name = "only the first settings check is printed",
         .source = "fixedmenu(yes) menucenter(0,26) expertmode(yes) novicemode(yes)\n",
         .expected = error("Expert and Novice modes cannot both be enabled") + summary(1, 0)},
        {.name = "no settings check after a statement that ended recovering",
         .source = "menucenter(40,12) reversevideo(maybe)\n",
         .expected = echo(1, "menucenter(40,12) reversevideo(maybe)", 31) + error(flagError) + summary(1, 0)},
        {.name = "settings check after an earlier faulty statement",
         .source = "reversevideo(maybe) menucenter(40,12)\n",
         .expected = echo(1, "reversevideo(maybe) menucenter(40,12)", 13) + error(flagError) +
                     error("Coordinates for MenuCenter not allowed") + summary(2, 0)},
        {.name = "missing (",
         .source = "sensitivity 5\n",
         .expected = echo(1, "sensitivity 5", 12) + error("Missing required (") + summary(1, 0)},
        {.name = "label prefix before a settings statement",
         .source = "L: sensitivity(5)\n",
         .expected = lateWarning("Label L is not referenced") + lateError("Label L is not defined") + summary(1, 1)},
        {.name = "label prefix dropped by exitmenu",
         .source = "L: exitmenu('Quit') cursor()\n",
         .expected = echo(1, "L: exitmenu('Quit') cursor()", 26) + warning("Unlabeled Cursor definition") +
                     lateWarning("Label L is not referenced") + lateError("Label L is not defined") + summary(1, 2)},
        {.name = "menus followed by a colon is a label",
         .source = "menus: cursor() mouse(cursor(menus))\n",
         .expected = summary(0, 0, 65),
         .status = 0},
        {.name = "menu followed by a colon is the keyword",
         .source = "menu: cursor()\n",
         .expected = echo(1, "menu: cursor()", 4) + warning("Unlabeled Menu definition") +
                     echo(1, "menu: cursor()", 4) + error("Missing required (") + summary(1, 1)},
        {.name = "blank before the colon: not a label",
         .source = "M : menu(item('a'))\n",
         .expected = echo(1, "M : menu(item('a'))", 0) + error("Invalid statement") +
                     echo(1, "M : menu(item('a'))", 8) + warning("Unlabeled Menu definition") + summary(1, 1)},
        {.name = "label prefix at the end of the source",
         .source = "sensitivity(5) L:\n",
         .expected = error("Invalid statement") + lateWarning("Label L is not referenced") +
                     lateError("Label L is not defined") + summary(2, 1)},
        {.name = "a later prefix replaces the pending one",
         .source = "A: B: cursor() mouse(cursor(B))\n",
         .expected = lateWarning("Label A is not referenced") + lateError("Label A is not defined") + summary(1, 1)},
        {.name = "a pending label survives an invalid statement",
         .source = "C: foo cursor() mouse(cursor(C))\n",
         .expected = echo(1, "C: foo cursor() mouse(cursor(C))", 3) + error("Invalid statement") + summary(1, 0)},
        {.name = "statement spanning lines",
         .source = "C:\ncursor\n(\nup\n(u)\n)\nmouse(cursor(C))\n",
         .expected = summary(0, 0, 69),
         .status = 0},
    });
}

// Each cursor and button takes 8 bytes in the image and each keystroke block 2 bytes for its count
// plus 2 for each key. An empty cursor therefore gives 54 + 8 + 3 = 65, and a button with one key
// 54 + 8 + 4 + 3 = 69.
TEST(StatementsGolden, CursorButtonMouse) {
    // The second definition changes the kind of X from button to cursor. The mouse entry left
    // needs a button, so it fails too, at offset 36 just past the X, which makes two errors.
    const std::string twice = "X: button() X: cursor() mouse(left(X))";
    // Label A is used only by the mouse statement that gets replaced. No warning about A is
    // expected, so its reference must stay counted. Both buttons are written: 54 + 8 + 8 + 3 = 73.
    const std::string replaced = "A: button() B: button() mouse(left(A)) mouse(left(B))";
    // Which message a kind conflict gives depends on what comes second: a definition that
    // disagrees with an earlier reference, or a reference that disagrees with an earlier
    // definition. A label missing altogether is found only at the end, so that message has no
    // echo. In the replaced case the search for mouse starts at 30 to pass over the first one at
    // 24 and find the one at 39. A repeated mouse statement or a missing label on a definition is
    // a warning, and the image is still written with status 0.
    checkAll({
        {.name = "empty unlabelled cursor",
         .source = "cursor()\n",
         .expected = echo(1, "cursor()", 6) + warning("Unlabeled Cursor definition") + summary(0, 1, 65),
         .status = 0},
        {.name = "unlabelled button",
         .source = "button(keys(a))\n",
         .expected =
             echo(1, "button(keys(a))", 6) + warning("Unlabeled Button definition") + summary(0, 1, 54 + 8 + 4 + 3),
         .status = 0},
        {.name = "invalid cursor entry",
         .source = "C: cursor(left(a) middle(b) up(u)) mouse(cursor(C))\n",
         .expected = echo(1, "C: cursor(left(a) middle(b) up(u)) mouse(cursor(C))", 18) +
                     error("Invalid Cursor definition") + summary(1, 0)},
        {.name = "invalid button entry",
         .source = "B: button(foo) mouse(left(B))\n",
         .expected = echo(1, "B: button(foo) mouse(left(B))", 10) + error("Invalid Button definition") + summary(1, 0)},
        {.name = "button entry without a label",
         .source = "B: button(menu()) mouse(left(B))\n",
         .expected =
             echo(1, "B: button(menu()) mouse(left(B))", 15) + error("Required label not found") + summary(1, 0)},
        {.name = "referenced as menu, defined as cursor",
         .source = "B: button(menu(X)) X: cursor() mouse(left(B))\n",
         .expected = echo(1, "B: button(menu(X)) X: cursor() mouse(left(B))", 28) +
                     error("Label definition different from reference") + summary(1, 0)},
        {.name = "defined as cursor, referenced as menu",
         .source = "X: cursor() B: button(menu(X)) mouse(left(B))\n",
         .expected = echo(1, "X: cursor() B: button(menu(X)) mouse(left(B))", 28) +
                     error("Label references different items") + summary(1, 0)},
        {.name = "defined twice",
         .source = "X: cursor() X: cursor() mouse(cursor(X))\n",
         .expected = echo(1, "X: cursor() X: cursor() mouse(cursor(X))", 21) + error("Label defined multiple times") +
                     summary(1, 0)},
        {.name = "defined twice with different kinds: one message, the later kind holds",
         .source = twice + "\n",
         .expected = echo(1, twice, 21) + error("Label defined multiple times") + echo(1, twice, 36) +
                     error("Label references different items") + summary(2, 0)},
        {.name = "second mouse statement",
         .source = "B: button() mouse(left(B)) mouse(right(B))\n",
         .expected = echo(1, "B: button() mouse(left(B)) mouse(right(B))", 32) +
                     warning("Mouse definition already specified") + summary(0, 1, 65),
         .status = 0},
        {.name = "references of a replaced mouse statement still count",
         .source = replaced + "\n",
         .expected = echo(1, replaced, after(replaced, "mouse", 30)) + warning("Mouse definition already specified") +
                     summary(0, 1, 73),
         .status = 0},
        {.name = "empty mouse statement",
         .source = "mouse()\n",
         .expected = lateError("No entries specified for Mouse definition") + summary(1, 0)},
        {.name = "mouse entry without a label",
         .source = "mouse(left())\n",
         .expected = echo(1, "mouse(left())", 11) + error("Required label not found") + summary(1, 0)},
        {.name = "invalid mouse entry",
         .source = "mouse(foo)\n",
         .expected = echo(1, "mouse(foo)", 6) + error("Invalid Mouse definition") + summary(1, 0)},
        {.name = "mouse button never defined",
         .source = "mouse(left(b))\n",
         .expected = lateError("Label b is not defined") + summary(1, 0)},
        {.name = "label prefix before a mouse statement",
         .source = "L: mouse(left(B)) B: button()\n",
         .expected = lateWarning("Label L is not referenced") + lateError("Label L is not defined") + summary(1, 1)},
    });
}

// Checks the offsets that link the header to the blocks, which the sizes in the summaries cannot
// show.
TEST(StatementsGolden, CursorButtonMouseImages) {
    // Keystroke blocks in the order built: left l (62), right r (66), up u
    // (70), down d (74); the cursor block lists up, down, left, right.
    CompileRun cursor = compileSource("C: cursor(left(l) right(r) up(u) down(d)) mouse(cursor(C))\n");
    // 54 header bytes, 8 for the cursor, four keystroke blocks of 4 bytes and 3 for the empty
    // comment make 81.
    EXPECT_EQ(cursor.output, banner + summary(0, 0, 81));
    // From offset 40 on: the image size 81, the comment text from 78 to 81, the cursor block at
    // 54, and three empty words up to the end of the header. Then come the cursor block and the
    // keystroke blocks, each a count of 1 followed by its code.
    EXPECT_EQ(imageOf(cursor).substr(40),
              words({81, 78, 81, 54, 0, 0, 0, 70, 74, 62, 66, 1, 0x266C, 1, 0x1372, 1, 0x1675, 1, 0x2064}) + "\r\n$");

    // A direction given twice keeps the later keys; the earlier block remains.
    CompileRun twice = compileSource("C: cursor(up(a) up(b)) mouse(cursor(C))\n");
    // The unused block for a still takes its 4 bytes: 54 + 8 + 4 + 4 + 3 = 73.
    EXPECT_EQ(twice.output, banner + summary(0, 0, 73));
    // Up points to 66, the block for b. The block for a stays at 62 with nothing pointing to it.
    EXPECT_EQ(imageOf(twice).substr(54), words({66, 0, 0, 0, 1, 0x1E61, 1, 0x3062}) + "\r\n$");

    // A second mouse statement decides the header alone.
    CompileRun mice = compileSource("B: button() mouse(left(B) cursor(C)) mouse(right(B)) C: cursor()\n");
    // Cursor blocks come before button blocks even though C is defined last: C lies at 54 and B at
    // 62. Of the four mouse words only the last, for the right button, is set; the left button and
    // cursor of the first statement are gone.
    EXPECT_EQ(imageOf(mice).substr(46, 8), words({0, 0, 0, 62}));
}

// Labels are compared without regard to case and by their first 12 characters, but printed as they
// first appeared. The checks at the end run in order of first appearance, and for one label the
// warning comes before the error.
TEST(StatementsGolden, Labels) {
    // Builds a source in which C is referenced exactly 256 times, a count whose low eight bits are
    // 0. If it were kept in one byte, C would look unreferenced and draw a warning.
    std::string many = "C: cursor()\nB: button(\n";
    // Each repeated entry replaces the one before it, so the button stays a single 8-byte block
    // and the image is 54 + 8 + 8 + 3 = 73 bytes.
    for (int i = 0; i < 256; ++i) many += "cursor(C)\n";
    many += ")\nmouse(left(B))\n";
    // The names abcdefghijklmX and ABCDEFGHIJKLmY differ only from the 14th character on, past the
    // 12 that are kept, so they are one label. A label that is defined but unused is a warning and
    // still yields an image, while one that is used but undefined is an error. The undefined label
    // behind the invalid foo shows that these checks also run after an earlier error.
    checkAll({
        {.name = "reference before definition, names in any case",
         .source = "B: button(menu(Main)) MAIN: menu(item('a')) mouse(left(B))\n",
         .expected = summary(0, 0, 271),
         .status = 0},
        {.name = "messages spell the first appearance",
         .source = "Main: cursor() MAIN: cursor()\n",
         .expected = echo(1, "Main: cursor() MAIN: cursor()", 27) + error("Label defined multiple times") +
                     lateWarning("Label Main is not referenced") + summary(1, 1)},
        {.name = "names agree in their first 12 characters",
         .source = "abcdefghijklmX: cursor() mouse(cursor(ABCDEFGHIJKLmY))\n",
         .expected = summary(0, 0, 65),
         .status = 0},
        {.name = "messages print the 12 characters kept",
         .source = "abcdefghijklmnopq: sensitivity(5)\n",
         .expected = lateWarning("Label abcdefghijkl is not referenced") +
                     lateError("Label abcdefghijkl is not defined") + summary(1, 1)},
        {.name = "checks in order of first appearance",
         .source = "mouse(left(Z) right(A))\n",
         .expected = lateError("Label Z is not defined") + lateError("Label A is not defined") + summary(2, 0)},
        {.name = "both messages of a label, the warning first",
         .source = "Q: sensitivity(1) mouse(left(Z))\n",
         .expected = lateWarning("Label Q is not referenced") + lateError("Label Q is not defined") +
                     lateError("Label Z is not defined") + summary(2, 1)},
        {.name = "label checks printed after an error",
         .source = "foo mouse(left(Z))\n",
         .expected = echo(1, "foo mouse(left(Z))", 0) + error("Invalid statement") +
                     lateError("Label Z is not defined") + summary(2, 0)},
        {.name = "256 references still count", .source = many, .expected = summary(0, 0, 73), .status = 0},
        {.name = "defined but never referenced: still generated",
         .source = "C: cursor()\n",
         .expected = lateWarning("Label C is not referenced") + summary(0, 1, 65),
         .status = 0},
    });
}

}  // namespace
