// pc.h - a simulated IBM PC on Unicorn (16-bit x86), with what a resident
// mouse driver, a menu program and a keyboard-driven application meet:
//
//   - memory: the interrupt table, the BIOS data area (video mode, screen
//     size, cursor, timer ticks, the keyboard buffer), text video memory at
//     B800h (colour) and B000h (monochrome), which is also CGA graphics
//     memory in modes 4 to 6;
//   - the display's registers: the CRT controller (cursor shape and place)
//     and, in the 16-colour modes 0Dh to 12h, the EGA/VGA sequencer and
//     graphics controller with four planes behind A000h (write mode 0:
//     writes go to the planes of the map mask, reads come from the plane of
//     the read map);
//   - DOS on interrupt 21h as a resident program sees it: print (02h, 09h),
//     vectors (25h, 35h), version (30h), stay resident (31h), free memory
//     (49h), exit (4Ch) and interrupt 20h, with programs loaded as .COM files
//     at 0100h of their PSP;
//   - the 8259 interrupt controller (mask, request and in-service registers,
//     end of interrupt), the timer on IRQ0 with the BIOS tick and int 1Ch,
//     the keyboard on IRQ1 with the BIOS handler filling the keyboard buffer;
//   - 8250 UARTs at 3F8h and 3E8h (IRQ4) and 2F8h (IRQ3), and a serial mouse
//     on one of them that answers its DTR/RTS reset as its kind does and
//     whose bytes arrive at 1200 baud, garbled when the UART's line settings
//     do not match the mouse's;
//   - the speaker gate (port 61h) and the timer's channel 2.
//
// Time is counted in instructions: a timer tick every ticksInstructions, a
// mouse byte every byteInstructions. Interrupts are delivered between
// instructions whenever the interrupt flag and the 8259 allow, so handlers
// nest as on a real PC. Hardware interrupts go through the interrupt table
// to real code; DOS is simulated here in C++.
//
// Everything a test needs to judge a driver is visible: memory, the 8259
// and UART registers, what DOS printed, every memory write while watching,
// instruction counts, and faults (anything a DOS program must not do, a
// program that never ends, an unknown port).
//
// This is the one header users include. The machine is built in layers that
// only look down: machine.h (the record, memory, faults) at the bottom; a
// file per device on it (pic, timer, serial with the mouse, keyboard,
// video, dos), the devices raising interrupts through pic.h; and the run
// loop here on top, which owns the CPU, routes ports and memory writes to
// the devices and enters interrupts.
#pragma once

#include <cstdint>
#include <string>

#include "pcsim/keyboard.h"
#include "pcsim/machine.h"
#include "pcsim/serial.h"
#include "pcsim/video.h"

namespace pcsim {

// A PC at power-on plus DOS: BIOS data, text screen filled with a pattern
// (screenPattern), every vector at a BIOS stub.
PcHandle makePc(const PcConfig& config);

struct ProgramRun {
    int exitCode = -1;      // AL of 4Ch or 31h; 0 for int 20h; -1: never ended
    bool resident = false;  // ended through 31h
    std::uint16_t psp = 0;  // where it ran
    std::string console;    // what it printed
};

// Loads a .COM program at 0100h of a new PSP with the given command tail and
// runs it, interrupts and all, until it ends. A program that runs past
// maxInstructions is a fault.
ProgramRun runProgram(Pc& pc, const Bytes& program, const std::string& tail, std::uint64_t maxInstructions = 3000000);

// Runs the application's idle loop (interrupts on) for maxInstructions, so
// that the time goes on as it does after a user's action (a driver's work
// on later ticks ends, a beep stops), and checks that the PC has come to
// rest: no mouse byte on the wire or in a UART, no interrupt requested or in
// service, and the CPU back in the loop. An interrupt that came due as the
// time ran out gets one tick more to end. False (and a fault) when the PC
// is not at rest by then: a hang.
bool settle(Pc& pc, std::uint64_t maxInstructions = 2000000);

// Runs the idle loop for a number of instructions (timer ticks go on).
void idle(Pc& pc, std::uint64_t instructions);

// A program's registers around a software interrupt.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
    std::uint16_t ds = 0, es = 0;
    std::uint16_t flags = 0;  // after the call
};

// Where callInterrupt's caller runs: its code at offset 0, its stack below
// FFFEh.
constexpr std::uint16_t callerSegment = 0x7000;

// Runs INT vector from a caller's code (interrupts on, so the PC goes on
// meanwhile) with the given registers and gives the registers it returns
// with. A call that does not return within maxInstructions is a fault.
Registers callInterrupt(Pc& pc, std::uint8_t vector, const Registers& in, std::uint64_t maxInstructions = 500000);

// A key pressed on the keyboard (IRQ1; the BIOS stores it), then released,
// each followed by settle.
void typeKey(Pc& pc, std::uint16_t key);

}  // namespace pcsim
