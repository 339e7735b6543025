// The records that statements build, where the listing cannot show them:
#include <cstring>
// list order, settings words, built menu lines and the maxima.
#include <gtest/gtest.h>

#include "tests/menucomp/harness.h"
#include "menucomp/language/handlers.h"
#include "menucomp/compilation.h"
#include "menucomp/source/diagnostics.h"

using enum contract::HeaderWord;
using namespace menucomp;

namespace {

// Takes the length from the caller and not from a terminating null, so width must not exceed the
// characters stored at text.
std::string line(const char* text, std::size_t width) { return std::string(text, width); }

// A source with only a comment line must still leave a complete set of definitions: default
// settings, empty lists and zero maxima.
TEST(Records, EmptySourceKeepsDefaultsAndAddsOneEmptyComment) {
    Parsed parsed = parseStatements("; nothing\n");
    const Definitions& d = parsed.compilation->definitions;
    // The initialiser gives the first seven words; the language sets the rest of the array to 0,
    // which is also the expected default of the remaining settings.
    const std::int16_t expected[SW_COUNT] = {static_cast<std::int16_t>(0xF1F1), 0x0100, 10, 10, 2, 2, 1};
    for (int i = 0; i < SW_COUNT; ++i) EXPECT_EQ(d.settings.words[i], expected[i]) << "word " << i;
    // The single entry has a null text, which stands for an empty line. Code that walks the
    // comments must therefore expect an entry without text.
    ASSERT_NE(d.comments.head, nullptr);
    EXPECT_EQ(d.comments.head->text, nullptr);
    EXPECT_EQ(d.comments.head->next, nullptr);
    EXPECT_EQ(d.cursors.head, nullptr);
    EXPECT_EQ(d.menus.head, nullptr);
    EXPECT_EQ(d.mouse, nullptr);
    EXPECT_EQ(d.maxMenuRows, 0);
    EXPECT_EQ(d.maxMenuColumns, 0);
    EXPECT_EQ(d.maxMenuCells, 0);
}

TEST(Records, SettingsStatementsSetTheirWords) {
    // hysteresis is given one number so that its second word shows the default 2, and menucenter
    // separates its numbers by a blank alone. Novice mode is on while expert mode is off, because
    // enabling both is an error.
    Parsed parsed = parseStatements(
        "sensitivity(-3, +4) hysteresis(1) reversevideo(NO) fixedmenu(yes) menucenter(40 12)\n"
        "enablebeep(yes) enablekbdint(yes) novicemode(yes) expertmode(no)\n");
    // Points into the compilation that parsed owns, so parsed has to stay alive for the checks
    // below.
    const std::int16_t* w = parsed.compilation->definitions.settings.words;
    EXPECT_EQ(w[SW_SENSITIVITY_1], -3);
    EXPECT_EQ(w[SW_SENSITIVITY_2], 4);
    EXPECT_EQ(w[SW_HYSTERESIS_1], 1);
    EXPECT_EQ(w[SW_HYSTERESIS_2], 2);
    EXPECT_EQ(w[SW_REVERSE_VIDEO], 0);
    EXPECT_EQ(w[SW_FIXED_MENU], 1);
    EXPECT_EQ(w[SW_MENU_CENTER_COLUMN], 40);
    EXPECT_EQ(w[SW_MENU_CENTER_ROW], 12);
    EXPECT_EQ(w[SW_ENABLE_BEEP], 1);
    EXPECT_EQ(w[SW_ENABLE_KBD_INT], 1);
    EXPECT_EQ(w[SW_NOVICE_MODE], 1);
    EXPECT_EQ(w[SW_EXPERT_MODE], 0);
    // Relies on the expert mode word being the last one that these statements set. A new setting
    // placed behind it must also default to 0 to pass here.
    for (int i = SW_EXPERT_MODE + 1; i < SW_COUNT; ++i) EXPECT_EQ(w[i], 0);
}

// Later is first seen inside the button, ahead of its own definition, and so enters the label list
// right after k. The names x and y are keystroke texts and make no labels.
TEST(Records, ListsKeepSourceOrderAndLabelsTheirFirstAppearance) {
    Parsed parsed = parseStatements(
        "a: cursor(left(x)) b: cursor(up(y)) c: cursor()\n"
        "k: button(menu(Later) keys(1) keys(2))\n"
        "Later: menu(item('one') item('two'))\n");
    const Definitions& d = parsed.compilation->definitions;
    std::string cursorNames;
    // The label is read without a null test, which is fine here because the three cursors in the
    // source are labelled.
    for (CursorDef* cursor = d.cursors.head; cursor; cursor = cursor->next) cursorNames += cursor->label->name;
    EXPECT_EQ(cursorNames, "abc");
    std::string labelNames;
    for (LabelEntry* label = d.labels.head; label; label = label->next) labelNames += std::string(label->name) + ",";
    EXPECT_EQ(labelNames, "a,b,c,k,Later,");
    // Both keys lists are in keySequences, in the order built; the button keeps the later one.
    std::vector<std::uint16_t> firstCodes;
    // An empty sequence has no code at index 0, so it is recorded as 0 and would show up as an
    // extra entry.
    for (KeySequence* keys = d.keySequences.head; keys; keys = keys->next)
        firstCodes.push_back(keys->count ? keyCode(keys, 0) : 0);
    EXPECT_EQ(firstCodes, (std::vector<std::uint16_t>{0x2D78, 0x1579, 0x0231, 0x0332}));
    EXPECT_EQ(keyCode(d.buttons.head->keys, 0), 0x0332);
    std::string items;
    // The default exit text sets the width of the lines: 11 characters, 2 blanks and 2 frame
    // characters make 15. The exit item is added behind the two written items because expert mode
    // is off.
    for (MenuItem* item = d.menus.head->items.head; item; item = item->next) items += line(item->text, 15) + "|";
    EXPECT_EQ(items, "\xB3     one     \xB3|\xB3     two     \xB3|\xB3 Exit Pop-up \xB3|");
}

TEST(Records, ForwardReferenceMakesOneEntryWithTheDefinitionBound) {
    Parsed parsed = parseStatements("b: button(menu(Main)) mouse(left(b)) MAIN: menu(item('x'))\n");
    const Definitions& d = parsed.compilation->definitions;
    // The entry was created by the reference Main. The later definition MAIN finds it whatever the
    // case of the letters, keeps the first spelling, and marks it defined.
    LabelEntry* main = d.buttons.head->menu;
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->name, "Main");
    EXPECT_TRUE(main->defined);
    EXPECT_EQ(main->kind, LK_MENU);
    // Compares pointers: the button and the menu must share one entry, not two with equal names.
    EXPECT_EQ(d.menus.head->label, main);
}

