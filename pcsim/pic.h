// pic.h - the 8259 interrupt controller: lines latched into the request
// register, the mask, the in-service register, and the non-specific end of
// interrupt. IRQ 0 has the highest priority; a request waits while an
// equal or higher one is in service, so handlers nest as on a real PC.
// Ports 20h and 21h.
#pragma once

#include <cstdint>

#include "pcsim/machine.h"

namespace pcsim {

// A rising edge on an interrupt line: the request is latched.
void requestIrq(Pc& pc, std::uint8_t irq);

// The interrupt due now, if any (-1): the highest-priority request that is
// not masked and has no equal or higher-priority one in service.
int dueIrq(const Pc& pc);

// The CPU takes the request: it moves to in service. Gives the interrupt
// vector the CPU enters.
std::uint8_t acknowledgeIrq(Pc& pc, int irq);

// A request not masked, or an interrupt still in service.
bool picBusy(const Pc& pc);

// The 8259's ports: true when the port is one of them. A command other
// than the non-specific end of interrupt is a fault.
bool picIn(Pc& pc, std::uint16_t port, std::uint8_t& value);
bool picOut(Pc& pc, std::uint16_t port, std::uint8_t value);

}  // namespace pcsim
