// pc.cpp - the simulated PC of pc.h.
//
// Unicorn runs the code; this file is the hardware and DOS around it. A code
// hook counts instructions, lets devices act when their time comes, and
// stops the CPU before the next instruction whenever an interrupt is due:
// the run loop then enters the interrupt exactly as the CPU would (flags,
// CS and IP pushed, IF and TF cleared, CS:IP from the table) and goes on.
// A software interrupt whose vector still leads to its BIOS stub is a
// service done here in C++ (DOS); any other goes through the table to the
// code it leads to.
#include "pcsim/pc.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace pcsim {
namespace {

constexpr std::uint32_t memorySize = 0x110000;          // the first megabyte and the HMA
constexpr std::uint64_t neverReached = memorySize - 1;  // "until" address for Unicorn
constexpr std::uint16_t stubBase = 0xE000;              // F000:E000+n: vector n's BIOS stub
constexpr std::uint16_t timerStub = 0xE200;             // F000: the BIOS IRQ0 handler
constexpr std::uint16_t keyboardStub = 0xE300;          // F000: the BIOS IRQ1 handler
constexpr std::uint8_t portBiosKeyboard = 0xE0;         // the stubs call back here
constexpr std::uint8_t portBiosTick = 0xE1;
constexpr std::uint8_t iret = 0xCF;
constexpr std::uint16_t biosData = 0x0040;
constexpr std::uint16_t idleStackTop = 0xFFFE;
constexpr std::uint16_t dosVersion = 0x1E03;  // 3.30

// The BIOS IRQ0 handler: counts the tick, calls int 1Ch, ends the interrupt.
const Bytes timerHandler = {0x50,                // push ax
                            0xE6, portBiosTick,  // out E1h, al   (tick count + 1, here in C++)
                            0xCD, 0x1C,          // int 1Ch
                            0xB0, 0x20,          // mov al, 20h
                            0xE6, 0x20,          // out 20h, al
                            0x58,                // pop ax
                            0xCF};               // iret

// The BIOS IRQ1 handler: reads the scan code and stores the key.
const Bytes keyboardHandler = {0x50,                    // push ax
                               0xE4, 0x60,              // in al, 60h
                               0xE6, portBiosKeyboard,  // out E0h, al (key into the buffer, here in C++)
                               0xB0, 0x20,              // mov al, 20h
                               0xE6, 0x20,              // out 20h, al
                               0x58,                    // pop ax
                               0xCF};                   // iret

const Bytes idleLoop = {0xFB, 0xEB, 0xFE};  // sti; jmp $

std::uint16_t reg(uc_engine* engine, int id) { return readRegister(engine, id); }

void setReg(uc_engine* engine, int id, std::uint16_t value) { writeRegister(engine, id, value); }

std::uint32_t flags(uc_engine* engine) {
    std::uint32_t value = 0;
    uc_reg_read(engine, UC_X86_REG_EFLAGS, &value);
    return value;
}

void setFlags(uc_engine* engine, std::uint32_t value) { uc_reg_write(engine, UC_X86_REG_EFLAGS, &value); }

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%05Xh", static_cast<unsigned>(value));
    return text;
}

void fault(Pc& pc, const std::string& what) {
    pc.faults.push_back(what);
    uc_emu_stop(pc.engine);
}

Uart* uartOfPort(Pc& pc, std::uint16_t port) {
    for (Uart& uart : pc.uarts)
        if (port >= uart.base && port < uart.base + 8) return &uart;
    return nullptr;
}

Uart* mouseUart(Pc& pc) { return uartOfPort(pc, pc.config.mousePort); }

// The 8259: the interrupt due now, if any: the highest-priority request
// that is not masked and has no equal or higher-priority one in service.
int dueIrq(const Pc& pc) {
    const std::uint8_t requests = pc.picRequest & static_cast<std::uint8_t>(~pc.picMask);
    for (int irq = 0; irq < 8; ++irq) {
        if (pc.picService & (1u << irq)) return -1;
        if (requests & (1u << irq)) return irq;
    }
    return -1;
}

// A UART's interrupt line: OUT2 on, received-data interrupt enabled, a byte
// waiting. The 8259 latches a rising edge.
void updateLine(Pc& pc, Uart& uart) {
    const bool high = (uart.mcr & 0x08) && (uart.ier & 0x01) && uart.dataReady;
    if (high && !uart.lineHigh) pc.picRequest |= static_cast<std::uint8_t>(1u << uart.irq);
    uart.lineHigh = high;
}

bool mousePowered(const Uart& uart) { return (uart.mcr & 0x03) == 0x03; }

// A byte from the mouse reaches the UART, read as the UART's settings make
// it: a 7N1 byte read as 8N1 gains bit 7 (its stop bit); an 8N1 byte read as
// 7N1 loses bit 7 and, when that bit was 0, arrives with a framing error; at
// another speed it is garbage with a framing error.
void arrive(Pc& pc, Uart& uart, std::uint8_t byte) {
    const bool mouseSevenBits = pc.config.mouse == MouseKind::threeByte;
    const bool uartSevenBits = (uart.lcr & 0x03) == 0x02;
    std::uint8_t errors = 0;
    if (uart.divisor != 96) {
        byte = 0xFF;
        errors |= 0x08;
    } else if (mouseSevenBits && !uartSevenBits) {
        byte |= 0x80;
    } else if (!mouseSevenBits && uartSevenBits) {
        if (!(byte & 0x80)) errors |= 0x08;
        byte &= 0x7F;
    } else if (mouseSevenBits) {
        byte &= 0x7F;
    }
    if (uart.dataReady) errors |= 0x02;  // overrun: the byte not read is lost
    uart.receive = byte;
    uart.lineErrors |= errors;
    uart.dataReady = true;
    updateLine(pc, uart);
}

