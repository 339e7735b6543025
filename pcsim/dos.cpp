// dos.cpp - the DOS services of dos.h.
#include "pcsim/dos.h"

#include <unicorn/unicorn.h>

#include <algorithm>

namespace pcsim {
namespace {

// Answers interrupts 20h and 21h in C++ for programs running on the simulated CPU. loadProgram
// lays out a PSP at pc.nextSegment and points the registers at the code behind it; the program's
// software interrupts then reach dosInterrupt, which passes 21h on to dosService while the vector
// still leads to its stub. Exits meet in endProgram, which leaves the outcome in the Pc record and
// stops the engine. Only staying resident moves nextSegment, so a program that simply exits is
// overwritten by the next load.
constexpr std::uint8_t terminateVector = 0x20;
constexpr std::uint8_t dosVector = 0x21;
constexpr std::uint16_t dosVersion = 0x1E03;           // 3.30
constexpr std::uint16_t fewestResidentParagraphs = 6;  // a resident keeps its PSP's first 60h bytes
constexpr std::uint32_t longestPrint = 4096;           // a "$" further on is a missing "$"
constexpr std::size_t longestTail = 126;               // with its length byte and the CR: 128 bytes
constexpr std::uint16_t programStart = contract::pspSize;
constexpr std::uint16_t stackTop = 0xFFFE;  // a zero word above it: ret ends the program

// The functions of interrupt 21h (in AH) that are simulated.
enum DosFunction : std::uint8_t {
    dosPrintCharacter = 0x02,  // DL
    dosPrintString = 0x09,     // DS:DX, up to "$"
    dosSetVector = 0x25,       // AL = vector, DS:DX = handler
    dosVersionNumber = 0x30,   // AL.AH
    dosStayResident = 0x31,    // AL = exit code, DX = paragraphs kept
    dosGetVector = 0x35,       // AL = vector; ES:BX = handler
    dosFreeMemory = 0x49,      // ES = block
    dosExit = 0x4C,            // AL = exit code
};

void endProgram(Pc& pc, int code, bool resident) {
    pc.exitCode = code;
    pc.stayedResident = resident;
    pc.programRunning = false;
    uc_emu_stop(pc.engine);
}

// Characters go to the console as they are read, so a string without "$" leaves its first 4096
// there before the fault.
void printString(Pc& pc, std::uint16_t ds, std::uint16_t dx, std::uint16_t ax) {
    for (std::uint32_t i = 0;; ++i) {
        if (i == longestPrint) {
            fault(pc, "print without \"$\"");
            return;
        }
        // The offset wraps at 16 bits within DS, as on the CPU: after DS:FFFF comes DS:0000.
        const char c = static_cast<char>(peekByte(pc, linear(ds, static_cast<std::uint16_t>(dx + i))));
        if (c == '$') break;
        pc.console.push_back(c);
    }
    // AL comes back as "$" (24h) and AH is kept: AX 0900h becomes 0924h.
    setCpuRegister(pc, UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | '$'));
}

void stayResident(Pc& pc, std::uint8_t code, std::uint16_t paragraphs) {
    // Added in 32 bits so a large DX cannot wrap past the test below: PSP 0100h plus FFFFh gives
    // 100FFh, above A000h. With DX = 0020h the next PSP goes to 0120h.
    const std::uint32_t end = pc.currentPsp + static_cast<std::uint32_t>(paragraphs);
    if (paragraphs < fewestResidentParagraphs || end > topOfMemory) {
        fault(pc, "stay resident with " + std::to_string(paragraphs) + " paragraphs");
        return;
    }
    pc.nextSegment = static_cast<std::uint16_t>(end);
    endProgram(pc, code, true);
}

// Only blocks DOS handed out may be freed: the environment or a resident
// program's PSP.
void freeMemory(Pc& pc) {
    const std::uint16_t es = cpuRegister(pc, UC_X86_REG_ES);
    std::uint32_t result = cpuFlags(pc) & ~flagCarry;
    if (es != environmentSegment && (es < firstProgramSegment || es >= topOfMemory)) {
        fault(pc, "free memory at segment " + hexValue(es));
        result |= flagCarry;
    }
    // Success only clears carry; no memory is handed back and nextSegment stays where it was.
    setCpuFlags(pc, result);
}

void dosService(Pc& pc) {
    const std::uint16_t ax = cpuRegister(pc, UC_X86_REG_AX);
    const std::uint8_t function = static_cast<std::uint8_t>(ax >> 8);
    const std::uint8_t al = static_cast<std::uint8_t>(ax);
    const std::uint16_t ds = cpuRegister(pc, UC_X86_REG_DS);
    const std::uint16_t dx = cpuRegister(pc, UC_X86_REG_DX);
    switch (function) {
    case dosPrintCharacter:
        pc.console.push_back(static_cast<char>(dx & 0xFF));
        break;
    case dosPrintString:
        printString(pc, ds, dx, ax);
        break;
    case dosSetVector:
        // Each table entry is four bytes, offset first, so vector 21h sits at 84h. Taking 21h or
        // 20h itself makes isStub false, and dosInterrupt then declines that vector until the old
        // value is put back.
        pokeWord(pc, al * 4u, dx);
        pokeWord(pc, al * 4u + 2, ds);
        break;
    case dosVersionNumber:
        // AL holds the major version 3, AH the minor 1Eh, which is 30.
        setCpuRegister(pc, UC_X86_REG_AX, dosVersion);
        setCpuRegister(pc, UC_X86_REG_BX, 0);
        setCpuRegister(pc, UC_X86_REG_CX, 0);
        break;
    case dosStayResident:
        stayResident(pc, al, dx);
        break;
    case dosGetVector:
        setCpuRegister(pc, UC_X86_REG_BX, peekWord(pc, al * 4u));
        setCpuRegister(pc, UC_X86_REG_ES, peekWord(pc, al * 4u + 2));
        break;
    case dosFreeMemory:
        freeMemory(pc);
        break;
    case dosExit:
        endProgram(pc, al, false);
        break;
    default:
        fault(pc, "DOS function " + hexValue(function));
    }
}

}  // namespace

