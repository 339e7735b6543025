// pc_bench.h - a small simulated IBM PC, on Unicorn, for running menu
// programs (.COM bytes: the loader followed by an image) against simulated
// drivers. It shares the memory and register access of pcsim, the full
// simulated PC that runs the real driver (tests/driver).
//
// The PC has what a menu program meets at run time and nothing more: the
// interrupt table, DOS interrupt 21h function 09h and interrupt 20h, the 8259
// mask register at port 21h, and simulated resident drivers. Everything the
// program does is recorded, so tests can check not just the outcome but also
// the order of events (mask set before the first byte of the image is
// copied) and the absence of anything else (stray writes, other ports, other
// interrupts, code executed outside the loader's code region).
#pragma once

#include "contract/driver_interface.h"
#include "pcsim/pc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Where things live in the simulated PC (segments).
constexpr std::uint16_t programSegment = 0x1000;   // PSP; the program at 0100h
constexpr std::uint16_t programStackTop = 0xFFFE;  // SP as DOS leaves it
constexpr std::uint16_t biosSegment = 0xF000;      // default handlers: an iret
constexpr std::uint16_t biosIret = 0xFF53;

// A simulated resident driver. Its handlers sit in codeSegment: the serial
// handler at serialEntry with capacity, signature and data segment in the
// four words below it, the interrupt 33h entry at mouseEntry with its own
// signature below it. Its menu data area is at dataSegment:0, prefilled with
// areaFill except for the version word at offset 2.
struct SimulatedDriver {
    std::uint16_t codeSegment;         // segment of its handlers
    std::uint16_t dataSegment;         // its menu data area
    std::uint8_t hookedVector = 0;     // 0Ch or 0Bh hooked at start; 0 for none
    bool ownsMouseVector = false;      // interrupt 33h points at its entry
    std::uint8_t vectorOnRequest = 0;  // vector that int 33h AX=0053h hooks; 0: none
    std::int16_t capacity = 0x4000;    // bytes offered for menu data
    std::uint16_t version = 0x0100;    // its menu version word
    std::uint16_t serialSignature[2] = {contract::serialSignature1,
                                        contract::serialSignature2};  // at serial entry - 6, - 4
    std::uint16_t mouseSignature[2] = {contract::mouseSignature1,
                                       contract::mouseSignature2};  // at int 33h entry - 4, - 2
};

constexpr std::uint16_t serialEntry = 0x0108;  // offset in codeSegment
constexpr std::uint16_t mouseEntry = 0x0208;   // offset in codeSegment
constexpr std::uint8_t areaFill = 0xA5;        // bytes of an area never written

struct PcSetup {
    std::vector<SimulatedDriver> drivers;  // in no particular order
    std::uint8_t initialMask = 0xA2;       // 8259 mask register at the start
    bool mouseVectorZero = false;          // int 33h vector 0000:0000 (no driver at all)
};

struct MemoryWrite {
    std::uint32_t address;     // linear address
    int size;                  // bytes
    std::uint8_t maskAtWrite;  // mask register when it happened
};

struct Print {
    std::uint32_t address;     // linear address of DS:DX
    std::string text;          // what DOS printed (up to the "$")
    std::size_t writesBefore;  // memory writes recorded before this print
};

struct MaskWrite {
    std::uint8_t value;      // written to port 21h
    bool interruptsEnabled;  // IF at the time of the OUT
};

struct RunResult {
    std::string console;                    // everything printed, in order
    std::vector<Print> prints;              // each int 21h function 09h
    std::vector<MemoryWrite> writes;        // every write by the program
    std::vector<MaskWrite> maskWrites;      // every OUT to port 21h
    std::vector<std::uint16_t> mouseCalls;  // AX of each int 33h call
    std::size_t capacityReads = 0;          // reads of any driver's capacity word
    std::uint8_t finalMask = 0;             // mask register at the end
    bool endedByInt20 = false;              // the program ended through int 20h
    bool interruptsEnabledAtEnd = false;    // IF when it ended
    std::vector<std::string> faults;        // anything a menu program must not do
    std::vector<std::uint8_t> memory;       // the first megabyte at the end
};

using pcsim::linear;

// Loads the program at programSegment:0100h of a PC built from setup and runs
// it until it ends, faults, or has run too long (which is a fault).
RunResult runProgram(const std::vector<std::uint8_t>& program, const PcSetup& setup);

}  // namespace bench