void writeMcr(Pc& pc, Uart& uart, std::uint8_t value) {
    const bool wasPowered = mousePowered(uart);
    uart.mcr = value;
    if (&uart == mouseUart(pc) && !wasPowered && mousePowered(uart) && pc.config.mouse == MouseKind::threeByte) {
        pc.wire.push_front('M');
        pc.nextByte = pc.instructions + pc.config.byteInstructions / 4;
    }
    updateLine(pc, uart);
}

std::uint8_t uartIn(Pc& pc, Uart& uart, std::uint16_t port) {
    const bool latch = uart.lcr & 0x80;
    switch (port - uart.base) {
    case 0:
        if (latch) return static_cast<std::uint8_t>(uart.divisor & 0xFF);
        uart.dataReady = false;
        updateLine(pc, uart);
        return uart.receive;
    case 1:
        return latch ? static_cast<std::uint8_t>(uart.divisor >> 8) : uart.ier;
    case 2:
        return ((uart.ier & 0x01) && uart.dataReady) ? 0x04 : 0x01;
    case 3:
        return uart.lcr;
    case 4:
        return uart.mcr;
    case 5: {
        const std::uint8_t status = static_cast<std::uint8_t>(0x60 | uart.lineErrors | (uart.dataReady ? 1 : 0));
        uart.lineErrors = 0;
        return status;
    }
    case 6:
        // CTS and DSR follow RTS and DTR through the mouse's wiring.
        return mousePowered(uart) ? 0x30 : 0x00;
    default:
        return uart.scratch;
    }
}

void uartOut(Pc& pc, Uart& uart, std::uint16_t port, std::uint8_t value) {
    const bool latch = uart.lcr & 0x80;
    switch (port - uart.base) {
    case 0:
        if (latch) uart.divisor = static_cast<std::uint16_t>((uart.divisor & 0xFF00) | value);
        // a byte to send goes nowhere: the mouse does not listen
        break;
    case 1:
        if (latch)
            uart.divisor = static_cast<std::uint16_t>((uart.divisor & 0x00FF) | (value << 8));
        else
            uart.ier = value;
        updateLine(pc, uart);
        break;
    case 3:
        uart.lcr = value;
        break;
    case 4:
        writeMcr(pc, uart, value);
        break;
    case 7:
        uart.scratch = value;
        break;
    default:
        break;
    }
}

std::uint16_t biosKeyboardStart(const Pc& pc) {
    return pc.config.keyboardRingWords ? peekWord(pc, linear(biosData, 0x80)) : 0x1E;
}

std::uint16_t biosKeyboardEnd(const Pc& pc) {
    return pc.config.keyboardRingWords ? peekWord(pc, linear(biosData, 0x82)) : 0x3E;
}

// The BIOS keyboard handler's work: a key press goes into the ring unless
// it is full.
void biosStoreKey(Pc& pc, std::uint8_t scan) {
    if (scan & 0x80) return;
    const std::uint16_t head = peekWord(pc, linear(biosData, 0x1A));
    const std::uint16_t tail = peekWord(pc, linear(biosData, 0x1C));
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next >= biosKeyboardEnd(pc)) next = biosKeyboardStart(pc);
    if (next == head) return;
    pokeWord(pc, linear(biosData, tail), pc.pendingKey);
    pokeWord(pc, linear(biosData, 0x1C), next);
}

bool planarMode(const Pc& pc) { return pc.config.videoMode >= 0x0D && pc.config.videoMode <= 0x12; }

// What the CPU sees at A000h: the plane the read map selects.
void showReadPlane(Pc& pc) {
    if (!planarMode(pc)) return;
    pokeBytes(pc, linear(0xA000, 0), pc.planes[pc.graphics[4] & 3]);
}

