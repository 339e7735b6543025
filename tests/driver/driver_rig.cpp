// driver_rig.cpp - see driver_rig.h.
#include "contract/driver_interface.h"
#include "tests/driver/driver_rig.h"

#include "menucomp/front_end.h"
#include "contract/key_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

using contract::ScanCodeTable;
using menucomp::runMenuCompiler;

namespace rig {
namespace {

constexpr std::size_t stubSize = 536;  // the loader in front of every image

Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

const Bytes& varnel() {
    static const Bytes program = readFile(VARNEL_COM_PATH);
    return program;
}

Bytes compileMenu(const std::string& source) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/driver_rig_XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (!directory) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    { std::ofstream(fs::path(directory) / "MENU.PUD", std::ios::binary) << source; }
    const fs::path before = fs::current_path();
    fs::current_path(directory);
    std::istringstream input;
    std::ostringstream console;
    const int status = runMenuCompiler({"MENU"}, input, console);
    fs::current_path(before);
    Bytes program = readFile((fs::path(directory) / "MENU.COM").string());
    fs::remove_all(directory);
    if (status != 0) {
        ADD_FAILURE() << "the menu source does not compile:\n" << console.str();
        return {};
    }
    return program;
}

Bytes imageOf(const Bytes& program) {
    if (program.size() < stubSize) return {};
    return Bytes(program.begin() + stubSize, program.end());
}

std::uint16_t word(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::uint16_t key(char c) {
    return static_cast<std::uint16_t>((ScanCodeTable[static_cast<unsigned char>(c) & 0x7F] << 8) |
                                      static_cast<unsigned char>(c));
}

Machine startDriver(const pcsim::PcConfig& config, const std::string& options) {
    Machine machine{pcsim::makePc(config), {}, {}, {}};
    machine.driver = pcsim::runProgram(*machine.pc, varnel(), options);
    return machine;
}

pcsim::ProgramRun loadProgram(Machine& machine, const Bytes& program) {
    pcsim::ProgramRun run = pcsim::runProgram(*machine.pc, program, "");
    pcsim::settle(*machine.pc);
    return run;
}

Machine startWithMenus(const std::string& source, const pcsim::PcConfig& config, const std::string& options) {
    Machine machine = startDriver(config, options);
    EXPECT_TRUE(machine.driver.resident) << machine.driver.console;
    machine.program = compileMenu(source);
    machine.menus = loadProgram(machine, machine.program);
    EXPECT_EQ(machine.menus.console.find("Unable"), std::string::npos) << machine.menus.console;
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
    return machine;
}

void send(Machine& machine, const Bytes& bytes) {
    pcsim::sendMouse(*machine.pc, bytes);
    pcsim::settle(*machine.pc);
}

Bytes packet(const Machine& machine, int dx, int dy, unsigned buttons) {
    if (machine.pc->config.mouse == pcsim::MouseKind::fiveByte) return pcsim::fiveBytePacket(dx, dy, buttons);
    if (buttons & 2) return pcsim::threeBytePacketMiddle(dx, dy, buttons);
    return pcsim::threeBytePacket(dx, dy, buttons);
}

Bytes click(const Machine& machine, unsigned buttons) {
    Bytes bytes = packet(machine, 0, 0, buttons);
    Bytes release = machine.pc->config.mouse == pcsim::MouseKind::fiveByte
                        ? pcsim::fiveBytePacket(0, 0, 0)
                        : ((buttons & 2) ? pcsim::threeBytePacketMiddle(0, 0, 0) : pcsim::threeBytePacket(0, 0, 0));
    bytes.insert(bytes.end(), release.begin(), release.end());
    return bytes;
}

std::uint16_t areaSegment(const Machine& machine) {
    for (std::uint8_t vector : {0x0C, 0x0B}) {
        const std::uint32_t entry = pcsim::vectorTarget(*machine.pc, vector);
        if (pcsim::peekWord(*machine.pc, entry + contract::serialEntrySignature1) == contract::serialSignature1 &&
            pcsim::peekWord(*machine.pc, entry + contract::serialEntrySignature2) == contract::serialSignature2)
            return pcsim::peekWord(*machine.pc, entry - 2);
    }
    return 0;
}

MenuBox menuBox(const Bytes& image, std::uint16_t offset) {
    MenuBox box;
    box.items = word(image, offset);
    box.width = word(image, offset + 8);
    for (int line = 0; line < box.items + 2; ++line) {
        const std::size_t start = offset + 10u + static_cast<std::size_t>(line * box.width);
        box.lines.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(start),
                               image.begin() + static_cast<std::ptrdiff_t>(start + box.width));
    }
    return box;
}

std::vector<std::uint16_t> untouchedScreen(const pcsim::PcConfig& config) {
    std::vector<std::uint16_t> cells(static_cast<std::size_t>(config.columns) * config.rows);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = pcsim::screenPattern(config.pageStart + 2 * static_cast<std::uint32_t>(i));
    return cells;
}

std::vector<std::uint16_t> screenWithBox(const pcsim::PcConfig& config, const MenuBox& box, int top, int left,
                                         int barItem, std::uint8_t barAttribute) {
    std::vector<std::uint16_t> cells = untouchedScreen(config);
    for (int row = 0; row < box.items + 2; ++row) {
        for (int column = 0; column < box.width; ++column) {
            std::uint8_t attribute = 0x07;
            if (row == barItem + 1 && column > 0 && column < box.width - 1) attribute = barAttribute;
            const unsigned char c = static_cast<unsigned char>(box.lines[row][column]);
            cells[static_cast<std::size_t>((top + row) * config.columns + left + column)] =
                static_cast<std::uint16_t>(c | (attribute << 8));
        }
    }
    return cells;
}

std::pair<int, int> boxCorner(const pcsim::Pc& pc) {
    const std::vector<std::uint16_t> cells = pcsim::screenCells(pc);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == 0x07DA)
            return {static_cast<int>(i / pc.config.columns), static_cast<int>(i % pc.config.columns)};
    return {-1, -1};
}

}  // namespace rig
