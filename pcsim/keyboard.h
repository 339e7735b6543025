// keyboard.h - the keyboard on IRQ1 and the BIOS's keyboard buffer. A key
// event puts its scan code on port 60h and raises IRQ1; the BIOS's IRQ1
// handler reads the port and stores a press in the ring described by
// 0040:001A (head) and 001C (tail), bounded by 0040:0080/0082 or, on PCs
// without those words, by 001Eh and 003Eh. A full ring drops the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pcsim/machine.h"

namespace pcsim {

// The BIOS's IRQ1 handler behind vector 9, and an empty ring.
void installKeyboard(Pc& pc);

// A key goes down (the BIOS will store key: scan code in the high byte,
// character in the low) or comes up; either raises IRQ1.
void keyDown(Pc& pc, std::uint16_t key);
void keyUp(Pc& pc, std::uint16_t key);

// Port 60h and the port the BIOS handler stores the key through: true
// when the port is one of them.
bool keyboardIn(Pc& pc, std::uint16_t port, std::uint8_t& value);
bool keyboardOut(Pc& pc, std::uint16_t port, std::uint8_t value);

// The keys in the BIOS keyboard buffer, oldest first; take removes them as a
// program reading int 16h would.
std::vector<std::uint16_t> biosKeys(const Pc& pc);
std::vector<std::uint16_t> takeBiosKeys(Pc& pc, std::size_t most = SIZE_MAX);

}  // namespace pcsim
