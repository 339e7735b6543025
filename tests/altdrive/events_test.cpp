// The event handler of function 0Ch: called from the serial interrupt's
// deferred work with the interface's registers, on the driver's own stack,
// for the events of its mask only, never re-entered; swapped by 14h.
#include "tests/altdrive/altdrive_rig.h"

#include <gtest/gtest.h>

namespace {

using namespace altrig;
using pcsim::PcConfig;

// Given in DX to function 13h so that distances stay exact: 8 mickeys across move the pointer 8
// pixels, not 16.
constexpr std::uint16_t noDoubling = 0xFFFF;
// The same bits serve as the mask that asks for events and as the AX that reports them, so a press
// during movement can arrive as 0x03. The seven together make 0x7F.
constexpr std::uint16_t moved = 0x01, leftDown = 0x02, leftUp = 0x04, rightDown = 0x08, rightUp = 0x10,
                        middleDown = 0x20, middleUp = 0x40;

// The reset must come before the threshold, since it puts the defaults back. It also centres the
// pointer at (320, 100) in mode 6, the origin of the positions expected below.
Machine ready(pcsim::MouseKind kind = pcsim::MouseKind::threeByte) {
    PcConfig config;
    config.videoMode = 6;
    config.mouse = kind;
    Machine machine = start(config);
    mouse(machine, 0);
    mouse(machine, 0x13, 0, 0, noDoubling);
    return machine;
}

TEST(AltdriveEvents, MovementWithTheInterfacesRegisters) {
    Machine machine = ready();
    installHandler(machine, moved);
    send(machine, packet(machine, 8, -16, 0));
    send(machine, packet(machine, -3, 5, 0));
    const std::vector<Event> log = events(machine);
    // Stops the test here on a wrong count, because log[0] and log[1] are indexed below.
    ASSERT_EQ(log.size(), 2u);
    const std::uint16_t driver = driverSegment(machine);
    EXPECT_EQ(log[0].ax, moved);
    EXPECT_EQ(log[0].bx, 0);
    // At the default ratios, 8 mickeys across are 8 pixels and 16 down are 8 pixels: 320 + 8 = 328
    // and 100 - 8 = 92.
    EXPECT_EQ(log[0].cx, 328);
    EXPECT_EQ(log[0].dx, 92);
    EXPECT_EQ(static_cast<std::int16_t>(log[0].si), 8) << "mickeys since the reset";
    EXPECT_EQ(static_cast<std::int16_t>(log[0].di), -16);
    EXPECT_EQ(log[1].cx, 325);
    // Five mickeys down are 2.5 pixels; 92 + 2.5 = 94.5 is reported as 94.
    EXPECT_EQ(log[1].dx, 94);
    // The counters add up over the packets instead of giving the last step: 8 - 3 = 5 across, -16
    // + 5 = -11 down.
    EXPECT_EQ(static_cast<std::int16_t>(log[1].si), 5);
    EXPECT_EQ(static_cast<std::int16_t>(log[1].di), -11);
    for (const Event& event : log) {
        EXPECT_EQ(event.ds, driver);
        EXPECT_EQ(event.ss, driver) << "the driver's own stack";
        EXPECT_EQ(event.depth, 1);
    }
}

// The two vectors run in parallel, one entry for each expected call of the handler.
struct MaskCase {
    const char* name;
    std::uint16_t mask;
    std::vector<std::uint16_t> events;   // AX of each call, in order
    std::vector<std::uint16_t> buttons;  // BX of each call
};

class EventMask : public testing::TestWithParam<MaskCase> {};

// The same clicks every time: left press with movement, left release,
// right click, middle click.
TEST_P(EventMask, OnlyTheEventsAskedFor) {
    const MaskCase& row = GetParam();
    for (pcsim::MouseKind kind : {pcsim::MouseKind::threeByte, pcsim::MouseKind::fiveByte}) {
        Machine machine = ready(kind);
        installHandler(machine, row.mask);
        // The six packets go out as one stream, so they arrive back to back. The first one carries
        // both a movement and a press.
        Bytes clicks = packet(machine, 4, 0, packetLeft);
        for (const Bytes& next :
             {packet(machine, 0, 0, 0), packet(machine, 0, 0, packetRight), packet(machine, 0, 0, 0),
              packet(machine, 0, 0, packetMiddle), packet(machine, 0, 0, 0)})
            clicks.insert(clicks.end(), next.begin(), next.end());
        send(machine, clicks);
        std::vector<std::uint16_t> ax, bx;
        for (const Event& event : events(machine)) {
            ax.push_back(event.ax);
            bx.push_back(event.bx);
        }
        // Comparing whole vectors catches missing, extra and misordered calls at once.
        EXPECT_EQ(ax, row.events) << (kind == pcsim::MouseKind::threeByte ? "3-byte" : "5-byte");
        EXPECT_EQ(bx, row.buttons);
    }
}

// The mask also filters AX: the first packet moves and presses, yet LeftButtonOnly gets 0x02, not
// 0x03. BX is not filtered, so MovementOnly still sees the left button held.
const MaskCase maskCases[] = {
    {"Everything",
     0x7F,
     {moved | leftDown, leftUp, rightDown, rightUp, middleDown, middleUp},
     {left, 0, right, 0, middle, 0}},
    {"LeftButtonOnly", leftDown | leftUp, {leftDown, leftUp}, {left, 0}},
    {"PressesOnly", leftDown | rightDown | middleDown, {leftDown, rightDown, middleDown}, {left, right, middle}},
    {"MovementOnly", moved, {moved}, {left}},
    {"Nothing", 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Altdrive, EventMask, testing::ValuesIn(maskCases),
                         [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(AltdriveEvents, HandlerMayCallTheDriver) {
    Machine machine = ready();
    installHandler(machine, moved);
    handlerCallsInside(machine, 1);  // show the cursor from inside
    const Bytes before = pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000);
    send(machine, packet(machine, 8, 0, 0));
    EXPECT_EQ(events(machine).size(), 1u);
    EXPECT_EQ(handlerInsideResult(machine), 1);
    EXPECT_NE(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), before) << "shown by the handler's call";
    // Hiding the cursor must put back the picture under it byte for byte.
    mouse(machine, 2);
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), before);
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

TEST(AltdriveEvents, SlowHandlerIsNeverReenteredAndNothingIsLost) {
    Machine machine = ready();
    installHandler(machine, moved);
    handlerSpins(machine, 5000);  // longer than a byte takes to arrive
    Bytes packets;
    for (int i = 0; i < 8; ++i) {
        const Bytes one = packet(machine, 2, 1, 0);
        packets.insert(packets.end(), one.begin(), one.end());
    }
    send(machine, packets);
    const std::vector<Event> log = events(machine);
    ASSERT_EQ(log.size(), 8u);
    for (const Event& event : log) EXPECT_EQ(event.depth, 1);
    EXPECT_EQ(log.back().si, 16);
    // Eight packets of (2, 1) add up to 16 mickeys across and 8 down, which is 16 and 4 pixels
    // from the centre.
    EXPECT_EQ(status(machine), (Status{0, 336, 104}));
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

TEST(AltdriveEvents, SwapGivesBackTheOldHandler) {
    Machine machine = ready();
    installHandler(machine, leftDown);
    // No packet is sent while 5000:0040 is installed, so no handler code has to be there.
    const Registers swapped = mouse(machine, 0x14, 0, moved, 0x0040, 0, 0, 0x5000);
    EXPECT_EQ(swapped.cx, leftDown);
    EXPECT_EQ(swapped.es, handlerSegment);
    EXPECT_EQ(swapped.dx, 0);
    const Registers back = mouse(machine, 0x14, 0, swapped.cx, swapped.dx, 0, 0, swapped.es);
    EXPECT_EQ(back.cx, moved);
    EXPECT_EQ(back.es, 0x5000);
    EXPECT_EQ(back.dx, 0x0040);
    // A press without movement tells the masks apart: the restored leftDown reports it, whereas
    // moved would stay silent.
    send(machine, packet(machine, 0, 0, packetLeft));
    EXPECT_EQ(events(machine).size(), 1u);
}

TEST(AltdriveEvents, ResetRemovesTheHandler) {
    Machine machine = ready();
    installHandler(machine, moved);
    mouse(machine, 0);
    // The packet includes the movement the handler had asked for, so an empty log shows that the
    // reset removed it.
    send(machine, packet(machine, 8, 0, packetLeft));
    EXPECT_TRUE(events(machine).empty());
}

}  // namespace
