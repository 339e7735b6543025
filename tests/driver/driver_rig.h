// driver_rig.h - VARNEL.COM on the simulated PC: installing it, compiling
// and loading menus with the real compiler and loader, feeding packets,
// and reading back what a user would see (screen cells, keys).
#pragma once

#include "pcsim/pc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rig {

using pcsim::Bytes;

// The assembled driver.
const Bytes& varnel();

// Compiles a menu source with menucomp (in a fresh directory) and gives the
// program; an empty result (and a test failure) when it does not compile.
Bytes compileMenu(const std::string& source);

// The image of a menu program: its bytes after the 536-byte loader.
Bytes imageOf(const Bytes& program);
std::uint16_t word(const Bytes& bytes, std::size_t offset);

// The key code menucomp gives a character.
std::uint16_t key(char c);
constexpr std::uint16_t keyEnter = 0x1C0D;
constexpr std::uint16_t keyEsc = 0x011B;
constexpr std::uint16_t keyUp = 0x4800;
constexpr std::uint16_t keyDown = 0x5000;
constexpr std::uint16_t keyLeft = 0x4B00;
constexpr std::uint16_t keyRight = 0x4D00;
constexpr std::uint16_t keyF1 = 0x3B00;

struct Machine {
    pcsim::PcHandle pc;
    pcsim::ProgramRun driver;  // VARNEL's run
    pcsim::ProgramRun menus;   // the menu program's run (when one was loaded)
    Bytes program;             // the menu program
};

// A PC with VARNEL started with the given options.
Machine startDriver(const pcsim::PcConfig& config, const std::string& options);

// startDriver, then the compiled source loaded; checks that both worked.
Machine startWithMenus(const std::string& source, const pcsim::PcConfig& config = {}, const std::string& options = "");

// Loads a menu program (the real loader runs) and lets the PC settle.
pcsim::ProgramRun loadProgram(Machine& machine, const Bytes& program);

// Sends mouse bytes and waits until the PC is idle again.
void send(Machine& machine, const Bytes& bytes);

// A packet as the machine's mouse sends it (3- or 5-byte, by its kind).
// Buttons: bit 0 left, bit 1 middle, bit 2 right.
Bytes packet(const Machine& machine, int dx, int dy, unsigned buttons);
// A press and release of buttons, without movement.
Bytes click(const Machine& machine, unsigned buttons);

// The driver's menu data area segment (the word below its serial entry).
std::uint16_t areaSegment(const Machine& machine);

// A menu block of an image, as the driver draws it.
struct MenuBox {
    int items = 0;                   // item count, exit item included
    int width = 0;                   // box width
    std::vector<std::string> lines;  // height lines of width bytes
};
MenuBox menuBox(const Bytes& image, std::uint16_t offset);

// The screen as it should look: the start pattern with the box drawn at
// (top, left), the bar on barItem with barAttribute.
std::vector<std::uint16_t> screenWithBox(const pcsim::PcConfig& config, const MenuBox& box, int top, int left,
                                         int barItem, std::uint8_t barAttribute);

// The start pattern of the active page.
std::vector<std::uint16_t> untouchedScreen(const pcsim::PcConfig& config);

// Where a box's top-left corner is on the screen, if one is drawn:
// finds the top-left frame character with the box attribute. {-1, -1} if none.
std::pair<int, int> boxCorner(const pcsim::Pc& pc);

}  // namespace rig
