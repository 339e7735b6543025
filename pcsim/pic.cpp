// pic.cpp - the 8259 of pic.h.
#include "pcsim/pic.h"

namespace pcsim {

// A second request before the first is acknowledged sets the same bit, so the two merge into one.
void requestIrq(Pc& pc, std::uint8_t irq) { pc.picRequest |= static_cast<std::uint8_t>(1u << irq); }

int dueIrq(const Pc& pc) {
    const std::uint8_t requests = pc.picRequest & static_cast<std::uint8_t>(~pc.picMask);
    for (int irq = 0; irq < 8; ++irq) {
        // In service is tested before requested, so a line cannot interrupt its own handler. With
        // IRQ4 in service, a request on IRQ3 returns 3, but one on IRQ5 ends here with -1.
        if (pc.picService & (1u << irq)) return -1;
        if (requests & (1u << irq)) return irq;
    }
    return -1;
}

std::uint8_t acknowledgeIrq(Pc& pc, int irq) {
    // Clearing the request now lets a new edge latch while the handler runs.
    pc.picRequest &= static_cast<std::uint8_t>(~(1u << irq));
    pc.picService |= static_cast<std::uint8_t>(1u << irq);
    return static_cast<std::uint8_t>(contract::irqVectorBase + irq);
}

// A masked request does not count, so it cannot keep settle from finishing.
bool picBusy(const Pc& pc) { return (pc.picRequest & ~pc.picMask) != 0 || pc.picService != 0; }

bool picIn(Pc& pc, std::uint16_t port, std::uint8_t& value) {
    switch (port) {
    case contract::picCommand:
        value = pc.picRequest;
        return true;
    case contract::picMask:
        value = pc.picMask;
        return true;
    default:
        return false;
    }
}

bool picOut(Pc& pc, std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case contract::picCommand:
        if (value != contract::endOfInterrupt) {
            fault(pc, "8259 command " + hexValue(value));
            return true;
        }
        // The command names no line; the lowest bit in service is the innermost handler, since
        // only higher priorities nest.
        for (int irq = 0; irq < 8; ++irq) {
            if (pc.picService & (1u << irq)) {
                pc.picService &= static_cast<std::uint8_t>(~(1u << irq));
                pc.eoiLog.push_back(static_cast<std::uint8_t>(irq));
                break;
            }
        }
        return true;
    case contract::picMask:
        pc.picMask = value;
        return true;
    default:
        return false;
    }
}

}  // namespace pcsim