// Rows 0, 1 and 2 are the top, middle and bottom lines of the frame. The text gets one blank on
// each side and the rest is filled, with an odd character going to the right: Go in width 15
// leaves 15 - 2 - 4 = 9, so 4 on the left and 5 on the right. An empty text still gets its two
// blanks, while an absent one gives an unbroken line.
TEST(Records, BuildMenuLineCentresTextInTheFrame) {
    Parsed parsed = openInMemory("");
    Compilation& c = *parsed.compilation;
    struct Case {
        const char* text;  // nullptr: absent
        int width;
        int row;
        const char* expected;
    } cases[] = {
        {"Go", 15, 0, "\xDA\xC4\xC4\xC4\xC4 Go \xC4\xC4\xC4\xC4\xC4\xBF"},
        {"Run", 15, 1, "\xB3     Run     \xB3"},
        {nullptr, 15, 2, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"},
        {"", 8, 0, "\xDA\xC4\xC4  \xC4\xC4\xBF"},
        {"ab", 6, 1, "\xB3 ab \xB3"},
        {"abc", 7, 2, "\xC0 abc \xD9"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.expected);
        char* text = nullptr;
        if (row.text != nullptr) {
            // The text is placed in the compilation's own storage, with one more byte for the
            // terminating null that strcpy writes.
            text = static_cast<char*>(allocateOrStop(c.storage, std::strlen(row.text) + 1));
            std::strcpy(text, row.text);
        }
        char* built = buildMenuLine(c, text, row.width, row.row);
        // Building a string from the pointer reads up to the terminating null, so a line of the
        // wrong length fails as well.
        EXPECT_EQ(std::string(built), std::string(row.expected));
    }
}

TEST(Records, MaximaTrackTheLargestBoxOverAllMenus) {
    // Expert mode comes first so that no exit item is added and the item counts are those written.
    Parsed parsed = parseStatements(
        "expertmode(yes)\n"
        "a: menu(width(40) item('1') item('2') item('3') item('4') item('5'))\n"
        "b: menu(width(20) item('1') item('2') item('3') item('4') item('5') item('6') item('7') item('8') item('9') "
        "item('10'))\n");
    const Definitions& d = parsed.compilation->definitions;
    EXPECT_EQ(d.menus.head->itemCount, 5);
    EXPECT_EQ(d.menus.head->width, 40);
    // Ten items plus the two frame lines of menu b.
    EXPECT_EQ(d.maxMenuRows, 12);
    EXPECT_EQ(d.maxMenuColumns, 40);
    // The product of the two separate maxima, 12 x 40. Neither menu has that size: a is the wide
    // one and b the tall one.
    EXPECT_EQ(d.maxMenuCells, 480);
}

// The exit text and the mode count as they stand when a menu is read, not at the end of the
// source. Menu a gets the default exit text and width 11 + 4 = 15. Menu b is read in expert mode,
// has no exit item, and is 3 + 4 = 7 wide. Menu c gets Quit, set two statements earlier, and is 4
// + 4 = 8 wide.
TEST(Records, ExitItemFollowsTheExitTextAndExpertModeAtEachMenu) {
    Parsed parsed = parseStatements(
        "a: menu(item('Run'))\n"
        "exitmenu('Quit') expertmode(yes)\n"
        "b: menu(item('Run'))\n"
        "expertmode(no)\n"
        "c: menu(item('Run'))\n");
    const MenuDef* a = parsed.compilation->definitions.menus.head;
    const MenuDef* b = a->next;
    const MenuDef* c = b->next;
    EXPECT_EQ(a->itemCount, 2);
    EXPECT_EQ(a->width, 15);
    EXPECT_EQ(b->itemCount, 1);
    EXPECT_EQ(b->width, 7);
    EXPECT_EQ(c->itemCount, 2);
    EXPECT_EQ(c->width, 8);
    EXPECT_EQ(line(c->items.tail->text, 8), "\xB3 Quit \xB3");
    // The exit item carries no key sequence, so users of the item list must allow for a null here.
    EXPECT_EQ(c->items.tail->keys, nullptr);
}

}  // namespace
