// varnel_program.h - the resident driver, VARNEL.COM, as a byte table.
//
// The bytes are assembled from driver/varnel.asm during the build and
// embedded unchanged, so that a program can start the very driver that ships
// (menuview --run runs it on the simulated PC) without finding a file.
#pragma once

#include <span>

// VARNEL's menu area without /C (DEFAULT_AREA in driver/varnel.asm; the
// driver's start message says it, and the driver tests read it there).
inline constexpr unsigned varnelDefaultMenuArea = 12288;

// The assembled VARNEL.COM, byte for byte.
extern const std::span<const unsigned char> VarnelProgram;
