// The resident driver's interface as menu programs and other drivers find it:
// the words beside its interrupt entries. This header is the definition;
// the assembly takes the same values from contract/contract.inc, which
// make_contract_inc writes from it and from the image layout
// (contract/image_layout.h); a test fails when the two differ.
#pragma once

#include <cstdint>

namespace contract {

// Below the entry of the driver's serial interrupt handler, in this order.
constexpr int serialEntryCapacity = -8;     // bytes of the menu data area, a signed word
constexpr int serialEntrySignature1 = -6;   // serialSignature1
constexpr int serialEntrySignature2 = -4;   // serialSignature2
constexpr int serialEntryDataSegment = -2;  // segment of the menu data area
constexpr std::uint16_t serialSignature1 = 0xABCD;
constexpr std::uint16_t serialSignature2 = 0xFEDC;

// The menu data area VARNEL sets up without /C, in bytes (the capacity word
// above then holds it). Twice what the largest menu of the release needs
// (P_WS, 6040 bytes with the cells under its largest box), and small enough
// that VARNEL keeps under 16 KB as MOUSE.BAT starts it. A larger menu program
// of a user's own needs /C: the loader refuses it with its size message until
// then, menuview --run gives the simulated VARNEL /C, and install writes /C
// into the batch file.
constexpr std::uint16_t defaultMenuArea = 12288;

// Below the driver's interrupt 33h entry.
constexpr int mouseEntrySignature1 = -4;  // mouseSignature1
constexpr int mouseEntrySignature2 = -2;  // mouseSignature2
constexpr std::uint16_t mouseSignature1 = 0xABCD;
constexpr std::uint16_t mouseSignature2 = 0xDCBA;

// The interrupt 33h request that makes the driver take the serial vector
// back (a menu program loaded after another program hooked it).
constexpr std::uint16_t mouseHookSerial = 0x0053;

// The image word the driver overwrites once it has taken an image (the last
// reserved settings word), and the mark it writes there.
constexpr int adoptedMarkWord = 19;
constexpr std::uint16_t adoptedMark = 0x4E56;  // "VN"

}  // namespace contract