// Writes to A000h in write mode 0 with no logical function, no set/reset
// and all bits: the byte goes to every plane of the map mask. Anything else
// is not simulated and is a fault.
void writePlanes(Pc& pc, std::uint32_t address, int size, std::uint64_t value) {
    if (pc.graphics[5] != 0 || pc.graphics[3] != 0 || pc.graphics[1] != 0 || pc.graphics[8] != 0xFF) {
        fault(pc, "a write to A000h in a graphics controller setting not simulated");
        return;
    }
    for (int i = 0; i < size; ++i) {
        const std::uint32_t offset = address - linear(0xA000, 0) + static_cast<std::uint32_t>(i);
        if (offset >= planeSize) break;
        for (int plane = 0; plane < 4; ++plane)
            if (pc.sequencer[2] & (1u << plane)) pc.planes[plane][offset] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The display's index/data register pairs.
bool displayOut(Pc& pc, std::uint32_t port, std::uint8_t byte) {
    switch (port) {
    case 0x3D4:
    case 0x3B4:
        pc.crtcIndex = byte & 0x1F;
        return true;
    case 0x3D5:
    case 0x3B5:
        pc.crtc[pc.crtcIndex] = byte;
        return true;
    case 0x3C4:
        pc.sequencerIndex = byte & 7;
        return true;
    case 0x3C5:
        pc.sequencer[pc.sequencerIndex] = byte;
        showReadPlane(pc);
        return true;
    case 0x3CE:
        pc.graphicsIndex = byte & 0x0F;
        return true;
    case 0x3CF:
        pc.graphics[pc.graphicsIndex] = byte;
        showReadPlane(pc);
        return true;
    default:
        return false;
    }
}

std::uint32_t onIn(uc_engine*, std::uint32_t port, int size, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    if (size != 1) {
        fault(pc, "IN of " + std::to_string(size) + " bytes from port " + hex(port));
        return 0xFF;
    }
    if (Uart* uart = uartOfPort(pc, static_cast<std::uint16_t>(port)))
        return uartIn(pc, *uart, static_cast<std::uint16_t>(port));
    switch (port) {
    case 0x20:
        return pc.picRequest;
    case 0x21:
        return pc.picMask;
    case 0x60:
        return pc.keyboardData;
    case 0x61:
        return pc.speaker;
    default:
        fault(pc, "IN from port " + hex(port));
        return 0xFF;
    }
}

void onOut(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    if (size != 1) {
        fault(pc, "OUT of " + std::to_string(size) + " bytes to port " + hex(port));
        return;
    }
    if (Uart* uart = uartOfPort(pc, static_cast<std::uint16_t>(port))) {
        uartOut(pc, *uart, static_cast<std::uint16_t>(port), byte);
        return;
    }
    if (displayOut(pc, port, byte)) return;
    switch (port) {
    case 0x20:
        if (byte == 0x20) {  // non-specific end of interrupt
            for (int irq = 0; irq < 8; ++irq) {
                if (pc.picService & (1u << irq)) {
                    pc.picService &= static_cast<std::uint8_t>(~(1u << irq));
                    pc.eoiLog.push_back(static_cast<std::uint8_t>(irq));
                    break;
                }
            }
        } else {
            fault(pc, "8259 command " + hex(byte));
        }
        break;
    case 0x21:
        pc.picMask = byte;
        break;
    case 0x42:
    case 0x43:
        break;  // the speaker's tone
    case 0x61:
        if ((byte & 0x03) == 0x03 && (pc.speaker & 0x03) != 0x03) ++pc.beeps;
        pc.speaker = byte;
        break;
    case portBiosKeyboard:
        biosStoreKey(pc, byte);
        break;
    case portBiosTick: {
        const std::uint32_t ticks = static_cast<std::uint32_t>(peekWord(pc, linear(biosData, 0x6C)) |
                                                               (peekWord(pc, linear(biosData, 0x6E)) << 16));
        pokeWord(pc, linear(biosData, 0x6C), static_cast<std::uint16_t>(ticks + 1));
        pokeWord(pc, linear(biosData, 0x6E), static_cast<std::uint16_t>((ticks + 1) >> 16));
        break;
    }
    default:
        fault(pc, "OUT to port " + hex(port));
    }
}

bool inIdleLoop(std::uint64_t address) {
    return address >= linear(idleSegment, 0) &&
           address < linear(idleSegment, static_cast<std::uint16_t>(idleLoop.size()));
}

// Before every instruction: the clock, the devices, and whether an
// interrupt is due (then stop, and the run loop enters it).
void onCode(uc_engine* engine, std::uint64_t address, std::uint32_t, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    ++pc.instructions;
    pc.trail[pc.trailNext++ % std::size(pc.trail)] = static_cast<std::uint32_t>(address);
    if (!inIdleLoop(address)) ++pc.busyInstructions;
    if (pc.instructions >= pc.nextTick) {
        pc.picRequest |= 0x01;
        pc.nextTick = pc.instructions + pc.config.ticksInstructions;
    }
    if (!pc.wire.empty() && pc.instructions >= pc.nextByte) {
        Uart* uart = mouseUart(pc);
        if (uart && mousePowered(*uart))
            arrive(pc, *uart, pc.wire.front());
        else
            ++pc.bytesLostPoweredOff;
        pc.wire.pop_front();
        pc.nextByte = pc.instructions + pc.config.byteInstructions;
    }
    if (static_cast<std::int64_t>(address) == pc.stopAddress || ((flags(engine) & 0x200) && dueIrq(pc) >= 0)) {
        pc.codeStop = static_cast<std::int64_t>(address);
        uc_emu_stop(engine);
    }
}

void onWrite(uc_engine* engine, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    if (!pc.planes.empty() && address >= linear(0xA000, 0) && address < linear(0xA000, 0) + planeSize)
        writePlanes(pc, static_cast<std::uint32_t>(address), size, static_cast<std::uint64_t>(value));
    if (!pc.watchWrites) return;
    const std::uint32_t code = linear(reg(engine, UC_X86_REG_CS), reg(engine, UC_X86_REG_IP));
    pc.writes.push_back({static_cast<std::uint32_t>(address), size, code});
}

bool onInvalid(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    pc.faults.push_back("access outside memory at " + hex(static_cast<std::uint32_t>(address)));
    return false;
}

void endProgram(Pc& pc, int code, bool resident) {
    pc.exitCode = code;
    pc.stayedResident = resident;
    pc.programRunning = false;
    uc_emu_stop(pc.engine);
}

// DOS, as far as a driver and a menu program need it.
void dos(Pc& pc) {
    uc_engine* engine = pc.engine;
    const std::uint16_t ax = reg(engine, UC_X86_REG_AX);
    const std::uint8_t function = static_cast<std::uint8_t>(ax >> 8);
    const std::uint8_t al = static_cast<std::uint8_t>(ax);
    const std::uint16_t ds = reg(engine, UC_X86_REG_DS);
    const std::uint16_t dx = reg(engine, UC_X86_REG_DX);
    switch (function) {
    case 0x02:
        pc.console.push_back(static_cast<char>(dx & 0xFF));
        break;
    case 0x09: {
        for (std::uint32_t i = 0;; ++i) {
            if (i == 4096) {
                fault(pc, "print without \"$\"");
                return;
            }
            const char c = static_cast<char>(peekByte(pc, linear(ds, static_cast<std::uint16_t>(dx + i))));
            if (c == '$') break;
            pc.console.push_back(c);
        }
        setReg(engine, UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | '$'));
        break;
    }
    case 0x25:
        pokeWord(pc, al * 4u, dx);
        pokeWord(pc, al * 4u + 2, ds);
        break;
    case 0x30:
        setReg(engine, UC_X86_REG_AX, dosVersion);
        setReg(engine, UC_X86_REG_BX, 0);
        setReg(engine, UC_X86_REG_CX, 0);
        break;
    case 0x31: {
        std::uint32_t end = pc.currentPsp + static_cast<std::uint32_t>(dx);
        if (dx < 6 || end > topOfMemory) {
            fault(pc, "stay resident with " + std::to_string(dx) + " paragraphs");
            return;
        }
        pc.nextSegment = static_cast<std::uint16_t>(end);
        endProgram(pc, al, true);
        break;
    }
    case 0x35:
        setReg(engine, UC_X86_REG_BX, peekWord(pc, al * 4u));
        setReg(engine, UC_X86_REG_ES, peekWord(pc, al * 4u + 2));
        break;
    case 0x49: {
        // Only blocks DOS handed out may be freed: the environment or a
        // resident program's PSP.
        const std::uint16_t es = reg(engine, UC_X86_REG_ES);
        std::uint32_t result = flags(engine) & ~1u;
        if (es != environmentSegment && (es < firstProgramSegment || es >= topOfMemory)) {
            fault(pc, "free memory at segment " + hex(es));
            result |= 1;
        }
        setFlags(engine, result);
        break;
    }
    case 0x4C:
        endProgram(pc, al, false);
        break;
    default:
        fault(pc, "DOS function " + hex(function));
    }
}

// The vector still leads to its own BIOS stub: the PC's services answer.
bool isStub(const Pc& pc, std::uint8_t vector) {
    return vectorTarget(pc, vector) == linear(biosSegment, static_cast<std::uint16_t>(stubBase + vector));
}

void onInterrupt(uc_engine*, std::uint32_t number, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    const std::uint8_t vector = static_cast<std::uint8_t>(number);
    if (vector == 0x21 && isStub(pc, vector)) {
        dos(pc);
    } else if (vector == 0x20 && isStub(pc, vector)) {
        endProgram(pc, 0, false);
    } else {
        pc.pendingSoftwareInterrupt = vector;
        uc_emu_stop(pc.engine);
    }
}

void push(Pc& pc, std::uint16_t value) {
    const std::uint16_t sp = static_cast<std::uint16_t>(reg(pc.engine, UC_X86_REG_SP) - 2);
    setReg(pc.engine, UC_X86_REG_SP, sp);
    pokeWord(pc, linear(reg(pc.engine, UC_X86_REG_SS), sp), value);
}

// Enters an interrupt as the CPU does.
void enterInterrupt(Pc& pc, std::uint8_t vector) {
    uc_engine* engine = pc.engine;
    const std::uint32_t oldFlags = flags(engine);
    push(pc, static_cast<std::uint16_t>(oldFlags));
    push(pc, reg(engine, UC_X86_REG_CS));
    push(pc, reg(engine, UC_X86_REG_IP));
    setFlags(engine, oldFlags & ~0x300u);
    setReg(engine, UC_X86_REG_CS, peekWord(pc, vector * 4u + 2));
    setReg(engine, UC_X86_REG_IP, peekWord(pc, vector * 4u));
}

// The fault of a CPU that stopped: where, and the instructions before.
std::string cpuStopped(const Pc& pc, uc_err error) {
    std::string text("CPU stopped: ");
    text.append(uc_strerror(error));
    text.append(" at ");
    text.append(hex(linear(reg(pc.engine, UC_X86_REG_CS), reg(pc.engine, UC_X86_REG_IP))));
    text.append(" after");
    for (std::size_t i = 0; i < std::size(pc.trail); ++i) {
        text.push_back(' ');
        text.append(hex(pc.trail[(pc.trailNext + i) % std::size(pc.trail)]));
    }
    return text;
}

// Unicorn 2 leaves a linear address in IP when it stops in a code hook or at
// the end of its instruction count, while the code segment is not 64 KB
// aligned; a stop in an interrupt hook leaves IP right. Put it right.
void resumeHere(Pc& pc, std::uint64_t limit) {
    std::uint32_t at = 0;
    if (pc.codeStop >= 0) {
        at = static_cast<std::uint32_t>(pc.codeStop);
    } else if (pc.instructions >= limit) {
        std::uint32_t eip = 0;
        uc_reg_read(pc.engine, UC_X86_REG_EIP, &eip);
        at = eip;
    } else {
        return;
    }
    const std::uint32_t base = linear(reg(pc.engine, UC_X86_REG_CS), 0);
    setReg(pc.engine, UC_X86_REG_IP, static_cast<std::uint16_t>(at - base));
    pc.codeStop = -1;
}

// Runs until stop() says so or the budget is spent (false then).
template <typename Stop>
bool run(Pc& pc, std::uint64_t budget, Stop stop) {
    const std::uint64_t limit = pc.instructions + budget;
    while (!stop()) {
        if (!pc.faults.empty()) return false;
        if (pc.instructions >= limit) return false;
        if (pc.pendingSoftwareInterrupt >= 0) {
            const std::uint8_t vector = static_cast<std::uint8_t>(pc.pendingSoftwareInterrupt);
            pc.pendingSoftwareInterrupt = -1;
            enterInterrupt(pc, vector);
            continue;
        }
        if ((flags(pc.engine) & 0x200)) {
            const int irq = dueIrq(pc);
            if (irq >= 0) {
                pc.picRequest &= static_cast<std::uint8_t>(~(1u << irq));
                pc.picService |= static_cast<std::uint8_t>(1u << irq);
                enterInterrupt(pc, static_cast<std::uint8_t>(irq < 8 ? 8 + irq : irq));
                continue;
            }
        }
        // Unicorn takes the start as a linear address in 16-bit mode.
        const std::uint32_t at = linear(reg(pc.engine, UC_X86_REG_CS), reg(pc.engine, UC_X86_REG_IP));
        pc.codeStop = -1;
        const uc_err error = uc_emu_start(pc.engine, at, neverReached, 0, limit - pc.instructions);
        resumeHere(pc, limit);
        if (error != UC_ERR_OK) {
            pc.faults.push_back(cpuStopped(pc, error));
            return false;
        }
    }
    return true;
}

void startIdle(Pc& pc) {
    const std::uint16_t cs = reg(pc.engine, UC_X86_REG_CS);
    if (cs == idleSegment) return;
    setReg(pc.engine, UC_X86_REG_CS, idleSegment);
    setReg(pc.engine, UC_X86_REG_IP, 0);
    setReg(pc.engine, UC_X86_REG_SS, idleSegment);
    setReg(pc.engine, UC_X86_REG_SP, idleStackTop);
    setReg(pc.engine, UC_X86_REG_DS, idleSegment);
    setReg(pc.engine, UC_X86_REG_ES, idleSegment);
    setFlags(pc.engine, 0x0202);
}

bool quiet(Pc& pc) {
    if (!pc.wire.empty() || pc.picRequest & ~pc.picMask || pc.picService) return false;
    for (const Uart& uart : pc.uarts)
        if (uart.dataReady && (uart.ier & 1) && (uart.mcr & 8)) return false;
    const std::uint32_t at = linear(reg(pc.engine, UC_X86_REG_CS), reg(pc.engine, UC_X86_REG_IP));
    return inIdleLoop(at);
}

void buildPc(Pc& pc) {
    const PcConfig& config = pc.config;
    // Every vector leads to a stub of its own, an iret.
    const Bytes stubs(256, iret);
    pokeBytes(pc, linear(biosSegment, stubBase), stubs);
    for (int vector = 0; vector < 256; ++vector) {
        pokeWord(pc, vector * 4u, static_cast<std::uint16_t>(stubBase + vector));
        pokeWord(pc, vector * 4u + 2, biosSegment);
    }
    pokeBytes(pc, linear(biosSegment, timerStub), timerHandler);
    pokeWord(pc, 0x08 * 4, timerStub);
    pokeBytes(pc, linear(biosSegment, keyboardStub), keyboardHandler);
    pokeWord(pc, 0x09 * 4, keyboardStub);
    // Interrupt 33h: no mouse driver at all.
    pokeWord(pc, 0x33 * 4, 0);
    pokeWord(pc, 0x33 * 4 + 2, 0);

    // The BIOS data area.
    const std::uint32_t bda = linear(biosData, 0);
    pokeWord(pc, bda + 0x00, 0x03F8);  // COM1
    pokeWord(pc, bda + 0x02, 0x02F8);  // COM2
    pokeWord(pc, bda + 0x10, config.videoMode == 7 ? 0x0031 : 0x0021);
    pokeWord(pc, bda + 0x1A, 0x1E);
    pokeWord(pc, bda + 0x1C, 0x1E);
    pokeBytes(pc, bda + 0x49, {config.videoMode});
    pokeWord(pc, bda + 0x4A, config.columns);
    pokeWord(pc, bda + 0x4C, static_cast<std::uint16_t>(config.columns * config.rows * 2));
    pokeWord(pc, bda + 0x4E, config.pageStart);
    pokeBytes(pc, bda + 0x50 + 2 * config.activePage, {config.cursorColumn, config.cursorRow});
    pokeBytes(pc, bda + 0x62, {config.activePage});
    pokeWord(pc, bda + 0x63, config.videoMode == 7 ? 0x3B4 : 0x3D4);
    if (config.keyboardRingWords) {
        pokeWord(pc, bda + 0x80, 0x1E);
        pokeWord(pc, bda + 0x82, 0x3E);
    }
    pokeBytes(pc, bda + 0x84, {static_cast<std::uint8_t>(config.biosKnowsRows ? config.rows - 1 : 0)});

    // Both text buffers hold a pattern, so that whatever a driver saves and
    // restores can be checked cell by cell.
    for (std::uint16_t segment : {colourText, monoText}) {
        Bytes screen(0x8000);
        for (std::uint32_t offset = 0; offset < screen.size(); offset += 2) {
            const std::uint16_t cell = screenPattern(offset);
            screen[offset] = static_cast<std::uint8_t>(cell);
            screen[offset + 1] = static_cast<std::uint8_t>(cell >> 8);
        }
        pokeBytes(pc, linear(segment, 0), screen);
    }

    // The 16-colour modes: four planes with patterns of their own, the BIOS
    // settings in the registers (all planes written, plane 0 read).
    if (planarMode(pc)) {
        pc.planes.assign(4, Bytes(planeSize));
        for (int plane = 0; plane < 4; ++plane)
            for (std::uint32_t offset = 0; offset < planeSize; ++offset)
                pc.planes[plane][offset] = planePattern(plane, offset);
        pc.sequencer[2] = 0x0F;
        pc.graphics[8] = 0xFF;
        showReadPlane(pc);
    }

    pokeBytes(pc, linear(environmentSegment, 0), {'P', 'A', 'T', 'H', '=', 0, 0, 0});
    pokeBytes(pc, linear(idleSegment, 0), idleLoop);
    pc.picMask = config.initialMask;
    pc.uarts[0].base = 0x3F8;
    pc.uarts[0].irq = 4;
    pc.uarts[1].base = 0x2F8;
    pc.uarts[1].irq = 3;
    pc.uarts[2].base = 0x3E8;
    pc.uarts[2].irq = 4;
    pc.nextTick = config.ticksInstructions;
    startIdle(pc);
}

}  // namespace

