// varnel_program.h - the resident driver, VARNEL.COM, as a byte table.
//
// The bytes are assembled from driver/varnel.asm during the build and
// embedded unchanged, so that a program can start the very driver that ships
// (menuview --run runs it on the simulated PC) without finding a file.
#pragma once

#include "contract/driver_interface.h"

#include <span>

namespace driver {

// VARNEL's menu area without /C (the driver's start message says it).
inline constexpr unsigned varnelDefaultMenuArea = contract::defaultMenuArea;

// The assembled VARNEL.COM, byte for byte.
extern const std::span<const unsigned char> VarnelProgram;

}  // namespace driver
