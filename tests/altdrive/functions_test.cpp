// The interrupt 33h functions as a program sees them: reset, position and
// virtual coordinates per video mode, ratios, double speed, limits, button
// data, motion counters, state save and restore, page, version.
#include "tests/altdrive/altdrive_rig.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace altrig;
using pcsim::MouseKind;
using pcsim::PcConfig;

using Move = std::pair<int, int>;
constexpr std::uint16_t noDoubling = 0xFFFF;  // threshold that movement never reaches

PcConfig mode(std::uint8_t videoMode, std::uint16_t columns = 80, std::uint8_t rows = 25) {
    PcConfig config;
    config.videoMode = videoMode;
    config.columns = columns;
    config.rows = rows;
    return config;
}

struct CoordinateCase {
    const char* name;
    PcConfig config;
    Status centre;  // after reset
    Status corner;  // after moving far right and down
};

class VirtualCoordinates : public testing::TestWithParam<CoordinateCase> {};

TEST_P(VirtualCoordinates, CentreAndFarCornerOfTheMode) {
    const CoordinateCase& row = GetParam();
    Machine machine = start(row.config);
    mouse(machine, 0);
    EXPECT_EQ(status(machine), row.centre);
    move(machine, 2000, 2000);
    EXPECT_EQ(status(machine), row.corner);
    move(machine, -2000, -2000);
    EXPECT_EQ(status(machine), (Status{0, 0, 0}));
}

const CoordinateCase coordinateCases[] = {
    {"Text80x25", mode(3), {0, 320, 96}, {0, 632, 192}},
    {"Text40x25CellsAre16Wide", mode(1, 40), {0, 320, 96}, {0, 624, 192}},
    {"Text80x43", mode(3, 80, 43), {0, 320, 168}, {0, 632, 336}},
    {"Monochrome", mode(7), {0, 320, 96}, {0, 632, 192}},
    {"Cga320EvenColumns", mode(4, 40), {0, 320, 100}, {0, 638, 199}},
    {"Cga640", mode(6), {0, 320, 100}, {0, 639, 199}},
    {"Ega320x200", mode(0x0D, 40), {0, 320, 100}, {0, 638, 199}},
    {"Ega640x350", mode(0x10), {0, 320, 175}, {0, 639, 349}},
    {"Vga640x480", mode(0x12), {0, 320, 240}, {0, 639, 479}},
    {"Vga256Colours", mode(0x13, 40), {0, 320, 100}, {0, 638, 199}},
};

INSTANTIATE_TEST_SUITE_P(Altdrive, VirtualCoordinates, testing::ValuesIn(coordinateCases),
                         [](const testing::TestParamInfo<CoordinateCase>& info) {
                             return std::string(info.param.name);
                         });

struct RatioCase {
    const char* name;
    int ratioX, ratioY;       // both 0: not set (8 and 16)
    std::uint16_t threshold;  // mickeys per second
    std::vector<Move> moves;  // one packet each
    int x, y;                 // from the centre (320, 100) of mode 6
};

class Ratio : public testing::TestWithParam<RatioCase> {};

TEST_P(Ratio, TurnsMickeysIntoPixels) {
    const RatioCase& row = GetParam();
    Machine machine = start(mode(6));
    mouse(machine, 0);
    if (row.ratioX || row.ratioY)
        mouse(machine, 0x0F, 0, static_cast<std::uint16_t>(row.ratioX), static_cast<std::uint16_t>(row.ratioY));
    mouse(machine, 0x13, 0, 0, row.threshold);
    for (const Move& step : row.moves) send(machine, packet(machine, step.first, step.second, 0));
    EXPECT_EQ(status(machine), (Status{0, 320 + row.x, 100 + row.y}));
}

