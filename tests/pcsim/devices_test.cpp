// The simulated PC's devices: the UART and the mouse's wire, the 8259, the
// timer and the speaker, the keyboard and its BIOS ring. A driver that
// passes on this PC must meet the same hardware on a real one, so the
// device rules are pinned here one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "contract/pc_hardware.h"
#include "pcsim/pc.h"
#include "pcsim/pic.h"
#include "pcsim/timer.h"

namespace {

using namespace contract;
using pcsim::Bytes;
using pcsim::MouseKind;

std::uint8_t readPort(pcsim::Pc& pc, std::uint16_t port) {
    std::uint8_t value = 0;
    EXPECT_TRUE(pcsim::serialIn(pc, port, value));
    return value;
}

void writePort(pcsim::Pc& pc, std::uint16_t port, std::uint8_t value) {
    EXPECT_TRUE(pcsim::serialOut(pc, port, value));
}

// COM1 set up as a driver does (divisor, line settings, power on), with
// whatever the mouse said on power-up read and forgotten.
void setUpCom1(pcsim::Pc& pc, std::uint16_t divisor, std::uint8_t lineSettings) {
    writePort(pc, com1Base + uartLcr, lcrDivisorLatch);
    writePort(pc, com1Base + uartData, static_cast<std::uint8_t>(divisor));
    writePort(pc, com1Base + uartIer, static_cast<std::uint8_t>(divisor >> 8));
    writePort(pc, com1Base + uartLcr, lineSettings);
    writePort(pc, com1Base + uartMcr, mcrDtrRts);
    ASSERT_TRUE(pcsim::settle(pc));
    readPort(pc, com1Base + uartData);
    readPort(pc, com1Base + uartLsr);
}

struct ArrivalCase {
    const char* name;
    MouseKind mouse;
    std::uint16_t divisor;
    std::uint8_t lineSettings;
    std::uint8_t sent;
    std::uint8_t read;    // what the receive buffer holds
    std::uint8_t errors;  // line status error bits that come with it
};

void PrintTo(const ArrivalCase& row, std::ostream* out) { *out << row.name; }

class UartArrival : public testing::TestWithParam<ArrivalCase> {};

// A byte is read as the UART's settings make it: a mismatch in speed or
// word length garbles it the way a driver probing for its mouse meets.
TEST_P(UartArrival, ByteAndLineStatus) {
    const ArrivalCase& row = GetParam();
    pcsim::PcConfig config;
    config.mouse = row.mouse;
    auto pc = pcsim::makePc(config);
    setUpCom1(*pc, row.divisor, row.lineSettings);
    pcsim::sendMouse(*pc, {row.sent});
    ASSERT_TRUE(pcsim::settle(*pc));
    const std::uint8_t status = readPort(*pc, com1Base + uartLsr);
    EXPECT_EQ(status & lsrDataReady, lsrDataReady);
    EXPECT_EQ(status & lsrErrors, row.errors);
    EXPECT_EQ(readPort(*pc, com1Base + uartData), row.read);
    EXPECT_EQ(readPort(*pc, com1Base + uartLsr) & (lsrDataReady | lsrErrors), 0) << "read clears both";
    EXPECT_TRUE(pc->faults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UartArrival,
    testing::Values(
        ArrivalCase{"ThreeByteMouseAs7N1", MouseKind::threeByte, baud1200Divisor, lcr7N1, 0x4A, 0x4A, 0},
        ArrivalCase{"ThreeByteMouseAs8N1GainsItsStopBit", MouseKind::threeByte, baud1200Divisor, lcr8N1, 0x4A, 0xCA, 0},
        ArrivalCase{"FiveByteMouseAs8N1", MouseKind::fiveByte, baud1200Divisor, lcr8N1, 0x87, 0x87, 0},
        ArrivalCase{"FiveByteMouseAs7N1WithBit7", MouseKind::fiveByte, baud1200Divisor, lcr7N1, 0x87, 0x07, 0},
        ArrivalCase{"FiveByteMouseAs7N1WithoutBit7IsAFramingError", MouseKind::fiveByte, baud1200Divisor, lcr7N1, 0x05,
                    0x05, lsrFraming},
        ArrivalCase{"WrongSpeedIsGarbage", MouseKind::threeByte, 12, lcr7N1, 0x4A, 0xFF, lsrFraming}),
    [](const testing::TestParamInfo<ArrivalCase>& info) { return info.param.name; });

TEST(Uart, ABytesNotReadIsOverrun) {
    auto pc = pcsim::makePc({});
    setUpCom1(*pc, baud1200Divisor, lcr7N1);
    pcsim::sendMouse(*pc, {0x41, 0x02});
    ASSERT_TRUE(pcsim::settle(*pc));
    EXPECT_EQ(readPort(*pc, com1Base + uartLsr) & lsrErrors, lsrOverrun);
    EXPECT_EQ(readPort(*pc, com1Base + uartData), 0x02);
}

// Power through DTR and RTS resets the mouse: a 3-byte mouse answers "M",
// a 5-byte one says nothing; a mouse without power loses what it sends.
TEST(Uart, MousePowerAndItsAnswer) {
    for (MouseKind kind : {MouseKind::threeByte, MouseKind::fiveByte}) {
        pcsim::PcConfig config;
        config.mouse = kind;
        auto pc = pcsim::makePc(config);
        writePort(*pc, com1Base + uartLcr, lcrDivisorLatch);
        writePort(*pc, com1Base + uartData, baud1200Divisor);
        writePort(*pc, com1Base + uartIer, 0);
        writePort(*pc, com1Base + uartLcr, lcr7N1);
        pcsim::sendMouse(*pc, {0x40});
        ASSERT_TRUE(pcsim::settle(*pc));
        EXPECT_EQ(pc->bytesLostPoweredOff, 1u);
        EXPECT_EQ(readPort(*pc, com1Base + uartMsr), 0) << "CTS and DSR follow RTS and DTR";
        writePort(*pc, com1Base + uartMcr, mcrDtrRts);
        ASSERT_TRUE(pcsim::settle(*pc));
        EXPECT_EQ(readPort(*pc, com1Base + uartMsr), msrCtsDsr);
        const bool answered = readPort(*pc, com1Base + uartLsr) & lsrDataReady;
        EXPECT_EQ(answered, kind == MouseKind::threeByte);
        if (answered) {
            EXPECT_EQ(readPort(*pc, com1Base + uartData), mouseIdentifier);
        }
    }
}

// The line reaches the 8259 only with OUT2 on and the received-data
// interrupt enabled, and it is the edge that is latched.
TEST(Uart, InterruptLineNeedsOut2AndTheEnable) {
    auto pc = pcsim::makePc({});
    setUpCom1(*pc, baud1200Divisor, lcr7N1);
    const std::uint8_t com1Bit = 1u << com1Irq;
    pcsim::sendMouse(*pc, {0x40});
    ASSERT_TRUE(pcsim::settle(*pc));
    EXPECT_EQ(pc->picRequest & com1Bit, 0) << "neither OUT2 nor the enable";
    writePort(*pc, com1Base + uartIer, ierReceived);
    EXPECT_EQ(pc->picRequest & com1Bit, 0) << "the enable without OUT2";
    EXPECT_EQ(readPort(*pc, com1Base + uartIir), iirReceived);
    writePort(*pc, com1Base + uartMcr, mcrRunning);
    EXPECT_EQ(pc->picRequest & com1Bit, com1Bit);
    EXPECT_FALSE(pcsim::uartAt(*pc, com2Base).lineHigh) << "COM2 stays quiet";
}

// The 8259 enters the highest-priority request; one in service holds back
// every request of lower priority until its end of interrupt.
TEST(Pic, PriorityAndEndOfInterrupt) {
    auto pc = pcsim::makePc({});
    pc->picMask = 0;
    pcsim::requestIrq(*pc, com1Irq);
    pcsim::requestIrq(*pc, com2Irq);
    ASSERT_EQ(pcsim::dueIrq(*pc), com2Irq);
    EXPECT_EQ(pcsim::acknowledgeIrq(*pc, com2Irq), irqVectorBase + com2Irq);
    EXPECT_EQ(pcsim::dueIrq(*pc), -1) << "IRQ4 waits behind IRQ3 in service";
    pcsim::requestIrq(*pc, irqKeyboard);
    EXPECT_EQ(pcsim::dueIrq(*pc), irqKeyboard) << "a higher one nests";
    pcsim::acknowledgeIrq(*pc, irqKeyboard);
    EXPECT_TRUE(pcsim::picOut(*pc, picCommand, endOfInterrupt));
    EXPECT_TRUE(pcsim::picOut(*pc, picCommand, endOfInterrupt));
    EXPECT_EQ(pc->eoiLog, (std::vector<std::uint8_t>{irqKeyboard, com2Irq}));
    EXPECT_EQ(pcsim::dueIrq(*pc), com1Irq);
    pc->picMask = 1u << com1Irq;
    EXPECT_EQ(pcsim::dueIrq(*pc), -1) << "masked";
}

// The timer ticks through the BIOS handler in the PC's own memory: the
// count in the BIOS data area goes up and each tick ends its interrupt.
TEST(Timer, TicksCountedByTheBios) {
    pcsim::PcConfig config;
    config.ticksInstructions = 1000;
    auto pc = pcsim::makePc(config);
    pcsim::idle(*pc, 3500);
    EXPECT_EQ(pcsim::peekWord(*pc, pcsim::linear(biosData, biosTicks)), 3);
    EXPECT_EQ(pc->eoiLog, (std::vector<std::uint8_t>{irqTimer, irqTimer, irqTimer}));
    EXPECT_TRUE(pc->faults.empty());
}

TEST(Timer, SpeakerCountsEachTimeItGoesOn) {
    auto pc = pcsim::makePc({});
    for (std::uint8_t value : {speakerOn, speakerOn, std::uint8_t{0}, speakerOn, std::uint8_t{1}})
        EXPECT_TRUE(pcsim::timerOut(*pc, speakerControl, value));
    EXPECT_EQ(pc->beeps, 2u);
}

// settle lets the time run, then wants the PC at rest: a tick that comes due
// just as the time runs out is no hang, a handler that never returns is.
TEST(Settle, ATickDueAtTheEndIsNoHang) {
    auto pc = pcsim::makePc({});
    pcsim::keyDown(*pc, 0x1C0D);  // from instruction 0: the third tick is due as the time ends
    EXPECT_TRUE(pcsim::settle(*pc, 3 * pc->config.ticksInstructions));
    EXPECT_TRUE(pc->faults.empty());
    EXPECT_EQ(pcsim::biosKeys(*pc), std::vector<std::uint16_t>{0x1C0D});
}

TEST(Settle, AHandlerThatNeverReturnsIsAHang) {
    auto pc = pcsim::makePc({});
    constexpr std::uint16_t stuck = 0x5000;
    pcsim::pokeBytes(*pc, pcsim::linear(stuck, 0), {0xEB, 0xFE});  // jmp $
    pcsim::setVector(pc->engine, irqVectorBase + irqKeyboard, stuck, 0);
    pcsim::keyDown(*pc, 0x1C0D);
    EXPECT_FALSE(pcsim::settle(*pc, 50000));
    ASSERT_EQ(pc->faults.size(), 1u);
    EXPECT_EQ(pc->faults.front(), "no rest after 50000 instructions");
}

// The BIOS ring holds one key less than its words; further keys are
// dropped, and taking keys makes room at the other end (the ring wraps).
class KeyboardRing : public testing::TestWithParam<bool> {};

TEST_P(KeyboardRing, FullDropsAndWraps) {
    pcsim::PcConfig config;
    config.keyboardRingWords = GetParam();
    auto pc = pcsim::makePc(config);
    constexpr std::size_t capacity = (biosKeyboardDefaultEnd - biosKeyboardDefault) / 2 - 1;
    std::vector<std::uint16_t> typed;
    for (std::uint16_t i = 0; i < capacity + 2; ++i) {
        const std::uint16_t key = static_cast<std::uint16_t>(((0x10 + i) << 8) | ('a' + i));
        pcsim::typeKey(*pc, key);
        if (typed.size() < capacity) typed.push_back(key);
    }
    EXPECT_EQ(pcsim::biosKeys(*pc), typed);
    EXPECT_EQ(pcsim::takeBiosKeys(*pc, 3), std::vector<std::uint16_t>(typed.begin(), typed.begin() + 3));
    pcsim::typeKey(*pc, 0x3920);
    pcsim::typeKey(*pc, 0x1C0D);
    typed.erase(typed.begin(), typed.begin() + 3);
    typed.push_back(0x3920);
    typed.push_back(0x1C0D);
    EXPECT_EQ(pcsim::takeBiosKeys(*pc), typed);
    EXPECT_TRUE(pcsim::biosKeys(*pc).empty());
    EXPECT_TRUE(pc->faults.empty());
}

INSTANTIATE_TEST_SUITE_P(RingWords, KeyboardRing, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "DescribedAt80h" : "FixedAt1Eh";
});

}  // namespace
