// serial.h - the 8250 UARTs at 3F8h and 3E8h (IRQ4) and 2F8h (IRQ3), and a
// serial mouse on one of them. The mouse is powered by DTR and RTS; a
// 3-byte mouse answers power coming on with "M". Its bytes travel the wire
// one every byteInstructions and arrive read as the UART's settings make
// them: garbled, with a framing error, when speed or word length do not
// match the mouse's. A byte not read before the next one is lost (overrun).
// A UART raises its IRQ while OUT2 is on, the received-data interrupt is
// enabled and a byte waits; the 8259 latches the rising edge.
#pragma once

#include <cstdint>

#include "pcsim/machine.h"

namespace pcsim {

// The three UARTs at their ports and lines, and their ports in the BIOS
// data area (COM1 and COM2).
void installUarts(Pc& pc);

// Before every instruction: the next mouse byte arrives when its time has
// come (lost when the mouse has no power).
void serialClock(Pc& pc);

// Mouse bytes on the wire, or a UART whose interrupt line is up.
bool serialBusy(const Pc& pc);

// The UARTs' registers: true when the port belongs to one of them.
bool serialIn(Pc& pc, std::uint16_t port, std::uint8_t& value);
bool serialOut(Pc& pc, std::uint16_t port, std::uint8_t value);

// The UART at a base address (3F8h, 2F8h or 3E8h).
const Uart& uartAt(const Pc& pc, std::uint16_t base);

// The mouse sends bytes; they arrive one by one at the line's pace.
void sendMouse(Pc& pc, const Bytes& bytes);

// Packets as the two kinds of mouse send them. Buttons: bit 0 left, bit 1
// middle, bit 2 right. dy grows downwards.
Bytes threeBytePacket(int dx, int dy, unsigned buttons);        // 3 bytes
Bytes threeBytePacketMiddle(int dx, int dy, unsigned buttons);  // + 4th byte
Bytes fiveBytePacket(int dx, int dy, unsigned buttons);

}  // namespace pcsim