void PcDeleter::operator()(Pc* pc) const {
    if (pc->engine) uc_close(pc->engine);
    delete pc;
}

std::uint8_t planePattern(int plane, std::uint32_t offset) {
    return static_cast<std::uint8_t>(offset * 7 + static_cast<std::uint32_t>(plane) * 61 + (offset >> 8));
}

std::uint16_t screenPattern(std::uint32_t offset) {
    const std::uint32_t cell = offset / 2;
    const std::uint8_t character = static_cast<std::uint8_t>('A' + cell % 26);
    const std::uint8_t attribute = static_cast<std::uint8_t>(0x10 + (cell / 7) % 0x60);
    return static_cast<std::uint16_t>(character | (attribute << 8));
}

PcHandle makePc(const PcConfig& config) {
    PcHandle pc(new Pc);
    pc->config = config;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &pc->engine) != UC_ERR_OK) {
        pc->engine = nullptr;
        pc->faults.push_back("Unicorn cannot start");
        return pc;
    }
    uc_mem_map(pc->engine, 0, memorySize, UC_PROT_ALL);
    buildPc(*pc);
    uc_hook hook;
    uc_hook_add(pc->engine, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), pc.get(), 1, 0);
    uc_hook_add(pc->engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), pc.get(), 1, 0);
    uc_hook_add(pc->engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), pc.get(), 1, 0, UC_X86_INS_IN);
    uc_hook_add(pc->engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), pc.get(), 1, 0, UC_X86_INS_OUT);
    uc_hook_add(pc->engine, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWrite), pc.get(), 1, 0);
    uc_hook_add(pc->engine, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(onInvalid), pc.get(), 1, 0);
    return pc;
}

