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
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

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
    std::uint16_t mousePort = 0x3F8;  // UART the mouse is plugged into
    std::uint8_t videoMode = 3;       // BIOS video mode (3: 80x25 colour)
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
constexpr std::uint16_t firstProgramSegment = 0x0100;
constexpr std::uint16_t environmentSegment = 0x0060;
constexpr std::uint16_t topOfMemory = 0xA000;
constexpr std::uint16_t idleSegment = 0x8000;  // the application's idle loop
constexpr std::uint16_t biosSegment = 0xF000;
constexpr std::uint16_t colourText = 0xB800;
constexpr std::uint16_t monoText = 0xB000;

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

struct Pc {
    struct uc_struct* engine = nullptr;
    PcConfig config;
    std::vector<std::string> faults;  // anything that must not happen

    std::uint64_t instructions = 0;      // executed so far (the clock)
    std::uint64_t busyInstructions = 0;  // of those, outside the idle loop
    std::uint64_t nextTick = 0;
    std::uint64_t nextByte = 0;

    std::uint8_t picMask = 0;          // 8259 interrupt mask register
    std::uint8_t picRequest = 0;       // interrupt request register
    std::uint8_t picService = 0;       // in-service register
    std::vector<std::uint8_t> eoiLog;  // IRQ ended by each end-of-interrupt

    Uart uarts[3];                        // 3F8h IRQ4, 2F8h IRQ3, 3E8h IRQ4
    std::deque<std::uint8_t> wire;        // mouse bytes not yet arrived
    std::size_t bytesLostPoweredOff = 0;  // sent while DTR/RTS were low

    std::uint8_t keyboardData = 0;  // port 60h
    std::uint16_t pendingKey = 0;   // what the BIOS stores for the last press
    std::uint8_t speaker = 0;       // port 61h
    std::size_t beeps = 0;          // times the speaker was switched on

    std::string console;          // what DOS printed
    bool programRunning = false;  // a program started by runProgram
    int exitCode = -1;
    bool stayedResident = false;
    std::uint16_t nextSegment = firstProgramSegment;  // where the next PSP goes
    std::uint16_t currentPsp = 0;

    int pendingSoftwareInterrupt = -1;  // INT n to dispatch through the table
    std::int64_t codeStop = -1;         // linear address where the code hook stopped
    std::uint32_t trail[32] = {};       // the last instructions run (linear), for faults
    std::size_t trailNext = 0;
    bool watchWrites = false;
    std::vector<MemoryWrite> writes;  // while watchWrites

    std::uint8_t crtcIndex = 0;
    std::uint8_t crtc[32] = {};  // CRT controller registers (3D4h or 3B4h)
    std::uint8_t sequencerIndex = 0;
    std::uint8_t sequencer[8] = {};  // EGA/VGA sequencer (3C4h); [2] map mask
    std::uint8_t graphicsIndex = 0;
    std::uint8_t graphics[16] = {};  // EGA/VGA graphics controller (3CEh); [4] read map
    std::vector<Bytes> planes;       // the four planes, in modes 0Dh to 12h
    std::int64_t stopAddress = -1;   // linear address where callInterrupt ends
};

// Bytes of the planes at A000h in the 16-colour modes.
constexpr std::uint32_t planeSize = 0x10000;
// A plane's pattern byte at an offset: what is there before anything draws.
std::uint8_t planePattern(int plane, std::uint32_t offset);

struct PcDeleter {
    void operator()(Pc* pc) const;
};
using PcHandle = std::unique_ptr<Pc, PcDeleter>;

// A PC at power-on plus DOS: BIOS data, text screen filled with a pattern
// (screenPattern), every vector at a BIOS stub.
PcHandle makePc(const PcConfig& config);

// The text screen's pattern cell at a byte offset of video memory: what is
// there before anything draws.
std::uint16_t screenPattern(std::uint32_t offset);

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

// Runs the application's idle loop (interrupts on) until nothing is left to
// do: no mouse byte on the wire or in a UART, no interrupt requested or in
// service, and the CPU back in the loop. False (and a fault) when that takes
// longer than maxInstructions: a hang.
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

// The mouse sends bytes; they arrive one by one at the line's pace.
void sendMouse(Pc& pc, const Bytes& bytes);

// Packets as the two kinds of mouse send them. Buttons: bit 0 left, bit 1
// middle, bit 2 right. dy grows downwards.
Bytes threeBytePacket(int dx, int dy, unsigned buttons);        // 3 bytes
Bytes threeBytePacketMiddle(int dx, int dy, unsigned buttons);  // + 4th byte
Bytes fiveBytePacket(int dx, int dy, unsigned buttons);

// A key pressed on the keyboard (IRQ1; the BIOS stores it), then released.
void typeKey(Pc& pc, std::uint16_t key);

// The keys in the BIOS keyboard buffer, oldest first; take removes them as a
// program reading int 16h would.
std::vector<std::uint16_t> biosKeys(const Pc& pc);
std::vector<std::uint16_t> takeBiosKeys(Pc& pc, std::size_t most = SIZE_MAX);

// Memory.
std::uint8_t peekByte(const Pc& pc, std::uint32_t address);
std::uint16_t peekWord(const Pc& pc, std::uint32_t address);
Bytes peekBytes(const Pc& pc, std::uint32_t address, std::size_t size);
void pokeBytes(Pc& pc, std::uint32_t address, const Bytes& bytes);
void pokeWord(Pc& pc, std::uint32_t address, std::uint16_t value);
std::uint32_t vectorTarget(const Pc& pc, std::uint8_t vector);  // linear address

// The text screen: cells (character, attribute) of the active page.
std::vector<std::uint16_t> screenCells(const Pc& pc);

// The UART at a base address (3F8h, 2F8h or 3E8h).
const Uart& uartAt(const Pc& pc, std::uint16_t base);

// Memory and registers of any Unicorn engine in 16-bit mode, for benches
// that build a machine of their own (the loader's bench does).
std::uint16_t readWord(struct uc_struct* engine, std::uint32_t address);
void writeBytes(struct uc_struct* engine, std::uint32_t address, const void* bytes, std::size_t size);
void writeWord(struct uc_struct* engine, std::uint32_t address, std::uint16_t value);
void setVector(struct uc_struct* engine, std::uint8_t vector, std::uint16_t segment, std::uint16_t offset);
std::uint16_t readRegister(struct uc_struct* engine, int id);
void writeRegister(struct uc_struct* engine, int id, std::uint16_t value);

}  // namespace pcsim
