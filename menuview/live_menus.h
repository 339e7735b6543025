// The menus tried for real: the resident driver VARNEL.COM and a menu program
// run on the simulated PC (pcsim), with a three-byte serial mouse on COM1
// that takes movement and button changes, and an application under the
// menus that reads every key the driver types, at once, as a keyboard-driven
// DOS program waiting for input does. Both front ends of `menuview --run`
// (the terminal and the script) drive the PC through these functions only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/pc.h"

namespace menuview {

// The buttons of the mouse; each is its bit in the packets' button mask.
enum MouseButton { MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT, MOUSE_BUTTONS };

constexpr int liveScreenColumns = 80;  // the PC's text screen: mode 3, 80x25 colour
constexpr int liveScreenRows = 25;

struct LiveMenus {
    pcsim::PcHandle pc;               // the PC: VARNEL resident, the menus loaded, the application idle
    unsigned buttons = 0;             // buttons held: bit MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT
    std::vector<std::uint16_t> keys;  // keys the application has read and nobody has taken yet
};

// Starts VARNEL.COM from the DOS prompt, then the menu program `program`
// (the loader and its image) as `programName`, and leaves the PC idle at the
// prompt. The screen shows what DOS would have: the two commands and what
// they printed, then the prompt with the text cursor after it (where a menu
// without fixedmenu opens below). False, with the reason in `error`, when
// the driver does not stay resident or the menus do not load.
bool startLiveMenus(LiveMenus& live, const std::vector<std::uint8_t>& program, const std::string& programName,
                    std::string& error);

// The mouse moves by dx, dy counts (dy grows downwards) with the buttons as
// they are held: packets of at most 127 counts per axis, as a mouse sends a
// long movement. The PC then runs until it rests and the keys are read.
// False when the PC stopped on a fault (liveFault says which).
bool moveMouse(LiveMenus& live, int dx, int dy);

// A button goes down or up, in a packet without movement; as moveMouse.
bool setButton(LiveMenus& live, MouseButton button, bool down);

// Time passes with the mouse still: timer ticks go on (they feed the keys
// that waited in the driver's queue), then the keys are read.
bool passTime(LiveMenus& live, std::uint64_t instructions);

// The text screen: liveScreenColumns x liveScreenRows cells, each a code page
// 437 character in the low byte and its attribute in the high byte.
std::vector<std::uint16_t> liveScreen(const LiveMenus& live);

// The keys read since the last call, oldest first.
std::vector<std::uint16_t> takeKeys(LiveMenus& live);

// What made the PC stop, when a call above gave false.
std::string liveFault(const LiveMenus& live);

// Mouse counts per terminal cell for the menus of an image, horizontally and
// vertically: the image's sensitivity, so that one cell types one key of
// the cursor definition and moves the bar one item (its size: a negative
// setting reverses typing, not the bar), or the driver's default for an axis
// set to 0.
int countsPerCell(int sensitivity);

}  // namespace menuview