ProgramRun runProgram(Pc& pc, const Bytes& program, const std::string& tail, std::uint64_t maxInstructions) {
    ProgramRun result;
    if (!pc.engine || program.size() > 0xFE00 - 0x100) {
        pc.faults.push_back("program cannot be loaded");
        return result;
    }
    const std::uint16_t psp = pc.nextSegment;
    result.psp = psp;
    pc.currentPsp = psp;
    Bytes header(0x100, 0);
    header[0] = 0xCD;
    header[1] = 0x20;
    header[2] = static_cast<std::uint8_t>(topOfMemory & 0xFF);
    header[3] = static_cast<std::uint8_t>(topOfMemory >> 8);
    header[0x2C] = static_cast<std::uint8_t>(environmentSegment & 0xFF);
    header[0x2D] = static_cast<std::uint8_t>(environmentSegment >> 8);
    const std::size_t tailLength = std::min<std::size_t>(tail.size(), 126);
    header[0x80] = static_cast<std::uint8_t>(tailLength);
    std::copy(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(tailLength), header.begin() + 0x81);
    header[0x81 + tailLength] = 0x0D;
    pokeBytes(pc, linear(psp, 0), header);
    pokeBytes(pc, linear(psp, 0x100), program);
    pokeWord(pc, linear(psp, 0xFFFE), 0);
    // Unicorn keeps code it has translated even when the memory under it is
    // written from outside: forget what an earlier program left there.
    uc_ctl_remove_cache(pc.engine, linear(psp, 0), linear(psp, 0) + 0x10000);

    uc_engine* engine = pc.engine;
    for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) setReg(engine, id, psp);
    setReg(engine, UC_X86_REG_SP, 0xFFFE);
    setReg(engine, UC_X86_REG_IP, 0x100);
    setFlags(engine, 0x0202);

    const std::size_t printedBefore = pc.console.size();
    std::fill(std::begin(pc.trail), std::end(pc.trail), 0u);
    pc.programRunning = true;
    pc.exitCode = -1;
    pc.stayedResident = false;
    if (!run(pc, maxInstructions, [&] { return !pc.programRunning; }) && pc.programRunning) {
        pc.faults.push_back("the program did not end");
        pc.programRunning = false;
    }
    result.exitCode = pc.exitCode;
    result.resident = pc.stayedResident;
    result.console = pc.console.substr(printedBefore);
    startIdle(pc);
    return result;
}

