// pc.cpp - the run loop of the simulated PC in pc.h.
//
// Unicorn runs the code; the devices are the hardware and DOS around it. A
// code hook counts instructions, lets the timer and the mouse's wire act
// when their time comes, and stops the CPU before the next instruction
// whenever an interrupt is due: the run loop then enters the interrupt
// exactly as the CPU would (flags, CS and IP pushed, IF and TF cleared,
// CS:IP from the table) and goes on. A software interrupt whose vector
// still leads to its BIOS stub is a service done in C++ (DOS); any other
// goes through the table to the code it leads to.
#include "pcsim/pc.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "pcsim/dos.h"
#include "pcsim/pic.h"
#include "pcsim/timer.h"

namespace pcsim {
namespace {

constexpr std::uint64_t neverReached = memorySize - 1;  // "until" address for Unicorn
constexpr std::uint16_t idleStackTop = 0xFFFE;
constexpr std::uint8_t mouseDriverVector = 0x33;
constexpr std::uint8_t opcodeJumpShort = 0xEB;
constexpr std::uint8_t jumpToItself = 0xFE;  // jmp $

const Bytes idleLoop = {0xFB, opcodeJumpShort, jumpToItself};  // sti; jmp $

std::uint32_t onIn(uc_engine*, std::uint32_t port, int size, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    if (size != 1) {
        fault(pc, "IN of " + std::to_string(size) + " bytes from port " + hexValue(port));
        return 0xFF;
    }
    const std::uint16_t at = static_cast<std::uint16_t>(port);
    std::uint8_t value = 0xFF;
    if (serialIn(pc, at, value) || picIn(pc, at, value) || keyboardIn(pc, at, value) || timerIn(pc, at, value))
        return value;
    fault(pc, "IN from port " + hexValue(port));
    return 0xFF;
}

void onOut(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    if (size != 1) {
        fault(pc, "OUT of " + std::to_string(size) + " bytes to port " + hexValue(port));
        return;
    }
    const std::uint16_t at = static_cast<std::uint16_t>(port);
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    if (serialOut(pc, at, byte) || videoOut(pc, at, byte) || picOut(pc, at, byte) || timerOut(pc, at, byte) ||
        keyboardOut(pc, at, byte))
        return;
    fault(pc, "OUT to port " + hexValue(port));
}

bool inIdleLoop(std::uint64_t address) {
    return address >= linear(idleSegment, 0) &&
           address < linear(idleSegment, static_cast<std::uint16_t>(idleLoop.size()));
}

// Nothing left to do: no mouse byte on the wire or in a UART, no interrupt
// requested or in service, and the CPU in the idle loop.
bool atRest(const Pc& pc, std::uint64_t address) { return inIdleLoop(address) && !serialBusy(pc) && !picBusy(pc); }

// Before every instruction: the clock, the devices, and whether an
// interrupt is due (then stop, and the run loop enters it).
void onCode(uc_engine* engine, std::uint64_t address, std::uint32_t, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    ++pc.instructions;
    pc.trail[pc.trailNext++ % std::size(pc.trail)] = static_cast<std::uint32_t>(address);
    if (!inIdleLoop(address)) ++pc.busyInstructions;
    timerClock(pc);
    serialClock(pc);
    if (static_cast<std::int64_t>(address) == pc.stopAddress || (pc.stopAtRest && atRest(pc, address)) ||
        ((cpuFlags(pc) & flagInterrupt) && dueIrq(pc) >= 0)) {
        pc.codeStop = static_cast<std::int64_t>(address);
        uc_emu_stop(engine);
    }
}

void onWrite(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    videoWrite(pc, static_cast<std::uint32_t>(address), size, static_cast<std::uint64_t>(value));
    if (!pc.watchWrites) return;
    pc.writes.push_back({static_cast<std::uint32_t>(address), size, codeAddress(pc)});
}

bool onInvalid(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    pc.faults.push_back("access outside memory at " + hexValue(static_cast<std::uint32_t>(address)));
    return false;
}

void onInterrupt(uc_engine*, std::uint32_t number, void* data) {
    Pc& pc = *static_cast<Pc*>(data);
    const std::uint8_t vector = static_cast<std::uint8_t>(number);
    if (dosInterrupt(pc, vector)) return;
    pc.pendingSoftwareInterrupt = vector;
    uc_emu_stop(pc.engine);
}

void push(Pc& pc, std::uint16_t value) {
    const std::uint16_t sp = static_cast<std::uint16_t>(cpuRegister(pc, UC_X86_REG_SP) - 2);
    setCpuRegister(pc, UC_X86_REG_SP, sp);
    pokeWord(pc, linear(cpuRegister(pc, UC_X86_REG_SS), sp), value);
}

// Enters an interrupt as the CPU does.
void enterInterrupt(Pc& pc, std::uint8_t vector) {
    const std::uint32_t oldFlags = cpuFlags(pc);
    push(pc, static_cast<std::uint16_t>(oldFlags));
    push(pc, cpuRegister(pc, UC_X86_REG_CS));
    push(pc, cpuRegister(pc, UC_X86_REG_IP));
    setCpuFlags(pc, oldFlags & ~(flagInterrupt | flagTrap));
    setCpuRegister(pc, UC_X86_REG_CS, peekWord(pc, vector * 4u + 2));
    setCpuRegister(pc, UC_X86_REG_IP, peekWord(pc, vector * 4u));
}

// The fault of a CPU that stopped: where, and the instructions before.
std::string cpuStopped(const Pc& pc, uc_err error) {
    std::string text("CPU stopped: ");
    text.append(uc_strerror(error));
    text.append(" at ");
    text.append(hexValue(codeAddress(pc)));
    text.append(" after");
    for (std::size_t i = 0; i < std::size(pc.trail); ++i) {
        text.push_back(' ');
        text.append(hexValue(pc.trail[(pc.trailNext + i) % std::size(pc.trail)]));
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
    const std::uint32_t base = linear(cpuRegister(pc, UC_X86_REG_CS), 0);
    setCpuRegister(pc, UC_X86_REG_IP, static_cast<std::uint16_t>(at - base));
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
        if (cpuFlags(pc) & flagInterrupt) {
            const int irq = dueIrq(pc);
            if (irq >= 0) {
                enterInterrupt(pc, acknowledgeIrq(pc, irq));
                continue;
            }
        }
        // Unicorn takes the start as a linear address in 16-bit mode.
        const std::uint32_t at = codeAddress(pc);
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
    if (cpuRegister(pc, UC_X86_REG_CS) == idleSegment) return;
    setCpuRegister(pc, UC_X86_REG_CS, idleSegment);
    setCpuRegister(pc, UC_X86_REG_IP, 0);
    setCpuRegister(pc, UC_X86_REG_SS, idleSegment);
    setCpuRegister(pc, UC_X86_REG_SP, idleStackTop);
    setCpuRegister(pc, UC_X86_REG_DS, idleSegment);
    setCpuRegister(pc, UC_X86_REG_ES, idleSegment);
    setCpuFlags(pc, flagInterrupt | flagAlwaysOne);
}

bool quiet(const Pc& pc) { return atRest(pc, codeAddress(pc)); }

void buildPc(Pc& pc) {
    // Every vector leads to a stub of its own, an iret.
    const Bytes stubs(256, opcodeIret);
    pokeBytes(pc, linear(biosSegment, stubBase), stubs);
    for (int vector = 0; vector < 256; ++vector) {
        pokeWord(pc, vector * 4u, static_cast<std::uint16_t>(stubBase + vector));
        pokeWord(pc, vector * 4u + 2, biosSegment);
    }
    installTimer(pc);
    installKeyboard(pc);
    // Interrupt 33h: no mouse driver at all.
    pokeWord(pc, mouseDriverVector * 4u, 0);
    pokeWord(pc, mouseDriverVector * 4u + 2, 0);
    installUarts(pc);
    installVideo(pc);
    installDos(pc);
    pokeBytes(pc, linear(idleSegment, 0), idleLoop);
    pc.picMask = pc.config.initialMask;
    startIdle(pc);
}

}  // namespace

PcHandle makePc(const PcConfig& config) {
    PcHandle pc = openPc(config);
    if (!pc->engine) return pc;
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
    if (!pc.engine || program.size() > largestProgram) {
        pc.faults.push_back("program cannot be loaded");
        return result;
    }
    result.psp = loadProgram(pc, program, tail);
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
    bool done = run(pc, maxInstructions, [&] { return quiet(pc); });
    if (!done && pc.faults.empty()) {
        // A tick or a mouse byte that came due just as the budget ran out is
        // no hang: what it started gets a tick's time to end, and the PC
        // stops as soon as it is at rest.
        pc.stopAtRest = true;
        done = run(pc, pc.config.ticksInstructions, [&] { return quiet(pc); });
        pc.stopAtRest = false;
    }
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
    pokeBytes(pc, code, {opcodeInt, vector, opcodeJumpShort, jumpToItself});  // int vector; jmp $
    forgetCode(pc, code, 16);
    setCpuRegister(pc, UC_X86_REG_CS, callerSegment);
    setCpuRegister(pc, UC_X86_REG_IP, 0);
    setCpuRegister(pc, UC_X86_REG_SS, callerSegment);
    setCpuRegister(pc, UC_X86_REG_SP, 0xFFFE);
    const std::pair<int, std::uint16_t> inputs[] = {
        {UC_X86_REG_AX, in.ax}, {UC_X86_REG_BX, in.bx}, {UC_X86_REG_CX, in.cx},
        {UC_X86_REG_DX, in.dx}, {UC_X86_REG_SI, in.si}, {UC_X86_REG_DI, in.di},
        {UC_X86_REG_BP, in.bp}, {UC_X86_REG_DS, in.ds}, {UC_X86_REG_ES, in.es}};
    for (const auto& [id, value] : inputs) setCpuRegister(pc, id, value);
    setCpuFlags(pc, flagInterrupt | flagAlwaysOne);
    pc.stopAddress = code + 2;
    // After the INT itself IP is already past it, with the interrupt still
    // to be entered: only a return with nothing pending ends the call.
    const bool returned =
        run(pc, maxInstructions, [&] { return pc.pendingSoftwareInterrupt < 0 && codeAddress(pc) == code + 2; });
    pc.stopAddress = -1;
    if (!returned && pc.faults.empty()) pc.faults.push_back("INT " + hexValue(vector) + " did not return");
    Registers out;
    out.ax = cpuRegister(pc, UC_X86_REG_AX);
    out.bx = cpuRegister(pc, UC_X86_REG_BX);
    out.cx = cpuRegister(pc, UC_X86_REG_CX);
    out.dx = cpuRegister(pc, UC_X86_REG_DX);
    out.si = cpuRegister(pc, UC_X86_REG_SI);
    out.di = cpuRegister(pc, UC_X86_REG_DI);
    out.bp = cpuRegister(pc, UC_X86_REG_BP);
    out.ds = cpuRegister(pc, UC_X86_REG_DS);
    out.es = cpuRegister(pc, UC_X86_REG_ES);
    out.flags = static_cast<std::uint16_t>(cpuFlags(pc));
    startIdle(pc);
    return out;
}

void typeKey(Pc& pc, std::uint16_t key) {
    keyDown(pc, key);
    settle(pc);
    keyUp(pc, key);
    settle(pc);
}

}  // namespace pcsim
