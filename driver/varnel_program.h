// varnel_program.h - the resident driver, VARNEL.COM, as a byte table.
//
// The bytes are assembled from driver/varnel.asm during the build and
// embedded unchanged, so that a program can start the very driver that ships
// (menuview --run runs it on the simulated PC) without finding a file.
#pragma once

#include <span>

namespace driver {

// The assembled VARNEL.COM, byte for byte.
extern const std::span<const unsigned char> VarnelProgram;

}  // namespace driver