bool settle(Pc& pc, std::uint64_t maxInstructions) {
    startIdle(pc);
    // One instruction at least, so that a stop left over is not taken for quiet.
    const bool done = run(pc, maxInstructions, [&] { return quiet(pc); });
    if (!done && pc.faults.empty())
        pc.faults.push_back("no rest after " + std::to_string(maxInstructions) + " instructions");
    return done;
}

void idle(Pc& pc, std::uint64_t instructions) {
    startIdle(pc);
    const std::uint64_t until = pc.instructions + instructions;
    run(pc, instructions, [&] { return pc.instructions >= until; });
}

Registers callInterrupt(Pc& pc, std::uint8_t vector, const Registers& in, std::uint64_t maxInstructions) {
    const std::uint32_t code = linear(callerSegment, 0);
    pokeBytes(pc, code, {0xCD, vector, 0xEB, 0xFE});  // int vector; jmp $
    uc_ctl_remove_cache(pc.engine, code, code + 16);
    uc_engine* engine = pc.engine;
    setReg(engine, UC_X86_REG_CS, callerSegment);
    setReg(engine, UC_X86_REG_IP, 0);
    setReg(engine, UC_X86_REG_SS, callerSegment);
    setReg(engine, UC_X86_REG_SP, 0xFFFE);
    const std::pair<int, std::uint16_t> inputs[] = {
        {UC_X86_REG_AX, in.ax}, {UC_X86_REG_BX, in.bx}, {UC_X86_REG_CX, in.cx},
        {UC_X86_REG_DX, in.dx}, {UC_X86_REG_SI, in.si}, {UC_X86_REG_DI, in.di},
        {UC_X86_REG_BP, in.bp}, {UC_X86_REG_DS, in.ds}, {UC_X86_REG_ES, in.es}};
    for (const auto& [id, value] : inputs) setReg(engine, id, value);
    setFlags(engine, 0x0202);
    pc.stopAddress = code + 2;
    // After the INT itself IP is already past it, with the interrupt still
    // to be entered: only a return with nothing pending ends the call.
    const bool returned = run(pc, maxInstructions, [&] {
        return pc.pendingSoftwareInterrupt < 0 &&
               linear(reg(engine, UC_X86_REG_CS), reg(engine, UC_X86_REG_IP)) == code + 2;
    });
    pc.stopAddress = -1;
    if (!returned && pc.faults.empty()) pc.faults.push_back("INT " + hex(vector) + " did not return");
    Registers out;
    out.ax = reg(engine, UC_X86_REG_AX);
    out.bx = reg(engine, UC_X86_REG_BX);
    out.cx = reg(engine, UC_X86_REG_CX);
    out.dx = reg(engine, UC_X86_REG_DX);
    out.si = reg(engine, UC_X86_REG_SI);
    out.di = reg(engine, UC_X86_REG_DI);
    out.bp = reg(engine, UC_X86_REG_BP);
    out.ds = reg(engine, UC_X86_REG_DS);
    out.es = reg(engine, UC_X86_REG_ES);
    out.flags = static_cast<std::uint16_t>(flags(engine));
    startIdle(pc);
    return out;
}