const RatioCase ratioCases[] = {
    {"DefaultsEightAndSixteen", 0, 0, noDoubling, {{16, 16}}, 16, 8},
    {"LeftAndUp", 0, 0, noDoubling, {{-10, -20}}, -10, -10},
    {"FractionsCarryOver", 16, 16, noDoubling, {{1, 1}, {1, 1}, {1, 1}}, 1, 1},
    {"FractionsCarryOverBothWays", 16, 16, noDoubling, {{3, 0}, {-1, 0}}, 1, 0},
    {"FasterRatio", 2, 4, noDoubling, {{5, 5}}, 20, 10},
    {"NegativeRatioKeepsTheOld", 0x8000, 0xFFFF, noDoubling, {{8, 16}}, 8, 8},
    {"LargestRatio", 0x7FFF, 0x7FFF, noDoubling, {{127, 127}, {127, 127}}, 0, 0},
    {"RatioAbove16384", 20000, 20000, noDoubling, std::vector<Move>(20, {125, -125}), 1, -1},
    {"FastMovementDoubles", 0, 0, 64, {{10, 0}}, 20, 0},
    {"SlowMovementDoesNot", 0, 0, 64, {{3, 0}}, 3, 0},
    {"HighThresholdNeverDoubles", 0, 0, 2000, {{100, 0}}, 100, 0},
};

