// pc_bench.cpp - the simulated PC of pc_bench.h on Unicorn (16-bit x86).
//
// Unicorn hands every software interrupt to our hook instead of going
// through the interrupt table, and execution continues after the INT. So DOS
// and the drivers' interrupt 33h entries are simulated here in C++, while
// the driver fields that the loader reads (signatures, capacity, data
// segment, version, the vectors themselves) are real bytes in the simulated
// memory.
#include "tests/loader/pc_bench.h"

#include "pcsim/pc.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <memory>

namespace bench {
namespace {

// Real-mode addresses reach FFFF:FFFF = 10FFEFh, so this size covers every segment and offset
// pair.
constexpr std::uint32_t memorySize = 0x110000;  // the first megabyte and the HMA
constexpr std::uint32_t firstMegabyte = 0x100000;
// Reaching the limit is no Unicorn error; runProgram notices an endless loop because int 20h never
// came.
constexpr std::uint64_t instructionLimit = 200000;  // far more than any load needs
constexpr std::size_t longestText = 4096;           // a print without "$" is a fault
constexpr std::uint16_t codeStart = 0x021C;         // the loader's code region
// Load address 100h plus the 218h bytes of the stub; exclusive, so 317h is the last address that
// may run.
constexpr std::uint16_t imageStart = 0x0318;        // ends where the image begins
constexpr std::uint8_t picMaskPort = 0x21;          // 8259 mask register

// The state of one run. Its address goes to every hook as the data pointer, so it must stay in
// place until emulation ends; setup is borrowed from the caller, and engine is closed by the owner
// in runProgram.
struct Machine {
    uc_engine* engine = nullptr;  // the CPU and memory
    const PcSetup* setup = nullptr;
    std::uint8_t mask = 0;  // the 8259 mask register
    RunResult result;
};

// Pads to five digits, enough for a 20-bit address: 21h becomes "00021h".
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%05Xh", static_cast<unsigned>(value));
    return text;
}

// Only records the fault; the CPU runs on unless the caller ends the run, as stop does.
void fault(Machine& machine, const std::string& what) { machine.result.faults.push_back(what); }

void stop(Machine& machine, const std::string& what) {
    fault(machine, what);
    uc_emu_stop(machine.engine);
}

using pcsim::readRegister;
using pcsim::setVector;
using pcsim::writeRegister;

bool interruptsEnabled(uc_engine* engine) {
    std::uint32_t flags = 0;
    uc_reg_read(engine, UC_X86_REG_EFLAGS, &flags);
    // 200h is bit 9, the interrupt flag that CLI clears and STI sets.
    return (flags & 0x200) != 0;
}

void poke(uc_engine* engine, std::uint32_t address, const void* bytes, std::size_t size) {
    pcsim::writeBytes(engine, address, bytes, size);
}

void pokeWord(uc_engine* engine, std::uint32_t address, std::uint16_t value) {
    pcsim::writeWord(engine, address, value);
}

std::uint16_t peekWord(uc_engine* engine, std::uint32_t address) { return pcsim::readWord(engine, address); }

// DOS function 09h: prints DS:DX up to the "$"; returns AL = "$" as DOS does.
void dosPrint(Machine& machine) {
    uc_engine* engine = machine.engine;
    const std::uint32_t address = linear(readRegister(engine, UC_X86_REG_DS), readRegister(engine, UC_X86_REG_DX));
    std::string text;
    for (std::size_t i = 0;; ++i) {
        // The check comes before the read, so a "$" at index 4095 is still found and the longest
        // accepted text has 4095 characters. An overlong text adds nothing to the console or the
        // prints.
        if (i == longestText) {
            stop(machine, "print at " + hex(address) + " has no \"$\"");
            return;
        }
        std::uint8_t byte = 0;
        uc_mem_read(engine, address + i, &byte, 1);
        if (byte == '$') break;
        text.push_back(static_cast<char>(byte));
    }
    machine.result.console += text;
    // The number of writes logged so far ties the two logs together: a test can tell whether a
    // print came before or after a given memory write.
    machine.result.prints.push_back({address, text, machine.result.writes.size()});
    const std::uint16_t ax = readRegister(engine, UC_X86_REG_AX);
    writeRegister(engine, UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | '$'));
}

