// VARNEL's pop-up menus on the simulated text screen: drawn exactly where
// they belong, the bar, choosing, closing, submenus, and the screen put back
// cell for cell.
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

namespace {

using namespace rig;
using pcsim::PcConfig;

using Keys = std::vector<std::uint16_t>;
using Cells = std::vector<std::uint16_t>;

// Text-mode attribute bytes: 0x70 is black on light grey, 0x0F is bright white on black. The
// expected screens give the chosen row one or the other, depending on reversevideo.
constexpr std::uint8_t reverseBar = 0x70;
constexpr std::uint8_t brightBar = 0x0F;
// Button masks as passed to click() and packet(): one bit per button, so they can be or-ed for a
// chord.
constexpr unsigned left = 1, middle = 2, right = 4;

// Builds the menu source shared by these tests, with the caller's settings placed before the
// definitions. Sensitivity 4 with hysteresis 0 makes the arithmetic plain: four counts of vertical
// movement move the bar one item, so 8 counts reach "Sub..." and 12 reach "Mode". Main lists four
// items but its box holds five, because an exit item follows them; Sub likewise has two.
std::string menus(const std::string& settings) {
    return "sensitivity (4, 4) hysteresis (0, 0)\n" + settings + R"(
Enter: button (keys ([enter]))
Pop:   button (menu (Main))
Other: button (keys ('o'))
Main: menu (title ("Main")
            item ("One", keys ('1'))
            item ("Two", keys ('2' [f1]))
            item ("Sub...", menu (Sub))
            item ("Mode", button (Other)))
Sub: menu (title ("Sub") item ("Alpha", keys ('a')))
mouse (left (Enter) right (Pop))
)";
}

const std::string fixedMenus = menus("fixedmenu (yes) menucenter (40, 12)");

// The menu the right button opens.
MenuBox mainBox(const Machine& machine) {
    // Offsets are followed by hand through the compiled image: the word at 52 leads to the right
    // button's entry, and the word two bytes into that entry leads to the menu. A change of image
    // layout has to be carried over to here, to subBox and to NoByteLostWhileDrawing.
    const Bytes image = imageOf(machine.program);
    const std::uint16_t pop = word(image, 52);
    return menuBox(image, word(image, pop + 2));
}

// The submenu: the third item's menu entry.
MenuBox subBox(const Machine& machine) {
    const Bytes image = imageOf(machine.program);
    const std::uint16_t main = word(image, word(image, 52) + 2);
    // The word at offset 4 of the menu leads to its item table. Entries are 8 bytes apart, so the
    // third one starts at 2 * 8 = 16, and its target word lies at 16 + 2 = 18.
    const std::uint16_t table = word(image, main + 4);
    return menuBox(image, word(image, table + 2 * 8 + 2));
}

// Main at menucenter (40, 12): 7 rows, 15 columns.
constexpr int mainTop = 12 - 7 / 2, mainLeft = 40 - 15 / 2;

TEST(Menus, OpenWhereFixedAndPutTheScreenBack) {
    Machine machine = startWithMenus(fixedMenus);
    const MenuBox box = mainBox(machine);
    // mainTop and mainLeft are worked out from a box of this size: 5 items and 2 frame rows make 7
    // rows, so the top is 12 - 3 = 9 and the left is 40 - 7 = 33. Stopping here gives a clearer
    // failure than a screen full of differing cells.
    ASSERT_EQ(box.items, 5);
    ASSERT_EQ(box.width, 15);
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, box, mainTop, mainLeft, 0, reverseBar));
    // With a menu open the same button closes it instead of opening another, and no key may come
    // out of either click.
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
}

TEST(Menus, BarFollowsTheHandAndChoosing) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    // Four counts down are one step, to item 1. The 30 sideways counts would be seven more steps
    // if they were wrongly added in.
    send(machine, packet(machine, 30, 4, 0));  // sideways movement does nothing
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, mainBox(machine), mainTop, mainLeft, 1, reverseBar));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    send(machine, click(machine, left));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    // One item can send several keys, and they arrive in the order of the definition. The
    // parentheses around the list keep the macro from splitting its arguments at the comma.
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), (Keys{key('2'), keyF1}));
}

