// loader_stub.h - the 8086 loader that begins every menu program.
//
// The bytes are assembled from loader/loader.asm during the build and
// embedded here unchanged; menucomp writes them, byte for byte, in front of
// every menu image. Their run-time fields are zero, so every run of a menu
// program starts from the same state.
#pragma once

#include <array>
#include <cstddef>

namespace loader {

// Bytes of the loader; the menu image follows it at file offset 0x218, which
// DOS loads at address 0x318 of the program's segment.
inline constexpr std::size_t loaderStubSize = 536;

// The assembled loader, exactly as it goes into every menu program.
extern const std::array<unsigned char, loaderStubSize> LoaderStub;

}  // namespace loader
