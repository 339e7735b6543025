// timer.h - the 8253 timer and the speaker. Channel 0 raises IRQ0 every
// ticksInstructions; the BIOS's IRQ0 handler counts the tick in 0040:006C,
// calls interrupt 1Ch and ends the interrupt. Channel 2 (ports 42h and 43h)
// only takes the tone; port 61h switches the speaker, and each time it goes
// on counts as a beep.
#pragma once

#include <cstdint>

#include "pcsim/machine.h"

namespace pcsim {

// The BIOS's IRQ0 handler behind vector 8, and the first tick's time.
void installTimer(Pc& pc);

// Before every instruction: raises IRQ0 when the tick is due.
void timerClock(Pc& pc);

// The timer's and the speaker's ports, and the port the BIOS handler
// counts the tick through: true when the port is one of them.
bool timerIn(Pc& pc, std::uint16_t port, std::uint8_t& value);
bool timerOut(Pc& pc, std::uint16_t port, std::uint8_t value);

}  // namespace pcsim
