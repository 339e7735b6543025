// video.h - the display: the text screens at B800h (colour) and B000h
// (monochrome), which are also CGA graphics memory in modes 4 to 6, the
// CRT controller (cursor shape and place), and in the 16-colour modes 0Dh
// to 12h the EGA/VGA sequencer and graphics controller with four planes
// behind A000h (write mode 0: writes go to the planes of the map mask,
// reads come from the plane of the read map). The BIOS data area describes
// the mode, the screen's size, the active page and the cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "pcsim/machine.h"

namespace pcsim {

// Bytes of the planes at A000h in the 16-colour modes.
constexpr std::uint32_t planeSize = 0x10000;

// A plane's pattern byte at an offset: what is there before anything draws.
std::uint8_t planePattern(int plane, std::uint32_t offset);

// The text screen's pattern cell at a byte offset of video memory: what is
// there before anything draws.
std::uint16_t screenPattern(std::uint32_t offset);

// The display as the BIOS leaves it in the configured mode: its words in
// the BIOS data area, both text buffers filled with screenPattern and, in
// the 16-colour modes, the planes with planePattern.
void installVideo(Pc& pc);

// The display's index/data register pairs: true when the port is one of them.
bool videoOut(Pc& pc, std::uint16_t port, std::uint8_t value);

// A memory write the CPU made: one at A000h goes to the planes. A write in
// a graphics controller setting not simulated is a fault.
void videoWrite(Pc& pc, std::uint32_t address, int size, std::uint64_t value);

// The text screen: cells (character, attribute) of the active page.
std::vector<std::uint16_t> screenCells(const Pc& pc);

}  // namespace pcsim
