// dos.h - DOS on interrupt 21h as a resident program sees it, done in C++
// while the vectors still lead to their BIOS stubs: print (02h, 09h),
// vectors (25h, 35h), version (30h), stay resident (31h), free memory
// (49h), exit (4Ch) and interrupt 20h. Programs are .COM files loaded at
// 0100h of a PSP; a resident program keeps its memory and the next program
// goes above it. Anything else a program asks of DOS is a fault.
#pragma once

#include <cstdint>
#include <string>

#include "pcsim/machine.h"

namespace pcsim {

// The environment every program is given.
void installDos(Pc& pc);

// The largest .COM program: its segment less the PSP and a stack.
constexpr std::size_t largestProgram = 0xFE00 - contract::pspSize;

// Builds a PSP with the command tail at the next free segment, copies the
// program behind it and sets the CPU to start it (CS = DS = ES = SS = PSP,
// IP = 100h, an empty stack, interrupts on). Gives the PSP's segment.
std::uint16_t loadProgram(Pc& pc, const Bytes& program, const std::string& tail);

// A software interrupt: true when DOS answered it here (21h or 20h whose
// vector nobody has taken).
bool dosInterrupt(Pc& pc, std::uint8_t vector);

}  // namespace pcsim
