#include "menuview/live_menus.h"

#include <algorithm>
#include <cstdlib>

#include "driver/varnel_program.h"
#include "contract/driver_interface.h"
#include "contract/image_layout.h"
#include "loader/loader_stub.h"
#include "text/escape.h"

namespace menuview {

using contract::HW_MEMORY_REQUIREMENT;
using contract::maxMemoryRequirement;

namespace {

constexpr int maxPacketCount = 127;          // a packet carries -128 to 127 counts per axis
constexpr std::uint16_t blankCell = 0x0720;  // a blank in light grey on black, as DOS clears the screen
constexpr int defaultSensitivity = 10;       // what the driver moves the bar by when sensitivity is 0
// The driver holds up to 128 keys; a tick moves at most a full BIOS buffer
// (15 keys) into it, so this many ticks empty any queue.
constexpr int maxFeedingTicks = 16;
constexpr std::uint32_t biosCursorPosition = pcsim::linear(0x0040, 0x50);  // column, row of page 0
const char* const dosPrompt = "C>";
// Every refusal the loader prints begins with this word (it ends normally all
// the same, so its output is the only sign that the menus did not load).
const char* const loaderRefusalStart = "Unable";

const std::uint32_t screenStart = pcsim::linear(pcsim::colourText, 0);  // page 0 of the colour screen
constexpr std::uint32_t rowBytes = 2u * liveScreenColumns;

pcsim::Bytes blankRows(int rows) {
    pcsim::Bytes cells(rowBytes * static_cast<std::uint32_t>(rows));
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<std::uint8_t>(blankCell & 0xFF);
        cells[i + 1] = static_cast<std::uint8_t>(blankCell >> 8);
    }
    return cells;
}

void scrollUp(pcsim::Pc& pc) {
    pcsim::pokeBytes(pc, screenStart, pcsim::peekBytes(pc, screenStart + rowBytes, rowBytes * (liveScreenRows - 1)));
    pcsim::pokeBytes(pc, screenStart + rowBytes * (liveScreenRows - 1), blankRows(1));
}

// Where DOS's console output has got to on the screen.
struct Teletype {
    int column = 0;  // next cell's column
    int row = 0;     // next cell's row
};

// Writes `text` on the screen as DOS's console output does: carriage return,
// line feed (scrolling at the bottom), backspace, the bell not shown, every
// other byte a character; then leaves the BIOS cursor after it.
void type(pcsim::Pc& pc, Teletype& at, const std::string& text) {
    for (char ch : text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '\r') {
            at.column = 0;
        } else if (byte == '\n') {
            ++at.row;
        } else if (byte == '\b') {
            at.column = std::max(0, at.column - 1);
        } else if (byte == '\a') {
            continue;
        } else {
            if (at.column == liveScreenColumns) {
                at.column = 0;
                ++at.row;
            }
            if (at.row == liveScreenRows) {
                scrollUp(pc);
                at.row = liveScreenRows - 1;
            }
            const std::uint32_t cell =
                screenStart + 2u * static_cast<std::uint32_t>(at.row * liveScreenColumns + at.column);
            pcsim::pokeBytes(pc, cell, {byte});
            ++at.column;
        }
        if (at.row == liveScreenRows) {
            scrollUp(pc);
            at.row = liveScreenRows - 1;
        }
    }
    pcsim::pokeBytes(
        pc, biosCursorPosition,
        {static_cast<std::uint8_t>(std::min(at.column, liveScreenColumns - 1)), static_cast<std::uint8_t>(at.row)});
}

// The first line a program printed on the simulated PC, for a message: the
// console is code page 437 and may hold anything the program's file holds.
std::string firstLine(const std::string& console) {
    std::string line = console.substr(0, console.find_first_of("\r\n"));
    return line.empty() ? "(nothing printed)" : text::shown(line, text::Encoding::cp437);
}

// What the loader printed when it refused the menus: its refusal, from
// "Unable" to the end (the refusals end the loader's output, without a line
// break), its lines joined by blanks into one; when it printed no refusal
// (it never ended), its last line.
std::string loaderRefusal(const std::string& console) {
    std::size_t start = console.find(loaderRefusalStart);
    if (start == std::string::npos) {
        std::size_t end = console.find_last_not_of("\r\n");
        if (end == std::string::npos) return "(nothing printed)";
        std::size_t lineStart = console.find_last_of("\r\n", end);
        return firstLine(console.substr(lineStart == std::string::npos ? 0 : lineStart + 1));
    }
    std::string refusal;
    for (std::size_t i = start; i < console.size(); ++i) {
        bool lineEnd = console[i] == '\r' || console[i] == '\n';
        if (!lineEnd) {
            refusal += console[i];
        } else if (!refusal.empty() && refusal.back() != ' ') {
            refusal += ' ';
        }
    }
    while (!refusal.empty() && refusal.back() == ' ') refusal.pop_back();
    return text::shown(refusal, text::Encoding::cp437);
}

bool healthy(const LiveMenus& live) { return live.pc && live.pc->faults.empty(); }

