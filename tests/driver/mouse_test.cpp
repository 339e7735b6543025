// What VARNEL makes of mouse packets outside the menus: keys from movement
// and buttons, switches, both protocols, resynchronisation, and a program
// that reads its keys slowly.
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace {

using namespace rig;
using pcsim::MouseKind;
using pcsim::PcConfig;

using Keys = std::vector<std::uint16_t>;
using Move = std::pair<int, int>;

const std::string arrows =
    "Arrows: cursor (left ([left]) right ([right]) up ([up]) down ([down]))\n"
    "Enter: button (keys ([enter]))\n"
    "mouse (left (Enter) cursor (Arrows))\n";

struct MovementCase {
    const char* name;
    const char* settings;     // sensitivity and hysteresis statements
    std::vector<Move> moves;  // one packet each
    Keys keys;                // what the program receives
};

void PrintTo(const MovementCase& row, std::ostream* out) { *out << row.name; }

class Movement : public testing::TestWithParam<MovementCase> {};

TEST_P(Movement, SendsTheCursorKeys) {
    const MovementCase& row = GetParam();
    Machine machine = startWithMenus(std::string(row.settings) + "\n" + arrows);
    for (const Move& move : row.moves) send(machine, packet(machine, move.first, move.second, 0));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), row.keys);
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

const MovementCase movementCases[] = {
    {"OneSendingPerSensitivityCounts", "sensitivity (4, 4) hysteresis (0, 0)", {{9, 0}}, {keyRight, keyRight}},
    {"LeftOverCountsCarryOver",
     "sensitivity (4, 4) hysteresis (0, 0)",
     {{9, 0}, {3, 0}},
     {keyRight, keyRight, keyRight}},
    {"UpIsNegative", "sensitivity (4, 4) hysteresis (0, 0)", {{0, -8}}, {keyUp, keyUp}},
    {"TurnForgetsLeftOver", "sensitivity (4, 4) hysteresis (0, 0)", {{0, 7}, {0, -5}}, {keyDown, keyUp}},
    {"BothAxesInOnePacket", "sensitivity (4, 2) hysteresis (0, 0)", {{-4, 4}}, {keyLeft, keyDown, keyDown}},
    {"NegativeSensitivityReversesHorizontal", "sensitivity (-4, 4) hysteresis (0, 0)", {{8, 0}}, {keyLeft, keyLeft}},
    {"NegativeSensitivityReversesVertical", "sensitivity (4, -4) hysteresis (0, 0)", {{0, 8}}, {keyUp, keyUp}},
    {"HysteresisAfterEachTurn",
     "sensitivity (4, 4) hysteresis (3, 3)",
     {{10, 0}, {-5, 0}, {-2, 0}, {-4, 0}},
     {keyRight, keyLeft, keyLeft}},
    {"ShakingHandTypesNothing", "sensitivity (4, 4) hysteresis (3, 3)", {{3, 0}, {-3, 0}, {3, 0}, {-2, 0}}, {}},
    {"ZeroSensitivitySwitchesAnAxisOff", "sensitivity (0, 4) hysteresis (0, 0)", {{100, 0}, {0, 4}}, {keyDown}},
    {"DefaultSettings", "", {{25, 0}}, {keyRight, keyRight}},
};

INSTANTIATE_TEST_SUITE_P(Driver, Movement, testing::ValuesIn(movementCases),
                         [](const testing::TestParamInfo<MovementCase>& info) { return std::string(info.param.name); });

// A program that does not read: the BIOS buffer (15 keys) and the driver's
// queue fill up to its movement limit, and the rest of the movement is
// dropped rather than typed long after the hand stopped.
TEST(Movement, WaitsForASlowProgramWithoutRunningOn) {
    Machine machine = startWithMenus("sensitivity (1, 1) hysteresis (0, 0)\n" + arrows);
    send(machine, packet(machine, 100, 0, 0));
    send(machine, packet(machine, 100, 0, 0));
    Keys received;
    for (int round = 0; round < 10; ++round) {
        const Keys taken = pcsim::takeBiosKeys(*machine.pc);
        received.insert(received.end(), taken.begin(), taken.end());
        pcsim::idle(*machine.pc, 2 * machine.pc->config.ticksInstructions);
    }
    EXPECT_EQ(received, Keys(15 + 16, keyRight));
}

const std::string buttons = R"(
sensitivity (4, 4) hysteresis (0, 0)
Arrows: cursor (left ([left]) right ([right]) up ([up]) down ([down]))
Other:  cursor (left ('l') right ('r') up ('u') down ('d'))
Enter:  button (keys ([enter]))
Escape: button (keys ([esc]))
Swap:   button (keys ('s') cursor (Other))
Mid:    button (keys ('m') button (Escape))
Empty:  button ()
mouse (left (Enter) middle (Mid) right (Swap) cursor (Arrows))
)";

TEST(Buttons, PressRunsTheDefinitionReleaseDoesNothing) {
    Machine machine = startWithMenus(buttons);
    send(machine, packet(machine, 0, 0, 1));
    send(machine, packet(machine, 0, 0, 1));  // still held
    send(machine, packet(machine, 0, 0, 0));  // released
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{keyEnter});
}

TEST(Buttons, CursorEntrySwitchesWhatMovementSends) {
    Machine machine = startWithMenus(buttons);
    send(machine, packet(machine, 4, 0, 0));
    send(machine, click(machine, 4));
    send(machine, packet(machine, 4, 0, 0));
    send(machine, packet(machine, 0, -4, 0));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), (Keys{keyRight, key('s'), key('r'), key('u')}));
}

