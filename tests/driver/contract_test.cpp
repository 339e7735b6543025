// Four points of VARNEL's contract where the program under the menus and the
// mouse's timing meet: a packet cut short before a pause, a program that
// changes the screen while a menu is open, an item with keys and a menu
// entry, and the bar's hysteresis at each opening.
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace rig;
using pcsim::MouseKind;
using pcsim::PcConfig;

using Keys = std::vector<std::uint16_t>;

constexpr std::uint8_t reverseBar = 0x70;
constexpr unsigned left = 1, right = 4;

// Lets the PC run for some clock ticks, the program taking no keys.
void pause(Machine& machine, int ticks) {
    pcsim::idle(*machine.pc, static_cast<std::uint64_t>(ticks) * machine.pc->config.ticksInstructions);
    pcsim::settle(*machine.pc);
}

const std::string arrows =
    "sensitivity (1, 1) hysteresis (0, 0)\n"
    "Arrows: cursor (left ([left]) right ([right]) up ([up]) down ([down]))\n"
    "Enter: button (keys ([enter]))\n"
    "Mid: button (keys ('m'))\n"
    "mouse (left (Enter) middle (Mid) cursor (Arrows))\n";

// A packet cut short, then a pause longer than two clock ticks, then whole
// packets: the cut one is dropped instead of taking the next packet's
// first bytes (in the 5-byte protocol `87 00 87 00 00` reads as 121 counts
// down, since a data byte can look like a first byte).
struct CutCase {
    const char* name;
    MouseKind mouse;
    Bytes cut;    // sent before the pause
    Bytes after;  // whole packets, after it
    Keys keys;
};

void PrintTo(const CutCase& row, std::ostream* out) { *out << row.name; }

class CutPacket : public testing::TestWithParam<CutCase> {};

TEST_P(CutPacket, IsDroppedAtThePause) {
    const CutCase& row = GetParam();
    PcConfig config;
    config.mouse = row.mouse;
    Machine machine = startWithMenus(arrows, config);
    send(machine, row.cut);
    pause(machine, 3);
    send(machine, row.after);
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), row.keys);
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

Bytes twice(const Bytes& packet) {
    Bytes bytes = packet;
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
}

const CutCase cutCases[] = {
    {"FiveByteFirstTwoBytes", MouseKind::fiveByte, {0x87, 0x00}, twice(pcsim::fiveBytePacket(0, 0, 0)), {}},
    {"FiveByteFourBytes", MouseKind::fiveByte, {0x87, 0x00, 0x00, 0x00}, pcsim::fiveBytePacket(0, 0, 0), {}},
    {"FiveByteThenAMove", MouseKind::fiveByte, {0x87, 0x05}, pcsim::fiveBytePacket(1, 0, 0), {keyRight}},
    // A 3-byte mouse sends a middle button's 4th byte right behind its
    // packet; one after a pause belongs to no packet.
    {"ThreeByteFourthByteAfterAPause", MouseKind::threeByte, pcsim::threeBytePacket(0, 0, 0), {0x20}, {}},
    {"ThreeByteFirstByte", MouseKind::threeByte, {0x60}, pcsim::threeBytePacket(0, 1, 0), {keyDown}},
};

INSTANTIATE_TEST_SUITE_P(Driver, CutPacket, testing::ValuesIn(cutCases),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

const std::string menuSource = R"(sensitivity (4, 4) hysteresis (0, 0) fixedmenu (yes) menucenter (40, 12)
Pop:   button (menu (Main))
Main: menu (title ("Main")
            item ("One", keys ('1'))
            item ("Sub...", keys ('s' 't'), menu (Sub)))
Sub: menu (title ("Sub") item ("Alpha", keys ('a')))
mouse (right (Pop))
)";

// The menu the right button opens (item -1), or the menu of one of its items.
MenuBox blockAt(const Machine& machine, int item) {
    const Bytes image = imageOf(machine.program);
    const std::uint16_t main = word(image, word(image, 52) + 2);
    if (item < 0) return menuBox(image, main);
    return menuBox(image, word(image, word(image, main + 4) + 8 * item + 2));
}

// The screen with a box centred on (40, 12), as fixedmenu places it.
std::vector<std::uint16_t> withBox(const Machine& machine, const MenuBox& box, int barItem) {
    return screenWithBox(machine.pc->config, box, 12 - (box.items + 2) / 2, 40 - box.width / 2, barItem, reverseBar);
}

// The program switches to another video mode, page or row count while a
// menu is open: neither the bar nor the closing writes into the new
// picture; the saved cells are dropped.
struct ScreenChange {
    const char* name;
    std::uint32_t biosOffset;  // in 0040h
    Bytes value;
};

void PrintTo(const ScreenChange& row, std::ostream* out) { *out << row.name; }

class ScreenChanged : public testing::TestWithParam<ScreenChange> {};