// The application reads every key as it comes, so the BIOS buffer never
// fills. Keys that waited in the driver's own queue (a list longer than the
// room left) come over at the next tick, so while keys come, ticks go on.
bool readKeys(LiveMenus& live) {
    pcsim::Pc& pc = *live.pc;
    for (int tick = 0; tick < maxFeedingTicks && healthy(live); ++tick) {
        std::vector<std::uint16_t> keys = pcsim::takeBiosKeys(pc);
        if (keys.empty()) break;
        live.keys.insert(live.keys.end(), keys.begin(), keys.end());
        pcsim::idle(pc, pc.config.ticksInstructions);
    }
    return healthy(live);
}

// One packet with the buttons held now, then the PC runs until it rests.
bool sendPacket(LiveMenus& live, int dx, int dy, bool middleChanged) {
    // The three-byte mouse reports the middle button in a fourth byte, sent
    // while it is down and when it changes.
    const bool middleByte = middleChanged || (live.buttons & (1u << MOUSE_MIDDLE));
    pcsim::Bytes packet =
        middleByte ? pcsim::threeBytePacketMiddle(dx, dy, live.buttons) : pcsim::threeBytePacket(dx, dy, live.buttons);
    pcsim::sendMouse(*live.pc, packet);
    pcsim::settle(*live.pc);
    return readKeys(live);
}

}  // namespace

bool startLiveMenus(LiveMenus& live, const std::vector<std::uint8_t>& program, const std::string& programName,
                    std::string& error) {
    pcsim::PcConfig config;  // an 80x25 colour screen, a three-byte mouse on COM1
    live.pc = pcsim::makePc(config);
    live.buttons = 0;
    live.keys.clear();
    pcsim::Pc& pc = *live.pc;
    if (!healthy(live)) {
        error = "the simulated PC does not start: " + pc.faults.front();
        return false;
    }
    pcsim::pokeBytes(pc, screenStart, blankRows(liveScreenRows));
    Teletype at;
    // Menus larger than VARNEL's area without /C get the area they need, as
    // their user's MOUSE.BAT would give it.
    std::string options;
    const std::size_t requirementAt = loader::loaderStubSize + 2 * HW_MEMORY_REQUIREMENT;
    if (program.size() >= requirementAt + 2) {
        unsigned requirement = program[requirementAt] | program[requirementAt + 1] << 8;
        if (requirement > contract::defaultMenuArea && requirement <= maxMemoryRequirement)
            options = "/C:" + std::to_string(requirement);
    }
    type(pc, at, std::string(dosPrompt) + "VARNEL" + (options.empty() ? "" : " " + options) + "\r\n");
    pcsim::ProgramRun driver =
        pcsim::runProgram(pc, pcsim::Bytes(driver::VarnelProgram.begin(), driver::VarnelProgram.end()), options);
    type(pc, at, driver.console);
    if (!healthy(live) || !driver.resident) {
        error = "VARNEL did not stay resident: " + (healthy(live) ? firstLine(driver.console) : pc.faults.front());
        return false;
    }
    type(pc, at, std::string("\r\n") + dosPrompt + programName + "\r\n");
    pcsim::ProgramRun menus = pcsim::runProgram(pc, program, "");
    type(pc, at, menus.console);
    // The loader ends normally also when it refuses; its messages say so.
    if (!healthy(live) || menus.exitCode < 0 || menus.console.find(loaderRefusalStart) != std::string::npos) {
        error = "the menus did not load: " + (healthy(live) ? loaderRefusal(menus.console) : pc.faults.front());
        return false;
    }
    type(pc, at, std::string("\r\n") + dosPrompt);
    pcsim::settle(pc);
    if (!readKeys(live)) {
        error = "the simulated PC stopped: " + pc.faults.front();
        return false;
    }
    return true;
}

bool moveMouse(LiveMenus& live, int dx, int dy) {
    if (!healthy(live)) return false;
    do {
        const int stepX = std::clamp(dx, -maxPacketCount, maxPacketCount);
        const int stepY = std::clamp(dy, -maxPacketCount, maxPacketCount);
        if (!sendPacket(live, stepX, stepY, false)) return false;
        dx -= stepX;
        dy -= stepY;
    } while (dx != 0 || dy != 0);
    return true;
}

bool setButton(LiveMenus& live, MouseButton button, bool down) {
    if (!healthy(live)) return false;
    const unsigned bit = 1u << button;
    if (down)
        live.buttons |= bit;
    else
        live.buttons &= ~bit;
    return sendPacket(live, 0, 0, button == MOUSE_MIDDLE);
}

bool passTime(LiveMenus& live, std::uint64_t instructions) {
    if (!healthy(live)) return false;
    pcsim::idle(*live.pc, instructions);
    return readKeys(live);
}

std::vector<std::uint16_t> liveScreen(const LiveMenus& live) { return pcsim::screenCells(*live.pc); }

std::vector<std::uint16_t> takeKeys(LiveMenus& live) {
    std::vector<std::uint16_t> keys;
    keys.swap(live.keys);
    return keys;
}

std::string liveFault(const LiveMenus& live) {
    if (!live.pc) return "the simulated PC was not started";
    return live.pc->faults.empty() ? "" : live.pc->faults.front();
}

int countsPerCell(int sensitivity) { return sensitivity == 0 ? defaultSensitivity : std::abs(sensitivity); }

}  // namespace menuview