INSTANTIATE_TEST_SUITE_P(Altdrive, Ratio, testing::ValuesIn(ratioCases),
                         [](const testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

TEST(AltdriveFunctions, SensitivityIsRatiosAndThreshold) {
    Machine machine = start(mode(6));
    mouse(machine, 0);
    const Registers defaults = mouse(machine, 0x1B);
    EXPECT_EQ((std::vector<int>{defaults.bx, defaults.cx, defaults.dx}), (std::vector<int>{8, 16, 64}));
    mouse(machine, 0x1A, 4, 12, 300);
    const Registers set = mouse(machine, 0x1B);
    EXPECT_EQ((std::vector<int>{set.bx, set.cx, set.dx}), (std::vector<int>{4, 12, 300}));
    mouse(machine, 0x0F, 0, 0, 0);  // a ratio of 0 would divide by zero
    EXPECT_EQ(mouse(machine, 0x1B).bx, 4);
    EXPECT_EQ(mouse(machine, 0x1B).cx, 12);
    send(machine, packet(machine, 3, 3, 0));  // 54 mickeys a second: no doubling
    EXPECT_EQ(status(machine), (Status{0, 326, 102}));
}

TEST(AltdriveFunctions, LimitsHoldThePosition) {
    Machine machine = start(mode(6));
    mouse(machine, 0);
    mouse(machine, 0x07, 0, 500, 100);  // given the wrong way round
    mouse(machine, 0x08, 0, 50, 150);
    EXPECT_EQ(status(machine), (Status{0, 320, 100}));
    mouse(machine, 0x04, 0, 600, 10);
    EXPECT_EQ(status(machine), (Status{0, 500, 50}));
    move(machine, 1000, 1000);
    EXPECT_EQ(status(machine), (Status{0, 500, 150}));
    move(machine, -1000, -1000);
    EXPECT_EQ(status(machine), (Status{0, 100, 50}));
    mouse(machine, 0x07, 0, 200, 200);
    EXPECT_EQ(status(machine), (Status{0, 200, 50}));
    mouse(machine, 0x04, 0, 0, 120);
    EXPECT_EQ(status(machine), (Status{0, 200, 120}));
}

TEST(AltdriveFunctions, SetPositionInTextRoundsToTheCell) {
    Machine machine = start(mode(3));
    mouse(machine, 0);
    mouse(machine, 0x04, 0, 100, 77);
    EXPECT_EQ(status(machine), (Status{0, 96, 72}));
}

class ButtonData : public testing::TestWithParam<MouseKind> {};

TEST_P(ButtonData, PressesAndReleasesPerButton) {
    PcConfig config = mode(6);
    config.mouse = GetParam();
    Machine machine = start(config);
    mouse(machine, 0);
    mouse(machine, 0x13, 0, 0, noDoubling);
    send(machine, packet(machine, 0, 0, packetLeft));
    EXPECT_EQ(status(machine).buttons, left);
    send(machine, packet(machine, 8, 0, packetLeft | packetRight));
    EXPECT_EQ(status(machine).buttons, left | right);
    send(machine, packet(machine, 8, 0, packetRight | packetMiddle));
    EXPECT_EQ(status(machine).buttons, right | middle);
    send(machine, packet(machine, 8, 0, 0));
    send(machine, packet(machine, 0, 0, packetLeft));
    send(machine, packet(machine, 0, 0, 0));

    struct Expected {
        int function, button;
        Registers out;  // AX, BX, CX, DX
    };
    const auto registers = [](int ax, int bx, int cx, int dx) {
        Registers r;
        r.ax = static_cast<std::uint16_t>(ax);
        r.bx = static_cast<std::uint16_t>(bx);
        r.cx = static_cast<std::uint16_t>(cx);
        r.dx = static_cast<std::uint16_t>(dx);
        return r;
    };
    const Expected expected[] = {
        {0x05, 0, registers(0, 2, 344, 100)},  // two presses, the last at 344
        {0x05, 0, registers(0, 0, 344, 100)},  // counting starts again
        {0x05, 1, registers(0, 1, 328, 100)}, {0x05, 2, registers(0, 1, 336, 100)},
        {0x06, 0, registers(0, 2, 344, 100)}, {0x06, 1, registers(0, 1, 344, 100)},
        {0x06, 2, registers(0, 1, 344, 100)}, {0x05, 7, registers(0, 0, 0, 0)},  // no such button
    };
    for (const Expected& row : expected) {
        const Registers out =
            mouse(machine, static_cast<std::uint16_t>(row.function), static_cast<std::uint16_t>(row.button));
        EXPECT_EQ((std::vector<int>{out.ax, out.bx, out.cx, out.dx}),
                  (std::vector<int>{row.out.ax, row.out.bx, row.out.cx, row.out.dx}))
            << "function " << row.function << " button " << row.button;
    }
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

INSTANTIATE_TEST_SUITE_P(Altdrive, ButtonData, testing::Values(MouseKind::threeByte, MouseKind::fiveByte),
                         [](const testing::TestParamInfo<MouseKind>& info) {
                             return info.param == MouseKind::threeByte ? "ThreeByte" : "FiveByte";
                         });

// The serial half is VARNEL's: a 5-byte packet cut short before a pause
// (two clock ticks) is dropped instead of taking the next packet's first
// bytes, which would read as 121 mickeys down.
TEST(AltdriveFunctions, CutPacketBeforeAPauseMovesNothing) {
    PcConfig config = mode(6);
    config.mouse = MouseKind::fiveByte;
    Machine machine = start(config);
    mouse(machine, 0);
    send(machine, {0x87, 0x00});
    pcsim::idle(*machine.pc, 3 * machine.pc->config.ticksInstructions);
    send(machine, packet(machine, 0, 0, 0));
    send(machine, packet(machine, 0, 0, 0));
    EXPECT_EQ(status(machine), (Status{0, 320, 100}));
    EXPECT_EQ(mouse(machine, 0x0B).dx, 0);
}

TEST(AltdriveFunctions, MotionCountersAreRawMickeysSinceTheLastCall) {
    Machine machine = start(mode(6));
    mouse(machine, 0);
    mouse(machine, 0x0F, 0, 3, 5);  // ratios do not change mickeys
    send(machine, packet(machine, 10, -7, 0));
    send(machine, packet(machine, 5, 3, 0));
    const Registers first = mouse(machine, 0x0B);
    EXPECT_EQ(static_cast<std::int16_t>(first.cx), 15);
    EXPECT_EQ(static_cast<std::int16_t>(first.dx), -4);
    const Registers second = mouse(machine, 0x0B);
    EXPECT_EQ(second.cx, 0);
    EXPECT_EQ(second.dx, 0);
}

TEST(AltdriveFunctions, StateSavedAndRestored) {
    Machine machine = start(mode(6));
    mouse(machine, 0);
    const std::uint16_t size = mouse(machine, 0x15).bx;
    ASSERT_GT(size, 0);
    ASSERT_LT(size, 0x1000);
    mouse(machine, 0x07, 0, 100, 400);
    mouse(machine, 0x08, 0, 20, 180);
    mouse(machine, 0x0F, 0, 4, 4);
    mouse(machine, 0x04, 0, 123, 45);
    mouse(machine, 0x1D, 1);
    constexpr std::uint16_t buffer = 0x2000;
    pcsim::pokeBytes(*machine.pc, pcsim::linear(pcsim::callerSegment, buffer), Bytes(size + 16u, 0xEE));
    mouse(machine, 0x16, 0, 0, buffer, 0, 0, pcsim::callerSegment);
    const Bytes saved = pcsim::peekBytes(*machine.pc, pcsim::linear(pcsim::callerSegment, buffer), size + 16u);
    EXPECT_EQ(Bytes(saved.begin() + size, saved.end()), Bytes(16, 0xEE)) << "no byte past the size it reported";

    mouse(machine, 0x21);  // software reset: everything back to the defaults
    EXPECT_EQ(status(machine), (Status{0, 320, 100}));
    EXPECT_EQ(mouse(machine, 0x1E).bx, 0);

    mouse(machine, 0x17, 0, 0, buffer, 0, 0, pcsim::callerSegment);
    EXPECT_EQ(status(machine), (Status{0, 123, 45}));
    EXPECT_EQ(mouse(machine, 0x1E).bx, 1);
    EXPECT_EQ(mouse(machine, 0x1B).bx, 4);
    move(machine, 1000, 1000);
    EXPECT_EQ(status(machine), (Status{0, 400, 180}));
}

// Functions of the interface level the driver reports (24h: 6.00) that it
// does not offer fail as the interface says a driver without them fails.
TEST(AltdriveFunctions, AlternateHandlersAreNotOffered) {
    Machine machine = start();
    EXPECT_EQ(mouse(machine, 0x18, 0, 0x00E0, 0x1234, 0, 0, 0x5678).ax, 0xFFFF);
    const Registers found = mouse(machine, 0x19, 0x1111, 0x00E0, 0x3333);
    EXPECT_EQ((std::vector<int>{found.ax, found.bx, found.cx, found.dx}), (std::vector<int>{0x19, 0, 0, 0}));
}

TEST(AltdriveFunctions, LanguageIsEnglish) {
    Machine machine = start();
    EXPECT_EQ(mouse(machine, 0x23, 0x4444).bx, 0);
    mouse(machine, 0x22, 3);  // German: there are no messages to translate
    EXPECT_EQ(mouse(machine, 0x23, 0x4444).bx, 0);
}

// Disabling gives the caller the vector that was there before the driver;
// where there was none, an IRET of the driver's, so that a program that
// writes it back and calls finds no driver instead of jumping to 0000:0000.
TEST(AltdriveFunctions, DisableReturnsTheEarlierVector) {
    Machine machine = start();
    const Registers off = mouse(machine, 0x1F, 0x1111, 0, 0, 0, 0, 0x2222);
    EXPECT_EQ(off.ax, 0x1F);
    const std::uint32_t target = pcsim::linear(off.es, off.bx);
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, target, 1), Bytes{0xCF}) << "an IRET";
    EXPECT_EQ(off.es, driverSegment(machine));
    mouse(machine, 0x20);
}

// Functions the driver accepts with nothing to report: light-pen
// emulation (0Dh, 0Eh), the interrupt rate of bus mice (1Ch), the message
// language (22h); numbers not of its interface level (11h, 12h, 25h up).
TEST(AltdriveFunctions, UnknownFunctionsKeepEveryRegister) {
    Machine machine = start();
    for (std::uint16_t function : {0x0D, 0x0E, 0x11, 0x12, 0x1C, 0x22, 0x25, 0x4F, 0x53, 0xFFFF}) {
        const Registers out = mouse(machine, function, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666);
        EXPECT_EQ((std::vector<int>{out.ax, out.bx, out.cx, out.dx, out.si, out.di, out.es, out.ds, out.bp}),
                  (std::vector<int>{function, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x1234, 0x5678}))
            << "function " << function;
    }
}

TEST(AltdriveFunctions, FunctionsKeepRegistersTheyDoNotReturn) {
    Machine machine = start();
    const Registers out = mouse(machine, 0x03, 0, 0, 0, 0x4444, 0x5555, 0x6666);
    EXPECT_EQ((std::vector<int>{out.ax, out.si, out.di, out.es, out.ds, out.bp}),
              (std::vector<int>{3, 0x4444, 0x5555, 0x6666, 0x1234, 0x5678}));
}

}  // namespace