TEST(Menus, BarStopsAtTheEnds) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    // Forty counts up would be ten steps above the first item; the bar neither leaves the box nor
    // wraps to the bottom.
    send(machine, packet(machine, 0, -40, 0));
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, mainBox(machine), mainTop, mainLeft, 0, reverseBar));
    // 127 counts are 31 steps, far past the last item, so the bar has to stop at index 4.
    send(machine, packet(machine, 0, 127, 0));
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, mainBox(machine), mainTop, mainLeft, 4, reverseBar));
}

TEST(Menus, ExitItemAndRightButtonSendNothing) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    // 16 counts are four steps, from item 0 to the exit item at index 4.
    send(machine, packet(machine, 0, 16, 0));
    send(machine, click(machine, left));  // the exit item
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    send(machine, click(machine, right));
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
}

TEST(Menus, MiddleButtonChoosesToo) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    send(machine, click(machine, middle));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{key('1')});
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
}

TEST(Menus, SubmenuReplacesTheOpenMenu) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    // Two steps down, to "Sub..." at index 2.
    send(machine, packet(machine, 0, 8, 0));
    send(machine, click(machine, left));
    const MenuBox sub = subBox(machine);
    ASSERT_EQ(sub.items, 2);
    // Sub has 2 items and 2 frame rows, so its top is 12 - 2 = 10. Main covered rows 9 to 15;
    // comparing the whole screen also proves that nothing of it is left around the smaller box.
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, sub, 12 - 4 / 2, 40 - sub.width / 2, 0, reverseBar));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    send(machine, click(machine, left));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{key('a')});
    // Two boxes have been drawn by now, yet the cells that come back must be those from before the
    // first one, not a copy of Main.
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
}

TEST(Menus, ItemButtonEntrySwitchesTheButtonThatOpenedTheMenu) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    send(machine, packet(machine, 0, 12, 0));
    send(machine, click(machine, left));  // Mode: the right button becomes Other
    // The right button now types 'o' and opens nothing, so the left click after it is an ordinary
    // Enter and not a choice in a menu.
    send(machine, click(machine, right));
    send(machine, click(machine, left));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), (Keys{key('o'), keyEnter}));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
}

struct BarCase {
    const char* name;
    const char* settings;
    // Index of the item under the bar when the menu opens, counted from 0.
    int barItem;
    std::uint8_t attribute;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of BarCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BarCase& row, std::ostream* out) { *out << row.name; }

class Bar : public testing::TestWithParam<BarCase> {};

TEST_P(Bar, StartsWhereTheSettingsSay) {
    const BarCase& row = GetParam();
    // The row's settings come after the fixed position, so the box stays at mainTop and mainLeft
    // and only the bar differs between cases.
    Machine machine = startWithMenus(menus(std::string("fixedmenu (yes) menucenter (40, 12) ") + row.settings));
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, mainBox(machine), mainTop, mainLeft, row.barItem, row.attribute));
}

const BarCase barCases[] = {
    {"ReverseVideo", "reversevideo (yes)", 0, reverseBar},
    {"BrightWithoutReverseVideo", "reversevideo (no)", 0, brightBar},
    {"NoviceStartsOnTheExitItem", "novicemode (yes)", 4, reverseBar},
};

