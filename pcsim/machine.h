// machine.h - the bottom of the simulated PC: the machine record every
// device keeps its state in, memory and register access, and faults.
// Nothing here knows a device; every other file of pcsim builds on this one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "contract/pc_hardware.h"

struct uc_struct;

namespace pcsim {

using Bytes = std::vector<std::uint8_t>;

// Linear address of segment:offset.
constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

enum class MouseKind {
    none,       // nothing on the port
    threeByte,  // 1200 baud 7N1, answers its reset with "M"
    fiveByte,   // 1200 baud 8N1, silent until it moves
};

struct PcConfig {
    MouseKind mouse = MouseKind::threeByte;
    std::uint16_t mousePort = contract::com1Base;  // UART the mouse is plugged into
    std::uint8_t videoMode = 3;                    // BIOS video mode (3: 80x25 colour)
    std::uint16_t columns = 80;
    std::uint8_t rows = 25;     // kept in 0040:0084 as rows - 1
    bool biosKnowsRows = true;  // false: 0040:0084 is 0 (CGA BIOS)
    std::uint8_t activePage = 0;
    std::uint16_t pageStart = 0;  // regen offset of the active page
    std::uint8_t cursorColumn = 0;
    std::uint8_t cursorRow = 0;
    bool keyboardRingWords = true;            // 0040:0080/0082 describe the ring
    std::uint8_t initialMask = 0xBC;          // 8259 mask: IRQ0, 1 and 6 enabled
    std::uint64_t ticksInstructions = 16000;  // about 55 ms on a 4.77 MHz 8088
    std::uint64_t byteInstructions = 2200;    // about 7.5 ms: one byte at 1200 baud
};

// Where things live.
constexpr std::uint32_t memorySize = 0x110000;  // the first megabyte and the HMA
constexpr std::uint16_t firstProgramSegment = 0x0100;
constexpr std::uint16_t environmentSegment = 0x0060;
constexpr std::uint16_t topOfMemory = 0xA000;  // 640 KB
constexpr std::uint16_t idleSegment = 0x8000;  // the application's idle loop
constexpr std::uint16_t biosSegment = 0xF000;  // the BIOS's code: its stubs and handlers
constexpr std::uint16_t stubBase = 0xE000;     // F000:E000+n: vector n's own stub, an iret
using contract::colourText;
using contract::monoText;

// The CPU's flags the PC depends on.
constexpr std::uint32_t flagCarry = 0x0001;
constexpr std::uint32_t flagAlwaysOne = 0x0002;  // reads as 1 on every x86
constexpr std::uint32_t flagTrap = 0x0100;
constexpr std::uint32_t flagInterrupt = 0x0200;

// Instruction bytes the PC writes into memory of its own.
constexpr std::uint8_t opcodeInt = 0xCD;   // int n
constexpr std::uint8_t opcodeIret = 0xCF;  // iret

struct Uart {
    std::uint16_t base = 0;
    std::uint8_t irq = 0;
    std::uint8_t receive = 0;     // receive buffer
    std::uint8_t lineErrors = 0;  // overrun, parity, framing bits for the LSR
    bool dataReady = false;
    std::uint8_t ier = 0;
    std::uint8_t lcr = 0;
    std::uint8_t mcr = 0;
    std::uint8_t scratch = 0;
    std::uint16_t divisor = 12;  // 9600 baud until set
    bool lineHigh = false;       // its interrupt line, as the 8259 sees it
};

struct MemoryWrite {
    std::uint32_t address;  // linear
    int size;               // bytes
    std::uint32_t codeAt;   // linear address of the instruction that wrote
};

// The whole machine: the CPU (in Unicorn), and every device's state, each
// group kept up by the device's own file.
struct Pc {
    struct uc_struct* engine = nullptr;
    PcConfig config;
    std::vector<std::string> faults;  // anything that must not happen

    // The run loop (pc.cpp).
    std::uint64_t instructions = 0;      // executed so far (the clock)
    std::uint64_t busyInstructions = 0;  // of those, outside the idle loop
    int pendingSoftwareInterrupt = -1;   // INT n to dispatch through the table
    std::int64_t codeStop = -1;          // linear address where the code hook stopped
    std::uint32_t trail[32] = {};        // the last instructions run (linear), for faults
    std::size_t trailNext = 0;
    bool watchWrites = false;
    std::vector<MemoryWrite> writes;  // while watchWrites
    std::int64_t stopAddress = -1;    // linear address where callInterrupt ends
    bool stopAtRest = false;          // the code hook stops the CPU once the PC is at rest (settle)