void installDos(Pc& pc) { pokeBytes(pc, linear(environmentSegment, 0), {'P', 'A', 'T', 'H', '=', 0, 0, 0}); }

// The size of program is not tested here: it must be at most largestProgram, or the code runs into
// the stack at the top of the segment.
std::uint16_t loadProgram(Pc& pc, const Bytes& program, const std::string& tail) {
    const std::uint16_t psp = pc.nextSegment;
    pc.currentPsp = psp;
    Bytes header(contract::pspSize, 0);
    // PSP:0000 holds "int 20h". Together with the zero word at stackTop it lets a plain ret end
    // the program: ret pops 0, and the CPU runs this instruction.
    header[0] = opcodeInt;
    header[1] = terminateVector;
    header[contract::pspTopOfMemory] = static_cast<std::uint8_t>(topOfMemory & 0xFF);
    header[contract::pspTopOfMemory + 1] = static_cast<std::uint8_t>(topOfMemory >> 8);
    header[contract::pspEnvironment] = static_cast<std::uint8_t>(environmentSegment & 0xFF);
    header[contract::pspEnvironment + 1] = static_cast<std::uint8_t>(environmentSegment >> 8);
    // A longer tail is cut without a fault: 200 characters become 126. The length byte does not
    // count the CR that follows.
    const std::size_t tailLength = std::min(tail.size(), longestTail);
    header[contract::pspTail] = static_cast<std::uint8_t>(tailLength);
    std::copy(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(tailLength),
              header.begin() + contract::pspTail + 1);
    header[contract::pspTail + 1 + tailLength] = '\r';
    pokeBytes(pc, linear(psp, 0), header);
    pokeBytes(pc, linear(psp, programStart), program);
    pokeWord(pc, linear(psp, stackTop), 0);
    // Forget what an earlier program left in the segment.
    forgetCode(pc, linear(psp, 0), 0x10000);

    for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) setCpuRegister(pc, id, psp);
    setCpuRegister(pc, UC_X86_REG_SP, stackTop);
    setCpuRegister(pc, UC_X86_REG_IP, programStart);
    setCpuFlags(pc, flagInterrupt | flagAlwaysOne);
    return psp;
}

// False means the caller has to dispatch the interrupt through the vector table, as for a handler
// a program has installed.
bool dosInterrupt(Pc& pc, std::uint8_t vector) {
    if (vector == dosVector && isStub(pc, vector)) {
        dosService(pc);
        return true;
    }
    if (vector == terminateVector && isStub(pc, vector)) {
        // Interrupt 20h carries no exit code, so 0 is recorded.
        endProgram(pc, 0, false);
        return true;
    }
    return false;
}

}  // namespace pcsim