// The name becomes part of the test's name, so each must be unique in its table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Driver, Bar, testing::ValuesIn(barCases),
                         [](const testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// Where the box goes on screens of every shape; always wholly on the screen.
struct PlacementCase {
    const char* name;
    PcConfig config;
    // Empty means that the box follows the cursor: it opens on the row below, centred on the
    // cursor's column.
    const char* settings;
    // Expected top left corner of the 7 by 15 box, counted from 0. With the cursor at column 40
    // and row 22, rows 23 to 29 would run off a 25-row screen, so the box goes above: 22 - 7 = 15.
    // Sideways it is pushed back in: column 79 gives 79 - 7 = 72, but the last column where 15 fit
    // is 80 - 15 = 65.
    int top, left;
};

void PrintTo(const PlacementCase& row, std::ostream* out) { *out << row.name; }

PcConfig cursorAt(int column, int row) {
    PcConfig config;
    config.cursorColumn = static_cast<std::uint8_t>(column);
    config.cursorRow = static_cast<std::uint8_t>(row);
    return config;
}

// The cursor column is fixed at 10, which is why the cases that follow the cursor expect the left
// edge at 10 - 7 = 3.
PcConfig screen(std::uint8_t mode, std::uint16_t columns, std::uint8_t rows, int cursorRow) {
    PcConfig config = cursorAt(10, cursorRow);
    config.videoMode = mode;
    config.columns = columns;
    config.rows = rows;
    return config;
}

// Row 20 is chosen so that the answer shows which height was assumed: with 25 rows there is no
// room below, and the box must go to 20 - 7 = 13. Had the driver taken a larger height, it would
// open at row 21.
PcConfig cgaBios() {
    PcConfig config = cursorAt(10, 20);
    config.biosKnowsRows = false;
    return config;
}

// Page number and start offset are set together, since they describe the same page. The cursor is
// in the middle, so the expected place, 13 and 33, needs no pushing back at any edge.
PcConfig secondPage() {
    PcConfig config;
    config.activePage = 1;
    config.pageStart = 0x1000;
    config.cursorColumn = 40;
    config.cursorRow = 12;
    return config;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, BoxWhollyOnTheScreen) {
    const PlacementCase& row = GetParam();
    Machine machine = startWithMenus(menus(row.settings), row.config);
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(row.config, mainBox(machine), row.top, row.left, 0, reverseBar));
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(row.config));
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

const PlacementCase placementCases[] = {
    {"BelowTheCursor", cursorAt(10, 3), "", 4, 3},
    {"TopLeftCursor", cursorAt(0, 0), "", 1, 0},
    {"AboveWhenNoRoomBelow", cursorAt(40, 22), "", 15, 33},
    {"RightEdge", cursorAt(79, 5), "", 6, 65},
    {"BottomRow", cursorAt(79, 24), "", 17, 65},
    {"FixedCentre", cursorAt(0, 0), "fixedmenu (yes) menucenter (40, 12)", 9, 33},
    {"FixedTopLeftCorner", cursorAt(0, 0), "fixedmenu (yes) menucenter (0, 0)", 0, 0},
    {"FixedBottomRightCorner", cursorAt(0, 0), "fixedmenu (yes) menucenter (80, 25)", 18, 65},
    {"FortyColumns", screen(1, 40, 25, 0), "fixedmenu (yes) menucenter (40, 12)", 9, 25},
    {"FiftyRows", screen(3, 80, 50, 45), "", 38, 3},
    {"FiftyRowsBelow", screen(3, 80, 50, 30), "", 31, 3},
    {"CgaBiosWithoutRowCount", cgaBios(), "", 13, 3},
    {"Monochrome", screen(7, 80, 25, 3), "", 4, 3},
    {"SecondPage", secondPage(), "", 13, 33},
};

INSTANTIATE_TEST_SUITE_P(Driver, Placement, testing::ValuesIn(placementCases),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             return std::string(info.param.name);
                         });

// Where no menu can be shown, nothing on either text buffer changes; a beep
// says so when the menus ask for beeps; keys still work.
struct RefusedCase {
    const char* name;
    PcConfig config;
    const char* settings;
    // Beeps expected from the whole run: one for each refused menu if enablebeep is on, otherwise
    // none.
    std::size_t beeps;
};

void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

class MenuRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(MenuRefused, ScreenUntouchedKeysStillWork) {
    const RefusedCase& row = GetParam();
    // Adds a menu whose title alone has 44 characters, too wide for a 40-column screen, and puts
    // it on the middle button.
    Machine machine = startWithMenus(menus(row.settings) + R"(
Wide: menu (title ("A title far wider than forty columns of text") item ("x"))
WideButton: button (menu (Wide))
mouse (left (Enter) right (Pop) middle (WideButton))
)",
                                     row.config);
    // The copies are taken after the driver is loaded, so whatever loading left on the screen
    // counts as the starting state. Both buffers are compared, because a box drawn into the one
    // not in use would otherwise go unseen.
    const Bytes colour = pcsim::peekBytes(*machine.pc, pcsim::linear(pcsim::colourText, 0), 0x8000);
    const Bytes mono = pcsim::peekBytes(*machine.pc, pcsim::linear(pcsim::monoText, 0), 0x8000);
    send(machine, click(machine, middle));
    // In mode 1 the 15-column Main does fit and would open, so the right button is left out there.
    // That is also why WiderThanTheScreen expects one beep and GraphicsModeWithBeep two.
    if (row.config.videoMode != 1) send(machine, click(machine, right));
    // Doubles as a check that no menu is open unseen: if one were, this click would choose an item
    // and Enter would not arrive.
    send(machine, click(machine, left));
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(pcsim::colourText, 0), 0x8000), colour);
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(pcsim::monoText, 0), 0x8000), mono);
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{keyEnter});
    EXPECT_EQ(machine.pc->beeps, row.beeps);
    // Lets five timer ticks pass so that a beep can come to its end before the speaker is looked
    // at.
    pcsim::idle(*machine.pc, 5 * machine.pc->config.ticksInstructions);
    // On a PC the low two bits of the speaker port are the timer gate and the speaker data; with
    // both clear it is silent.
    EXPECT_EQ(machine.pc->speaker & 0x03, 0) << "the speaker stays on";
}

const RefusedCase refusedCases[] = {
    {"GraphicsMode", screen(4, 40, 25, 0), "", 0},
    {"GraphicsModeWithBeep", screen(6, 80, 25, 0), "enablebeep (yes)", 2},
    {"WiderThanTheScreen", screen(1, 40, 25, 0), "enablebeep (yes)", 1},
};

INSTANTIATE_TEST_SUITE_P(Driver, MenuRefused, testing::ValuesIn(refusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(Menus, TypedKeyClosesTheMenuWhenAsked) {
    Machine machine = startWithMenus(menus("fixedmenu (yes) menucenter (40, 12) enablekbdint (yes)"));
    send(machine, click(machine, right));
    pcsim::typeKey(*machine.pc, keyEsc);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    // The key does two things here: it closes the menu and is passed on, not swallowed.
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{keyEsc}) << "the key still reaches the program";
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

TEST(Menus, TypedKeyLeavesTheMenuOpenOtherwise) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    pcsim::typeKey(*machine.pc, keyEsc);
    // Without enablekbdint the key goes to the program just the same, but box and bar stay as they
    // were.
    EXPECT_EQ(pcsim::screenCells(*machine.pc),
              screenWithBox(machine.pc->config, mainBox(machine), mainTop, mainLeft, 0, reverseBar));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{keyEsc});
}

// A menu program run while a menu is open: the old box goes, the new
// image's mouse entries take over.
TEST(Menus, NewMenusWhileOneIsOpen) {
    Machine machine = startWithMenus(fixedMenus);
    send(machine, click(machine, right));
    // The new image gives only the left button a definition, which lets the clicks below tell the
    // two images apart.
    const pcsim::ProgramRun load = loadProgram(machine, compileMenu("X: button (keys ('x')) mouse (left (X))"));
    EXPECT_EQ(load.console.find("Unable"), std::string::npos) << load.console;
    // A packet with no movement and no button: it gives the driver an occasion to act on the new
    // image without choosing or typing anything. The screen is compared only after it.
    send(machine, packet(machine, 0, 0, 0));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    send(machine, click(machine, left));
    // The right button has no entry in the new image. If the old one were still in force, this
    // click would open Main; as it is, 'x' remains the only key.
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{key('x')});
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

// The largest box menucomp writes: 23 items and the frame, 80 columns.
std::string largestMenu() {
    std::string source =
        "sensitivity (4, 4) hysteresis (0, 0) fixedmenu (yes) menucenter (40, 12)\n"
        "Pop: button (menu (Big))\nBig: menu (title (\"" +
        std::string(76, 'T') + "\")\n";
    // 22 items and the exit item make 23, and two frame rows bring the box to 25. The keys run
    // from 'a' to 'v'. The cast is needed because 'a' + i is an int, which cannot be appended to a
    // string.
    for (int i = 0; i < 22; ++i)
        source += "item (\"Item " + std::to_string(i) + "\", keys ('" + static_cast<char>('a' + i) + "'))\n";
    return source + ")\nmouse (right (Pop))\n";
}