// Interrupt 33h: the driver whose entry the vector points at answers. With
// AX = 0053h it hooks its serial vector (when it is set up to). Like a real
// driver it gives no promise about registers: all of them come back changed.
void mouseInterrupt(Machine& machine) {
    uc_engine* engine = machine.engine;
    machine.result.mouseCalls.push_back(readRegister(engine, UC_X86_REG_AX));
    // A vector is four bytes, offset word first: 33h * 4 = 0CCh holds the offset and 0CEh the
    // segment.
    const std::uint16_t offset = peekWord(engine, 0x33 * 4);
    const std::uint16_t segment = peekWord(engine, 0x33 * 4 + 2);
    for (const SimulatedDriver& driver : machine.setup->drivers) {
        // Both halves must match, so a vector that still points at the BIOS iret, or is zero, gets
        // no answer, though the call has been logged.
        if (driver.codeSegment != segment || offset != mouseEntry) continue;
        if (machine.result.mouseCalls.back() == 0x0053 && driver.vectorOnRequest != 0)
            setVector(engine, driver.vectorOnRequest, driver.codeSegment, serialEntry);
    }
    const int clobbered[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                             UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES};
    // DS and ES change too, so a loader that uses its own data after the call without reloading
    // them reads the wrong segment. CS, SS and SP are left alone, which keeps the stack usable.
    for (int reg : clobbered) writeRegister(engine, reg, 0x7E57);
}

// Stands in for the whole interrupt table. Only DOS function 09h, int 20h and int 33h are served;
// another DOS function falls through to the last branch and ends the run as a fault.
void onInterrupt(uc_engine* engine, std::uint32_t number, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    const std::uint16_t ax = readRegister(engine, UC_X86_REG_AX);
    if (number == 0x21 && (ax >> 8) == 0x09) {
        dosPrint(machine);
    } else if (number == 0x20) {
        machine.result.endedByInt20 = true;
        // The flag is read before the stop, while the CPU still holds the state in which the
        // program ended.
        machine.result.interruptsEnabledAtEnd = interruptsEnabled(engine);
        uc_emu_stop(engine);
    } else if (number == 0x33) {
        mouseInterrupt(machine);
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "interrupt %02Xh with AX = %04Xh", number, ax);
        stop(machine, text);
    }
}

std::uint32_t onIn(uc_engine*, std::uint32_t port, int size, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    if (port == picMaskPort && size == 1) return machine.mask;
    stop(machine, "IN from port " + hex(port));
    // The callback has to return a value even though the run is being stopped.
    return 0xFF;
}

void onOut(uc_engine* engine, std::uint32_t port, int size, std::uint32_t value, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    if (port != picMaskPort || size != 1) {
        stop(machine, "OUT to port " + hex(port));
        return;
    }
    machine.mask = static_cast<std::uint8_t>(value);
    // The interrupt flag is kept with each value so that a test can require mask updates to happen
    // with interrupts off.
    machine.result.maskWrites.push_back({machine.mask, interruptsEnabled(engine)});
}

void onWrite(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    // The mask at this moment goes with each write, which shows whether an IRQ was masked while a
    // given byte was copied. Stack pushes are logged as well, so readers of the log must filter
    // them.
    machine.result.writes.push_back({static_cast<std::uint32_t>(address), size, machine.mask});
}

void onRead(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    for (const SimulatedDriver& driver : machine.setup->drivers) {
        const std::uint32_t capacity = linear(driver.codeSegment, serialEntry - 8);
        // Tests for overlap with the capacity word, not for an equal address: a word read starting
        // one byte below it counts, one starting two bytes above it does not.
        if (address < capacity + 2 && address + static_cast<std::uint64_t>(size) > capacity)
            ++machine.result.capacityReads;
    }
}

// Only the jump at 0100h and the code region may ever run.
void onCode(uc_engine*, std::uint64_t address, std::uint32_t, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    // The three bytes of the near jump are 100h to 102h. The fields and messages between them and
    // the code region are data, as is the image behind it.
    const bool inJump = address >= linear(programSegment, 0x100) && address < linear(programSegment, 0x103);
    const bool inCode = address >= linear(programSegment, codeStart) && address < linear(programSegment, imageStart);
    if (!inJump && !inCode) stop(machine, "code executed at " + hex(static_cast<std::uint32_t>(address)));
}

bool onInvalid(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t, void* data) {
    Machine& machine = *static_cast<Machine*>(data);
    fault(machine, "access outside memory at " + hex(static_cast<std::uint32_t>(address)));
    // False tells Unicorn the access was not handled, so uc_emu_start returns an error and
    // runProgram adds a second fault.
    return false;
}