void sendMouse(Pc& pc, const Bytes& bytes) {
    if (pc.wire.empty()) pc.nextByte = pc.instructions + pc.config.byteInstructions;
    pc.wire.insert(pc.wire.end(), bytes.begin(), bytes.end());
}

namespace {

std::uint8_t clampCount(int value) {
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(value, -128, 127)));
}

}  // namespace

Bytes threeBytePacket(int dx, int dy, unsigned buttons) {
    const std::uint8_t x = clampCount(dx);
    const std::uint8_t y = clampCount(dy);
    std::uint8_t first = 0x40;
    if (buttons & 1) first |= 0x20;
    if (buttons & 4) first |= 0x10;
    first = static_cast<std::uint8_t>(first | ((y >> 6) << 2) | (x >> 6));
    return {first, static_cast<std::uint8_t>(x & 0x3F), static_cast<std::uint8_t>(y & 0x3F)};
}

Bytes threeBytePacketMiddle(int dx, int dy, unsigned buttons) {
    Bytes bytes = threeBytePacket(dx, dy, buttons);
    bytes.push_back((buttons & 2) ? 0x20 : 0x00);
    return bytes;
}

Bytes fiveBytePacket(int dx, int dy, unsigned buttons) {
    std::uint8_t first = 0x87;  // buttons are low when pressed
    if (buttons & 1) first &= ~0x04;
    if (buttons & 2) first &= ~0x02;
    if (buttons & 4) first &= ~0x01;
    // Two halves; Y grows upwards on this mouse.
    const int x1 = dx / 2, x2 = dx - dx / 2;
    const int y1 = -dy / 2, y2 = -dy - (-dy / 2);
    return {first, clampCount(x1), clampCount(y1), clampCount(x2), clampCount(y2)};
}