// What a packet costs: counted in instructions on the simulated PC (timer
// off), for the README. A 1200-baud byte takes about 2200 instructions of a
// 4.77 MHz 8088; drawing the largest box must take less than four packets.
TEST(Performance, InstructionsPerPacket) {
    Machine moves = startWithMenus(fixedMenus);
    // Puts the next timer tick out of reach, so that no tick handler is counted along with the
    // packets.
    moves.pc->nextTick = UINT64_MAX;
    // Each figure is the difference between two readings of a running count, so loading and the
    // earlier steps stay out of it.
    std::uint64_t before = moves.pc->busyInstructions;
    send(moves, packet(moves, 0, 0, 0));
    const std::uint64_t idlePacket = moves.pc->busyInstructions - before;
    before = moves.pc->busyInstructions;
    send(moves, click(moves, left));
    const std::uint64_t keyClick = moves.pc->busyInstructions - before;

    Machine big = startWithMenus(largestMenu());
    big.pc->nextTick = UINT64_MAX;
    before = big.pc->busyInstructions;
    send(big, packet(big, 0, 0, right));
    const std::uint64_t drawing = big.pc->busyInstructions - before;
    before = big.pc->busyInstructions;
    // The right button is still down, as in the packet before, so this is movement and not a
    // second press.
    send(big, packet(big, 0, 4, right));
    const std::uint64_t barMove = big.pc->busyInstructions - before;
    before = big.pc->busyInstructions;
    // The button must come up before it can be pressed again, so closing takes two packets and is
    // measured as such.
    send(big, packet(big, 0, 0, 0));
    send(big, packet(big, 0, 0, right));
    const std::uint64_t closing = big.pc->busyInstructions - before;

    std::cout << "instructions: packet with nothing to do " << idlePacket << ", click typing a key (press and release) "
              << keyClick << ", packet opening an 80x25 box " << drawing << ", moving the bar " << barMove
              << ", closing it (two packets) " << closing << "\n";
    testing::Test::RecordProperty("instructionsIdlePacket", static_cast<int>(idlePacket));
    testing::Test::RecordProperty("instructionsDrawingLargestBox", static_cast<int>(drawing));
    EXPECT_LT(idlePacket, 1000u);
    // A click is a press and a release, so this is the same limit of 1000 instructions for each
    // packet.
    EXPECT_LT(keyClick, 2000u);
    // Four packets of three bytes at 2200 instructions a byte: 26400.
    EXPECT_LT(drawing, 4u * 3u * 2200u);
    EXPECT_LT(closing, 4u * 3u * 2200u);
}

// Bytes arriving while the largest box is drawn are not lost: the bar moves
// by every packet sent right behind the one that opened the menu.
TEST(Performance, NoByteLostWhileDrawing) {
    Machine machine = startWithMenus(largestMenu());
    // Set only after startWithMenus, so the driver was loaded at the usual pace and just the
    // packets below come fast.
    machine.pc->config.byteInstructions = 300;  // a mouse far faster than 1200 baud
    Bytes bytes = packet(machine, 0, 0, right);
    for (int i = 0; i < 5; ++i) {
        // The right button stays down in each packet; a packet without it would be a release.
        const Bytes move = packet(machine, 0, 4, right);
        bytes.insert(bytes.end(), move.begin(), move.end());
    }
    // Sent as one run, so the later packets do not wait until the menu has been drawn.
    send(machine, bytes);
    const Bytes image = imageOf(machine.program);
    const MenuBox box = menuBox(image, word(image, word(image, 52) + 2));
    ASSERT_EQ(box.items, 23);
    ASSERT_EQ(box.width, 80);
    // The box fills the screen: 12 - 25 / 2 and 40 - 80 / 2 are both 0. Five packets of 4 counts
    // are five steps, so the bar must be on item 5; one lost packet would leave it higher up.
    EXPECT_EQ(pcsim::screenCells(*machine.pc), screenWithBox(machine.pc->config, box, 0, 0, 5, reverseBar));
}

}  // namespace