    // The 8259 (pic.cpp).
    std::uint8_t picMask = 0;          // 8259 interrupt mask register
    std::uint8_t picRequest = 0;       // interrupt request register
    std::uint8_t picService = 0;       // in-service register
    std::vector<std::uint8_t> eoiLog;  // IRQ ended by each end-of-interrupt

    // The timer and the speaker (timer.cpp).
    std::uint64_t nextTick = 0;  // instruction count of the next IRQ0
    std::uint8_t speaker = 0;    // port 61h
    std::size_t beeps = 0;       // times the speaker was switched on

    // The UARTs and the mouse on its wire (serial.cpp).
    Uart uarts[3];                        // 3F8h IRQ4, 2F8h IRQ3, 3E8h IRQ4
    std::deque<std::uint8_t> wire;        // mouse bytes not yet arrived
    std::uint64_t nextByte = 0;           // instruction count of the next arrival
    std::size_t bytesLostPoweredOff = 0;  // sent while DTR/RTS were low

    // The keyboard (keyboard.cpp).
    std::uint8_t keyboardData = 0;  // port 60h
    std::uint16_t pendingKey = 0;   // what the BIOS stores for the last press

    // DOS (dos.cpp).
    std::string console;          // what DOS printed
    bool programRunning = false;  // a program started by runProgram
    int exitCode = -1;
    bool stayedResident = false;
    std::uint16_t nextSegment = firstProgramSegment;  // where the next PSP goes
    std::uint16_t currentPsp = 0;

    // The display (video.cpp).
    std::uint8_t crtcIndex = 0;
    std::uint8_t crtc[32] = {};  // CRT controller registers (3D4h or 3B4h)
    std::uint8_t sequencerIndex = 0;
    std::uint8_t sequencer[8] = {};  // EGA/VGA sequencer (3C4h); [2] map mask
    std::uint8_t graphicsIndex = 0;
    std::uint8_t graphics[16] = {};  // EGA/VGA graphics controller (3CEh); [4] read map
    std::vector<Bytes> planes;       // the four planes, in modes 0Dh to 12h
};

struct PcDeleter {
    void operator()(Pc* pc) const;
};
using PcHandle = std::unique_ptr<Pc, PcDeleter>;

// A PC with its memory mapped and nothing in it; null engine (and a fault)
// when Unicorn cannot start. makePc (pc.h) builds the machine on it.
PcHandle openPc(const PcConfig& config);

// Records a fault and stops the CPU before the next instruction.
void fault(Pc& pc, const std::string& what);

// A linear address, a port or a number as faults print it: "003F8h".
std::string hexValue(std::uint32_t value);

// Memory.
std::uint8_t peekByte(const Pc& pc, std::uint32_t address);
std::uint16_t peekWord(const Pc& pc, std::uint32_t address);
Bytes peekBytes(const Pc& pc, std::uint32_t address, std::size_t size);
void pokeBytes(Pc& pc, std::uint32_t address, const Bytes& bytes);
void pokeWord(Pc& pc, std::uint32_t address, std::uint16_t value);
std::uint32_t vectorTarget(const Pc& pc, std::uint8_t vector);  // linear address

// A word of the BIOS data area.
std::uint16_t biosWord(const Pc& pc, std::uint16_t offset);
void setBiosWord(Pc& pc, std::uint16_t offset, std::uint16_t value);

// The vector still leads to its own BIOS stub: nobody has taken it, and
// the PC's own services answer it.
bool isStub(const Pc& pc, std::uint8_t vector);

// The CPU's registers, by Unicorn's ids, and its flags.
std::uint32_t cpuFlags(const Pc& pc);
void setCpuFlags(Pc& pc, std::uint32_t value);
std::uint16_t cpuRegister(const Pc& pc, int id);
void setCpuRegister(Pc& pc, int id, std::uint16_t value);
std::uint32_t codeAddress(const Pc& pc);  // CS:IP, linear

// Unicorn keeps code it has translated even when the memory under it is
// written from outside: forget what it holds for these bytes.
void forgetCode(Pc& pc, std::uint32_t address, std::uint32_t size);

// Memory and registers of any Unicorn engine in 16-bit mode, for benches
// that build a machine of their own (the loader's bench does).
std::uint16_t readWord(struct uc_struct* engine, std::uint32_t address);
void writeBytes(struct uc_struct* engine, std::uint32_t address, const void* bytes, std::size_t size);
void writeWord(struct uc_struct* engine, std::uint32_t address, std::uint16_t value);
void setVector(struct uc_struct* engine, std::uint8_t vector, std::uint16_t segment, std::uint16_t offset);
std::uint16_t readRegister(struct uc_struct* engine, int id);
void writeRegister(struct uc_struct* engine, int id, std::uint16_t value);

}  // namespace pcsim
