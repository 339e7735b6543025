// altdrive_rig.cpp - see altdrive_rig.h.
#include "tests/altdrive/altdrive_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace altrig {
namespace {

// Drives the driver in the simulated PC from two sides: requests of a program go through mouse,
// which also checks the simulator's faults, and input from the user goes through packet and send.
// The event handler is observed through memory it shares with these functions: installHandler
// loads it and clears its control block, the setters change single words there, and events decodes
// its log. So the setters take effect only when called after installHandler. Machine carries the
// middle button's state from packet to packet, so packets must be sent in the order they were
// built.
constexpr std::uint16_t handlerCount = 0x100;  // handler.asm's layout
constexpr std::uint16_t handlerCallInside = 0x104;
constexpr std::uint16_t handlerResult = 0x106;
constexpr std::uint16_t handlerSpin = 0x108;
constexpr std::uint16_t handlerLog = 0x110;
constexpr std::uint16_t handlerEntrySize = 22;
constexpr std::uint16_t shapeOffset = 0x1000;  // function 09h's masks
constexpr int largestCount = 100;              // per packet, within a byte's range

// A file that cannot be opened gives empty Bytes and no error; callers have to notice that
// themselves.
Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

const Bytes& altdrive() {
    static const Bytes program = readFile(ALTDRIVE_COM_PATH);
    return program;
}

const Bytes& varnel() {
    static const Bytes program = readFile(VARNEL_COM_PATH);
    return program;
}

Machine start(const pcsim::PcConfig& config, const std::string& options) {
    Machine machine{pcsim::makePc(config), {}};
    machine.driver = pcsim::runProgram(*machine.pc, altdrive(), options);
    // This check does not stop the test: on failure the machine is still returned, and later
    // checks may fail as a consequence.
    EXPECT_TRUE(machine.driver.resident) << machine.driver.console;
    pcsim::settle(*machine.pc);
    return machine;
}

Registers mouse(Machine& machine, std::uint16_t function, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx,
                std::uint16_t si, std::uint16_t di, std::uint16_t es) {
    Registers in;
    in.ax = function;
    in.bx = bx;
    in.cx = cx;
    in.dx = dx;
    in.si = si;
    in.di = di;
    in.es = es;
    in.ds = 0x1234;
    in.bp = 0x5678;
    const Registers out = pcsim::callInterrupt(*machine.pc, 0x33, in);
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(machine.pc->faults.empty()) << "function " << function << ": " << machine.pc->faults.front();
    return out;
}

Status status(Machine& machine) {
    const Registers out = mouse(machine, 3);
    // Positions are signed 16-bit values: CX = FFF0h becomes -16, not 65520.
    return {out.bx, static_cast<std::int16_t>(out.cx), static_cast<std::int16_t>(out.dx)};
}

void send(Machine& machine, const Bytes& bytes) {
    pcsim::sendMouse(*machine.pc, bytes);
    pcsim::settle(*machine.pc);
}

Bytes packet(Machine& machine, int dx, int dy, unsigned buttons) {
    if (machine.pc->config.mouse == pcsim::MouseKind::fiveByte) return pcsim::fiveBytePacket(dx, dy, buttons);
    const bool middle = buttons & packetMiddle;
    // Uses the state left by the previous packet, so it must come before the update below. Middle
    // down, up, then a plain move gives 4, 4 and 3 bytes.
    const bool fourth = middle || machine.middleHeld;
    machine.middleHeld = middle;
    return fourth ? pcsim::threeBytePacketMiddle(dx, dy, buttons) : pcsim::threeBytePacket(dx, dy, buttons);
}

// A move of (250, 30) becomes (100, 30), (100, 0) and (50, 0), sent in one go; (0, 0) sends
// nothing. The packets report all buttons up, so a held button is released.
void move(Machine& machine, int dx, int dy) {
    Bytes bytes;
    while (dx != 0 || dy != 0) {
        const int stepX = std::clamp(dx, -largestCount, largestCount);
        const int stepY = std::clamp(dy, -largestCount, largestCount);
        const Bytes one = packet(machine, stepX, stepY, 0);
        bytes.insert(bytes.end(), one.begin(), one.end());
        dx -= stepX;
        dy -= stepY;
    }
    send(machine, bytes);
}

void installHandler(Machine& machine, std::uint16_t mask) {
    static const Bytes handler = readFile(EVENT_HANDLER_PATH);
    ASSERT_FALSE(handler.empty());
    pcsim::pokeBytes(*machine.pc, pcsim::linear(handlerSegment, 0), handler);
    // Clears 100h to 10Fh: the count, both words of the inside call and the spin rounds. The log
    // from 110h on stays, but a count of 0 hides it.
    pcsim::pokeBytes(*machine.pc, pcsim::linear(handlerSegment, handlerCount), Bytes(16, 0));
    mouse(machine, 0x0C, 0, mask, 0, 0, 0, handlerSegment);
}

void handlerCallsInside(Machine& machine, std::uint16_t function) {
    pcsim::pokeWord(*machine.pc, pcsim::linear(handlerSegment, handlerCallInside), function);
}

void handlerSpins(Machine& machine, std::uint16_t rounds) {
    pcsim::pokeWord(*machine.pc, pcsim::linear(handlerSegment, handlerSpin), rounds);
}

std::uint16_t handlerInsideResult(const Machine& machine) {
    return pcsim::peekWord(*machine.pc, pcsim::linear(handlerSegment, handlerResult));
}

std::vector<Event> events(const Machine& machine) {
    const pcsim::Pc& pc = *machine.pc;
    const int count = pcsim::peekWord(pc, pcsim::linear(handlerSegment, handlerCount));
    std::vector<Event> result;
    for (int i = 0; i < count; ++i) {
        // Entry 2 starts at 110h + 2 * 22 = 13Ch; its 11 words are in the order of Event's fields.
        const std::uint32_t at =
            pcsim::linear(handlerSegment, static_cast<std::uint16_t>(handlerLog + i * handlerEntrySize));
        std::uint16_t words[11];
        for (int w = 0; w < 11; ++w) words[w] = pcsim::peekWord(pc, at + 2u * static_cast<std::uint32_t>(w));
        result.push_back({words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
                          words[9], words[10]});
    }
    return result;
}

// The vector lies at 33h * 4 = CCh, offset word first, so the segment is at CEh.
std::uint16_t driverSegment(const Machine& machine) { return pcsim::peekWord(*machine.pc, 0x33 * 4 + 2); }

void setShape(Machine& machine, const Shape& shape, int hotX, int hotY) {
    Bytes masks;
    // Each row is stored low byte first, as the CPU reads words: 8001h becomes 01h, 80h. Both
    // masks together take 64 bytes.
    for (std::uint16_t row : shape.screen)
        masks.insert(masks.end(), {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row >> 8)});
    for (std::uint16_t row : shape.cursor)
        masks.insert(masks.end(), {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row >> 8)});
    pcsim::pokeBytes(*machine.pc, pcsim::linear(pcsim::callerSegment, shapeOffset), masks);
    mouse(machine, 9, static_cast<std::uint16_t>(hotX), static_cast<std::uint16_t>(hotY), shapeOffset, 0, 0,
          pcsim::callerSegment);
}

}  // namespace altrig