void typeKey(Pc& pc, std::uint16_t key) {
    const std::uint8_t scan = static_cast<std::uint8_t>(key >> 8);
    pc.pendingKey = key;
    pc.keyboardData = scan;
    pc.picRequest |= 0x02;
    settle(pc);
    pc.keyboardData = static_cast<std::uint8_t>(scan | 0x80);
    pc.picRequest |= 0x02;
    settle(pc);
}

std::vector<std::uint16_t> biosKeys(const Pc& pc) {
    std::vector<std::uint16_t> keys;
    std::uint16_t head = peekWord(pc, linear(biosData, 0x1A));
    const std::uint16_t tail = peekWord(pc, linear(biosData, 0x1C));
    const std::uint16_t start = biosKeyboardStart(pc);
    const std::uint16_t end = biosKeyboardEnd(pc);
    for (int guard = 0; head != tail && guard < 256; ++guard) {
        keys.push_back(peekWord(pc, linear(biosData, head)));
        head = static_cast<std::uint16_t>(head + 2);
        if (head >= end) head = start;
    }
    return keys;
}

std::vector<std::uint16_t> takeBiosKeys(Pc& pc, std::size_t most) {
    std::vector<std::uint16_t> keys = biosKeys(pc);
    if (keys.size() > most) keys.resize(most);
    std::uint16_t head = peekWord(pc, linear(biosData, 0x1A));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        head = static_cast<std::uint16_t>(head + 2);
        if (head >= biosKeyboardEnd(pc)) head = biosKeyboardStart(pc);
    }
    pokeWord(pc, linear(biosData, 0x1A), head);
    return keys;
}

std::uint16_t readWord(uc_engine* engine, std::uint32_t address) {
    std::uint8_t bytes[2] = {0, 0};
    uc_mem_read(engine, address, bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void writeBytes(uc_engine* engine, std::uint32_t address, const void* bytes, std::size_t size) {
    if (size) uc_mem_write(engine, address, bytes, size);
}

void writeWord(uc_engine* engine, std::uint32_t address, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    writeBytes(engine, address, bytes, 2);
}

void setVector(uc_engine* engine, std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
    writeWord(engine, vector * 4u, offset);
    writeWord(engine, vector * 4u + 2, segment);
}

std::uint16_t readRegister(uc_engine* engine, int id) {
    std::uint16_t value = 0;
    uc_reg_read(engine, id, &value);
    return value;
}

void writeRegister(uc_engine* engine, int id, std::uint16_t value) { uc_reg_write(engine, id, &value); }

std::uint8_t peekByte(const Pc& pc, std::uint32_t address) {
    std::uint8_t byte = 0;
    uc_mem_read(pc.engine, address, &byte, 1);
    return byte;
}

std::uint16_t peekWord(const Pc& pc, std::uint32_t address) { return readWord(pc.engine, address); }

Bytes peekBytes(const Pc& pc, std::uint32_t address, std::size_t size) {
    Bytes bytes(size);
    if (size) uc_mem_read(pc.engine, address, bytes.data(), size);
    return bytes;
}

void pokeBytes(Pc& pc, std::uint32_t address, const Bytes& bytes) {
    writeBytes(pc.engine, address, bytes.data(), bytes.size());
}

void pokeWord(Pc& pc, std::uint32_t address, std::uint16_t value) { writeWord(pc.engine, address, value); }

std::uint32_t vectorTarget(const Pc& pc, std::uint8_t vector) {
    return linear(peekWord(pc, vector * 4u + 2), peekWord(pc, vector * 4u));
}

std::vector<std::uint16_t> screenCells(const Pc& pc) {
    const std::uint16_t segment = pc.config.videoMode == 7 ? monoText : colourText;
    const std::size_t cells = static_cast<std::size_t>(pc.config.columns) * pc.config.rows;
    const Bytes bytes = peekBytes(pc, linear(segment, pc.config.pageStart), cells * 2);
    std::vector<std::uint16_t> result(cells);
    for (std::size_t i = 0; i < cells; ++i)
        result[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return result;
}

const Uart& uartAt(const Pc& pc, std::uint16_t base) {
    for (const Uart& uart : pc.uarts)
        if (uart.base == base) return uart;
    return pc.uarts[0];
}

}  // namespace pcsim