// Fills memory and registers before the run. Order matters where entries overlap: the default
// vectors come first, then the drivers replace theirs, and a later driver in the list wins a
// vector that two of them claim.
void buildPc(Machine& machine, const std::vector<std::uint8_t>& program) {
    uc_engine* engine = machine.engine;
    const PcSetup& setup = *machine.setup;

    // Every vector points at an iret until something takes it.
    const std::uint8_t iret = 0xCF;
    poke(engine, linear(biosSegment, biosIret), &iret, 1);
    for (int vector = 0; vector < 256; ++vector)
        setVector(engine, static_cast<std::uint8_t>(vector), biosSegment, biosIret);
    // A driver that owns the mouse vector is set up later and overrides this zero.
    if (setup.mouseVectorZero) setVector(engine, 0x33, 0, 0);

    for (const SimulatedDriver& driver : setup.drivers) {
        const std::uint32_t serial = linear(driver.codeSegment, serialEntry);
        // The fields lie just below the serial entry: capacity at -8, the signature at -6 and -4,
        // the data segment at -2. onRead relies on the same -8.
        pokeWord(engine, serial - 8, static_cast<std::uint16_t>(driver.capacity));
        pokeWord(engine, serial - 6, driver.serialSignature[0]);
        pokeWord(engine, serial - 4, driver.serialSignature[1]);
        pokeWord(engine, serial - 2, driver.dataSegment);
        poke(engine, serial, &iret, 1);
        const std::uint32_t mouse = linear(driver.codeSegment, mouseEntry);
        pokeWord(engine, mouse - 4, driver.mouseSignature[0]);
        pokeWord(engine, mouse - 2, driver.mouseSignature[1]);
        poke(engine, mouse, &iret, 1);

        const std::vector<std::uint8_t> area(0x10000, areaFill);
        poke(engine, linear(driver.dataSegment, 0), area.data(), area.size());
        // Must follow the fill, which would otherwise overwrite the version word.
        pokeWord(engine, linear(driver.dataSegment, 2), driver.version);

        // Zero means that no serial vector is hooked at the start.
        if (driver.hookedVector != 0) setVector(engine, driver.hookedVector, driver.codeSegment, serialEntry);
        if (driver.ownsMouseVector) setVector(engine, 0x33, driver.codeSegment, mouseEntry);
    }

    // The PSP's first word is int 20h; DOS leaves a zero word on the stack.
    const std::uint8_t int20[2] = {0xCD, 0x20};
    // A near return through the zero word would land here, but onCode reports that as a fault
    // because offset 0 is outside the permitted code.
    poke(engine, linear(programSegment, 0), int20, 2);
    poke(engine, linear(programSegment, 0x100), program.data(), program.size());
    pokeWord(engine, linear(programSegment, programStackTop), 0);

    // A .COM program starts with all four segment registers equal.
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        writeRegister(engine, reg, programSegment);
    writeRegister(engine, UC_X86_REG_SP, programStackTop);
    // 200h is the interrupt flag; 2 is the reserved bit that always reads as one.
    std::uint32_t flags = 0x0202;  // interrupts enabled, as DOS starts programs
    uc_reg_write(engine, UC_X86_REG_EFLAGS, &flags);
    machine.mask = setup.initialMask;
}

struct EngineCloser {
    void operator()(uc_engine* engine) const { uc_close(engine); }
};

}  // namespace

// Failures are reported in the result's faults, not thrown. The early returns leave memory empty,
// so callers must look at faults before indexing it.
RunResult runProgram(const std::vector<std::uint8_t>& program, const PcSetup& setup) {
    Machine machine;
    machine.setup = &setup;
    // FF00h - 100h = 65024 bytes, which keeps the program below offset FF00h and leaves the top of
    // the segment for the stack.
    if (program.size() > 0xFF00 - 0x100) {
        machine.result.faults.push_back("program too large for a .COM file");
        return machine.result;
    }
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &machine.engine) != UC_ERR_OK) {
        machine.result.faults.push_back("Unicorn cannot start");
        return machine.result;
    }
    // From here every return closes the engine, and its hooks with it.
    std::unique_ptr<uc_engine, EngineCloser> owner(machine.engine);
    uc_mem_map(machine.engine, 0, memorySize, UC_PROT_ALL);
    buildPc(machine, program);

    uc_hook hook;
    // Hooks are added after buildPc so that the setup is not logged as the program's work. The
    // range 1 to 0, with begin above end, means all addresses. The handle is reused because no
    // hook is removed singly.
    uc_hook_add(machine.engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), &machine, 1, 0);
    uc_hook_add(machine.engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), &machine, 1, 0, UC_X86_INS_IN);
    uc_hook_add(machine.engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), &machine, 1, 0, UC_X86_INS_OUT);
    uc_hook_add(machine.engine, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWrite), &machine, 1, 0);
    uc_hook_add(machine.engine, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(onRead), &machine, 1, 0);
    uc_hook_add(machine.engine, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), &machine, 1, 0);
    uc_hook_add(machine.engine, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(onInvalid), &machine, 1, 0);

    // The 0 means no time limit, so only the instruction count bounds the run.
    const uc_err error = uc_emu_start(machine.engine, 0x100, 0x10000, 0, instructionLimit);
    if (error != UC_ERR_OK) fault(machine, std::string("CPU stopped: ") + uc_strerror(error));
    // Reported only when nothing else went wrong, since a stop or a CPU error already explains the
    // missing int 20h.
    if (!machine.result.endedByInt20 && machine.result.faults.empty())
        fault(machine, "the program did not end through int 20h");

    machine.result.finalMask = machine.mask;
    // The snapshot starts at address 0, so a linear address is also its index; the HMA is left
    // out.
    machine.result.memory.resize(firstMegabyte);
    uc_mem_read(machine.engine, 0, machine.result.memory.data(), firstMegabyte);
    return machine.result;
}

}  // namespace bench