TEST_P(ScreenChanged, TheMenuIsDroppedNotPutBack) {
    const ScreenChange& row = GetParam();
    const Bytes picture(0x8000, 0x55);  // the program's new picture
    const auto changeScreen = [&](Machine& machine) {
        send(machine, click(machine, right));
        ASSERT_EQ(pcsim::screenCells(*machine.pc), withBox(machine, blockAt(machine, -1), 0));
        pcsim::pokeBytes(*machine.pc, pcsim::linear(0x40, static_cast<std::uint16_t>(row.biosOffset)), row.value);
        pcsim::pokeBytes(*machine.pc, pcsim::linear(0xB800, 0), picture);
    };
    // Closed by a typed key (enablekbdint): nothing is put back.
    Machine typed = startWithMenus("enablekbdint (yes)\n" + menuSource);
    changeScreen(typed);
    pcsim::typeKey(*typed.pc, keyEsc);
    EXPECT_EQ(pcsim::peekBytes(*typed.pc, pcsim::linear(0xB800, 0), 0x8000), picture);
    // Met by the mouse: the menu is gone, so the bar does not move and the
    // left button chooses nothing.
    Machine moved = startWithMenus(menuSource);
    changeScreen(moved);
    send(moved, packet(moved, 0, 8, 0));
    send(moved, click(moved, left));
    EXPECT_EQ(pcsim::peekBytes(*moved.pc, pcsim::linear(0xB800, 0), 0x8000), picture);
    EXPECT_TRUE(pcsim::biosKeys(*moved.pc).empty());
    EXPECT_TRUE(typed.pc->faults.empty() && moved.pc->faults.empty());
}

const ScreenChange screenChanges[] = {
    {"ModeFourGraphics", 0x49, {4}},
    {"AnotherPage", 0x4E, {0x00, 0x10}},
    {"FortyThreeRows", 0x84, {42}},
};

INSTANTIATE_TEST_SUITE_P(Driver, ScreenChanged, testing::ValuesIn(screenChanges),
                         [](const testing::TestParamInfo<ScreenChange>& info) { return std::string(info.param.name); });

// An item with keys and a menu entry: the menu closes, the keys go to the
// program, and the next menu opens only once the program has taken them
// (the BIOS buffer empty at two clock ticks in a row), so that the
// program answers its keys on its own screen.
TEST(ItemWithKeysAndMenu, NextMenuOpensOnceTheProgramTookTheKeys) {
    Machine machine = startWithMenus(menuSource);
    send(machine, click(machine, right));
    send(machine, packet(machine, 0, 4, 0));  // the bar onto "Sub..."
    send(machine, click(machine, left));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    pause(machine, 4);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config)) << "the keys wait";
    EXPECT_EQ(pcsim::takeBiosKeys(*machine.pc), (Keys{key('s'), key('t')}));
    pause(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config)) << "one quiet tick";
    pause(machine, 2);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withBox(machine, blockAt(machine, 1), 0));
    send(machine, click(machine, left));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{key('a')});
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

// Movement while the next menu waits types nothing; a press gives the menu up.
TEST(ItemWithKeysAndMenu, APressWhileItWaitsGivesItUp) {
    Machine machine = startWithMenus(menuSource);
    send(machine, click(machine, right));
    send(machine, packet(machine, 0, 4, 0));
    send(machine, click(machine, left));
    send(machine, packet(machine, 40, 40, 0));
    send(machine, click(machine, right));
    EXPECT_EQ(pcsim::takeBiosKeys(*machine.pc), (Keys{key('s'), key('t')}));
    pause(machine, 4);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
    send(machine, click(machine, right));  // the menus work as before
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withBox(machine, blockAt(machine, -1), 0));
}

// The bar's hysteresis and its left-over counts start afresh at each
// opening: what the hand did in the last menu does not move the bar in
// the next one.
TEST(BarHysteresis, StartsAfreshAtEachOpening) {
    Machine machine = startWithMenus(
        "sensitivity (4, 4) hysteresis (0, 6) fixedmenu (yes) menucenter (40, 12)\n"
        "Pop: button (menu (Main))\n"
        "Main: menu (title (\"Main\") item (\"One\", keys ('1')) item (\"Two\", keys ('2')))\n"
        "mouse (right (Pop))\n");
    const auto bar = [&](int item) { return withBox(machine, blockAt(machine, -1), item); };
    send(machine, click(machine, right));
    send(machine, packet(machine, 0, 9, 0));  // 6 ignored, 3 left over: short of a step
    EXPECT_EQ(pcsim::screenCells(*machine.pc), bar(0));
    send(machine, click(machine, right));
    send(machine, click(machine, right));
    send(machine, packet(machine, 0, 7, 0));  // afresh: 6 ignored again, 1 left over
    EXPECT_EQ(pcsim::screenCells(*machine.pc), bar(0));
    send(machine, packet(machine, 0, 3, 0));  // 4 counts: one step
    EXPECT_EQ(pcsim::screenCells(*machine.pc), bar(1));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
}

}  // namespace
