// altdrive_rig.h - ALTDRIVE.COM on the simulated PC: starting it, calling
// interrupt 33h as a program does, feeding packets, and reading back what a
// program and a user see (registers, the cursor in video memory, the calls
// of the test event handler).
#pragma once

#include "pcsim/pc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace altrig {

using pcsim::Bytes;
using pcsim::Registers;

const Bytes& altdrive();  // the assembled driver
const Bytes& varnel();    // the menus driver, to check they keep apart

// Where the test event handler (handler.asm) is loaded.
constexpr std::uint16_t handlerSegment = 0x6000;

// Mouse button bits as interrupt 33h reports them, and as pcsim's packets
// take them (bit 0 left, bit 1 middle, bit 2 right).
constexpr unsigned left = 1, right = 2, middle = 4;
constexpr unsigned packetLeft = 1, packetMiddle = 2, packetRight = 4;

struct Machine {
    pcsim::PcHandle pc;
    pcsim::ProgramRun driver;  // ALTDRIVE's run
    bool middleHeld = false;   // 3-byte mouse: its packets carry a 4th byte
};

// A PC with ALTDRIVE started with the given options; checks that it stayed.
Machine start(const pcsim::PcConfig& config = {}, const std::string& options = "");

// Interrupt 33h with AX = function and the given registers.
Registers mouse(Machine& machine, std::uint16_t function, std::uint16_t bx = 0, std::uint16_t cx = 0,
                std::uint16_t dx = 0, std::uint16_t si = 0, std::uint16_t di = 0, std::uint16_t es = 0);

// Function 03h: buttons, x, y.
struct Status {
    unsigned buttons;
    int x;
    int y;
    bool operator==(const Status&) const = default;
};
Status status(Machine& machine);

// Sends packets and waits until the PC is idle again.
void send(Machine& machine, const Bytes& bytes);
// A packet as the machine's mouse sends it; buttons in pcsim's bits. The
// 3-byte mouse adds its 4th byte while the middle button is down and once
// when it comes up.
Bytes packet(Machine& machine, int dx, int dy, unsigned buttons);
// A move without buttons, split into packets the mouse can send.
void move(Machine& machine, int dx, int dy);

// Loads the test event handler and sets it with function 0Ch and a mask.
void installHandler(Machine& machine, std::uint16_t mask);
// Its control words: an int 33h call made inside each call, rounds spent.
void handlerCallsInside(Machine& machine, std::uint16_t function);
void handlerSpins(Machine& machine, std::uint16_t rounds);
std::uint16_t handlerInsideResult(const Machine& machine);

struct Event {
    std::uint16_t ax, bx, cx, dx, si, di, ds, ss, sp, flags, depth;
};
std::vector<Event> events(const Machine& machine);

// The driver's segment (where interrupt 33h leads).
std::uint16_t driverSegment(const Machine& machine);

// A 16x16 graphics cursor shape: AND masks then XOR masks.
struct Shape {
    std::uint16_t screen[16];
    std::uint16_t cursor[16];
};
// Sets a shape with function 09h (placed in the PC at callerSegment:1000h).
void setShape(Machine& machine, const Shape& shape, int hotX, int hotY);

}  // namespace altrig
