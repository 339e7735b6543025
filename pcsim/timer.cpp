// timer.cpp - the timer and the speaker of timer.h.
#include "pcsim/timer.h"

#include "pcsim/pic.h"

namespace pcsim {
namespace {

constexpr std::uint16_t timerStub = 0xE200;  // F000: the BIOS IRQ0 handler
constexpr std::uint8_t portBiosTick = 0xE1;  // the handler counts the tick here, in C++

// The BIOS IRQ0 handler: counts the tick, calls int 1Ch, ends the interrupt.
const Bytes timerHandler = {0x50,                                  // push ax
                            0xE6,      portBiosTick,               // out E1h, al   (tick count + 1)
                            opcodeInt, contract::timerTickVector,  // int 1Ch
                            0xB0,      contract::endOfInterrupt,   // mov al, 20h
                            0xE6,      contract::picCommand,       // out 20h, al
                            0x58,                                  // pop ax
                            opcodeIret};

void countTick(Pc& pc) {
    const std::uint32_t ticks =
        static_cast<std::uint32_t>(biosWord(pc, contract::biosTicks) | (biosWord(pc, contract::biosTicks + 2) << 16)) +
        1;
    setBiosWord(pc, contract::biosTicks, static_cast<std::uint16_t>(ticks));
    setBiosWord(pc, contract::biosTicks + 2, static_cast<std::uint16_t>(ticks >> 16));
}

}  // namespace

void installTimer(Pc& pc) {
    pokeBytes(pc, linear(biosSegment, timerStub), timerHandler);
    pokeWord(pc, (contract::irqVectorBase + contract::irqTimer) * 4u, timerStub);
    pc.nextTick = pc.config.ticksInstructions;
}

void timerClock(Pc& pc) {
    if (pc.instructions < pc.nextTick) return;
    requestIrq(pc, contract::irqTimer);
    pc.nextTick = pc.instructions + pc.config.ticksInstructions;
}

bool timerIn(Pc& pc, std::uint16_t port, std::uint8_t& value) {
    if (port != contract::speakerControl) return false;
    value = pc.speaker;
    return true;
}

bool timerOut(Pc& pc, std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case contract::pitChannel2:
    case contract::pitControl:
        return true;  // the speaker's tone
    case contract::speakerControl:
        if ((value & contract::speakerOn) == contract::speakerOn &&
            (pc.speaker & contract::speakerOn) != contract::speakerOn)
            ++pc.beeps;
        pc.speaker = value;
        return true;
    case portBiosTick:
        countTick(pc);
        return true;
    default:
        return false;
    }
}

}  // namespace pcsim