TEST(Buttons, ButtonEntrySwitchesThatButtonFromNowOn) {
    Machine machine = startWithMenus(buttons);
    send(machine, click(machine, 2));  // Mid: types m, the middle button becomes Escape
    send(machine, click(machine, 2));
    send(machine, click(machine, 2));
    send(machine, click(machine, 1));  // left is still Enter
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), (Keys{key('m'), keyEsc, keyEsc, keyEnter}));
}

TEST(Buttons, UnassignedAndEmptyButtonsDoNothing) {
    Machine machine = startWithMenus("Empty: button () mouse (right (Empty))");
    send(machine, click(machine, 1));
    send(machine, click(machine, 2));
    send(machine, click(machine, 4));
    send(machine, packet(machine, 50, 50, 0));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

// Both protocols, the same hand: three buttons and movement.
class Protocols : public testing::TestWithParam<MouseKind> {};

TEST_P(Protocols, ReadTheSameHand) {
    PcConfig config;
    config.mouse = GetParam();
    Machine machine = startWithMenus(buttons, config);
    send(machine, packet(machine, -8, 0, 0));
    send(machine, click(machine, 1));
    send(machine, click(machine, 2));
    send(machine, packet(machine, 0, 4, 0));
    send(machine, click(machine, 5));  // left and right together: left first
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), (Keys{keyLeft, keyLeft, keyEnter, key('m'), keyDown, keyEnter, key('s')}));
}

INSTANTIATE_TEST_SUITE_P(Driver, Protocols, testing::Values(MouseKind::threeByte, MouseKind::fiveByte),
                         [](const testing::TestParamInfo<MouseKind>& info) {
                             return std::string(info.param == MouseKind::threeByte ? "ThreeByte" : "FiveByte");
                         });

// Bytes that belong to no packet, a packet cut short, a mouse plugged in
// mid-stream: the next whole packet is read as it was sent.
struct ResyncCase {
    const char* name;
    MouseKind mouse;
    Bytes noise;  // sent before a click of the left button
};

void PrintTo(const ResyncCase& row, std::ostream* out) { *out << row.name; }

class Resynchronisation : public testing::TestWithParam<ResyncCase> {};

TEST_P(Resynchronisation, FindsTheNextPacket) {
    const ResyncCase& row = GetParam();
    PcConfig config;
    config.mouse = row.mouse;
    Machine machine = startWithMenus(buttons, config);
    send(machine, row.noise);
    send(machine, click(machine, 1));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{keyEnter});
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

const ResyncCase resyncCases[] = {
    {"ThreeByteDataBytesAlone", MouseKind::threeByte, {0x05, 0x3F, 0x12, 0x00}},
    {"ThreeBytePacketCutShort", MouseKind::threeByte, {0x70, 0x01}},  // both buttons, torn
    {"ThreeByteFourthBytesAlone", MouseKind::threeByte, {0x20, 0x00, 0x20}},
    {"FiveByteNoise", MouseKind::fiveByte, {0x12, 0x44, 0x7F, 0x00}},
    {"FiveBytePacketOnItsOwn", MouseKind::fiveByte, {0x87, 0x00, 0x00, 0x00, 0x00}},
};

INSTANTIATE_TEST_SUITE_P(Driver, Resynchronisation, testing::ValuesIn(resyncCases),
                         [](const testing::TestParamInfo<ResyncCase>& info) { return std::string(info.param.name); });

// A mouse that talks far faster than 1200 baud overruns the UART again and
// again; the driver drops what it lost and is itself again afterwards.
TEST(Resynchronisation, OverrunsNeverWedgeIt) {
    Machine machine = startWithMenus(buttons);
    machine.pc->config.byteInstructions = 15;
    Bytes flood;
    for (int i = 0; i < 200; ++i) {
        const Bytes bytes = pcsim::threeBytePacket(i % 7 - 3, i % 5 - 2, 0);
        flood.insert(flood.end(), bytes.begin(), bytes.end());
    }
    send(machine, flood);
    pcsim::takeBiosKeys(*machine.pc);
    pcsim::idle(*machine.pc, 3 * machine.pc->config.ticksInstructions);
    pcsim::takeBiosKeys(*machine.pc);
    machine.pc->config.byteInstructions = 2200;
    send(machine, click(machine, 1));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), Keys{keyEnter});
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

// Keys are never lost or reordered while the program reads slowly: three
// presses of a 15-key button (45 keys) against a 15-key BIOS buffer.
class SlowReader : public testing::TestWithParam<bool> {};

TEST_P(SlowReader, GetsEveryKeyInOrder) {
    PcConfig config;
    config.keyboardRingWords = GetParam();
    Machine machine = startWithMenus("Letters: button (keys ('abcdefghijklmno')) mouse (left (Letters))", config);
    for (int i = 0; i < 3; ++i) send(machine, click(machine, 1));
    Keys received;
    for (int round = 0; round < 20; ++round) {
        const Keys taken = pcsim::takeBiosKeys(*machine.pc, 4);
        received.insert(received.end(), taken.begin(), taken.end());
        pcsim::idle(*machine.pc, machine.pc->config.ticksInstructions + 10);
    }
    Keys expected;
    for (int i = 0; i < 3; ++i)
        for (char c : std::string("abcdefghijklmno")) expected.push_back(key(c));
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(Driver, SlowReader, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "RingFromBiosWords" : "OriginalRing");
});

// Line settings: a mouse read with the wrong data bits is garbage, so the
// UART must be set for what was detected.
TEST(LineSettings, WrongDataBitsReadNothing) {
    PcConfig config;
    config.mouse = MouseKind::fiveByte;
    Machine machine = startWithMenus(buttons, config, "/7");
    send(machine, click(machine, 1));
    send(machine, packet(machine, 40, 40, 0));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

}  // namespace
