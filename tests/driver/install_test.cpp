// VARNEL.COM starting, refusing, being found by menu programs, and leaving.
#include "contract/driver_interface.h"
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace rig;
using pcsim::linear;
using pcsim::MouseKind;
using pcsim::PcConfig;

constexpr std::uint16_t menuVersion = 0x0100;

// The smallest complete menus: a press of the left button opens a menu
// whose one item types "r".
const std::string workedExample = "B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))";

const std::string clickMenus = R"(
Enter: button (keys ([enter]))
mouse (left (Enter))
)";

const std::string notFound = "Unable to locate Resident Mouse driver.";
const std::string tooLarge =
    "Unable to load menus: Menu size exceeds current\r\n"
    "Resident Mouse driver memory allocation.";
const std::string versionMismatch =
    "Unable to load menus: Menu version does not\r\n"
    "match Resident Mouse driver version.";

bool vectorInDriver(const Machine& machine, std::uint8_t vector) {
    const std::uint32_t target = pcsim::vectorTarget(*machine.pc, vector);
    const std::uint32_t start = linear(machine.driver.psp, 0);
    const std::uint32_t end = linear(machine.pc->nextSegment, 0);
    return target >= start && target < end;
}

struct PortCase {
    const char* name;
    MouseKind mouse;
    std::uint16_t mousePort;
    const char* options;
    std::uint8_t vector;       // serial vector hooked
    std::uint8_t irqBit;       // its bit in the 8259 mask
    std::uint8_t lineControl;  // 02h 7N1, 03h 8N1
    const char* says;          // the line VARNEL prints
    std::uint16_t capacity;
};

void PrintTo(const PortCase& row, std::ostream* out) { *out << row.name; }

class DriverStart : public testing::TestWithParam<PortCase> {};

// Starts on the port and protocol asked for (or found), hooks what it says,
// leaves its IRQ masked, and then reads that mouse: a click becomes Enter.
TEST_P(DriverStart, SetsUpThePortAndReadsTheMouse) {
    const PortCase& row = GetParam();
    PcConfig config;
    config.mouse = row.mouse;
    config.mousePort = row.mousePort;
    Machine machine = startDriver(config, row.options);
    ASSERT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
    EXPECT_EQ(machine.driver.exitCode, 0);
    EXPECT_TRUE(machine.driver.resident);
    EXPECT_EQ(machine.driver.console, std::string("VARNEL resident: ") + row.says + "\r\n" +
                                          std::to_string(row.capacity) +
                                          " bytes for menus; a menu program loads them.\r\n");

    for (std::uint8_t vector : {row.vector, std::uint8_t{0x33}, std::uint8_t{0x08}, std::uint8_t{0x09}})
        EXPECT_TRUE(vectorInDriver(machine, vector)) << "vector " << int(vector);
    EXPECT_NE(machine.pc->picMask & row.irqBit, 0) << "IRQ live before any menus";
    const pcsim::Uart& uart = pcsim::uartAt(*machine.pc, row.mousePort);
    EXPECT_EQ(uart.divisor, 96) << "1200 baud";
    EXPECT_EQ(uart.lcr, row.lineControl);
    EXPECT_EQ(uart.mcr, 0x0B) << "DTR, RTS and OUT2";
    EXPECT_EQ(uart.ier, 0x01) << "an interrupt per byte received";

    // The four words below the serial entry and the empty menu area.
    const std::uint32_t entry = pcsim::vectorTarget(*machine.pc, row.vector);
    EXPECT_EQ(pcsim::peekWord(*machine.pc, entry - 8), row.capacity);
    const std::uint16_t area = areaSegment(machine);
    EXPECT_EQ(pcsim::peekWord(*machine.pc, linear(area, 2)), menuVersion);
    const Bytes start = pcsim::peekBytes(*machine.pc, linear(area, 0), row.capacity);
    Bytes empty(row.capacity, 0);
    empty[3] = 0x01;  // the version word 0100h
    EXPECT_TRUE(start == empty) << "the menu area is not empty";
    // The resident part besides the menu area stays small.
    const std::uint32_t kept = (machine.pc->nextSegment - machine.driver.psp) * 16u;
    EXPECT_LE(kept - row.capacity, 4096u) << "resident bytes besides the menu area";
    if (row.capacity == contract::defaultMenuArea) {
        EXPECT_LE(kept, 16384u) << "as MOUSE.BAT starts it, within 16 KB";
    }

    machine.program = compileMenu(clickMenus);
    const pcsim::ProgramRun load = loadProgram(machine, machine.program);
    EXPECT_EQ(machine.pc->picMask & row.irqBit, 0) << load.console;
    send(machine, click(machine, 1));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc), std::vector<std::uint16_t>{keyEnter});
    EXPECT_TRUE(machine.pc->faults.empty());
}

const PortCase portCases[] = {
    {"FirstPortByDefault", MouseKind::threeByte, 0x3F8, "", 0x0C, 0x10, 0x02,
     "3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.", contract::defaultMenuArea},
    {"SecondPortFiveByteMouse", MouseKind::fiveByte, 0x2F8, "/2", 0x0B, 0x08, 0x03,
     "5-byte mouse (1200 baud 8N1) on 2F8h, IRQ3.", contract::defaultMenuArea},
    {"BoardPortOnIrq4", MouseKind::threeByte, 0x3E8, "/D", 0x0C, 0x10, 0x02,
     "3-byte mouse (1200 baud 7N1) on 3E8h, IRQ4.", contract::defaultMenuArea},
    {"FiveByteForced", MouseKind::fiveByte, 0x3F8, "/1 /8", 0x0C, 0x10, 0x03,
     "5-byte mouse (1200 baud 8N1) on 3F8h, IRQ4.", contract::defaultMenuArea},
    {"ThreeByteForcedLowerCaseDash", MouseKind::threeByte, 0x2F8, "-2 -7 -c:4096", 0x0B, 0x08, 0x02,
     "3-byte mouse (1200 baud 7N1) on 2F8h, IRQ3.", 4096},
    {"SmallestArea", MouseKind::threeByte, 0x3F8, "/C256", 0x0C, 0x10, 0x02,
     "3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.", 256},
    {"LargestArea", MouseKind::threeByte, 0x3F8, "/C:32767", 0x0C, 0x10, 0x02,
     "3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.", 32767},
};

INSTANTIATE_TEST_SUITE_P(Driver, DriverStart, testing::ValuesIn(portCases),
                         [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(DriverStart, SilentPortIsTakenForAFiveByteMouse) {
    PcConfig config;
    config.mouse = MouseKind::none;
    Machine machine = startDriver(config, "");
    EXPECT_TRUE(machine.driver.resident);
    EXPECT_NE(machine.driver.console.find("5-byte mouse"), std::string::npos);
}

struct RefusalCase {
    const char* name;
    const char* options;
    const char* message;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class DriverRefuses : public testing::TestWithParam<RefusalCase> {};

// A bad command line changes nothing: no vector taken, nothing resident.
TEST_P(DriverRefuses, BadOptionsWithExitCode1) {
    const RefusalCase& row = GetParam();
    Machine machine = startDriver({}, row.options);
    EXPECT_EQ(machine.driver.exitCode, 1);
    EXPECT_FALSE(machine.driver.resident);
    EXPECT_EQ(machine.driver.console.substr(0, std::string(row.message).size()), row.message);
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x33), 0u);
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x0C), linear(pcsim::biosSegment, 0xE00C));
}

const RefusalCase refusalCases[] = {
    {"UnknownOption", "/X", "Usage: VARNEL [/1 | /2 | /D] [/7 | /8] [/C:bytes] [/L] [/U]\r\n"},
    {"WordWithoutSlash", "1", "Usage: VARNEL"},
    {"SlashAtTheEnd", "/2 /", "Usage: VARNEL"},
    {"AreaTooSmall", "/C:255", "The menu area must be 256 to 32767 bytes (/C:bytes).\r\n"},
    {"AreaTooLarge", "/C:32768", "The menu area must be 256 to 32767 bytes"},
    {"AreaPast65535", "/C:99999999", "The menu area must be 256 to 32767 bytes"},
    {"AreaWithoutDigits", "/C:", "The menu area must be 256 to 32767 bytes"},
    {"NotResidentForUnload", "/U", "VARNEL is not resident.\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Driver, DriverRefuses, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(DriverStart, SecondStartIsRefused) {
    Machine machine = startDriver({}, "");
    const std::uint32_t mouseVector = pcsim::vectorTarget(*machine.pc, 0x33);
    const pcsim::ProgramRun second = pcsim::runProgram(*machine.pc, varnel(), "/2");
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_FALSE(second.resident);
    EXPECT_EQ(second.console, "A resident mouse driver is already loaded.\r\n");
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x33), mouseVector);
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x0B), linear(pcsim::biosSegment, 0xE00B));
}

TEST(DriverUnload, GivesEverythingBack) {
    Machine machine = startWithMenus(clickMenus);
    const pcsim::ProgramRun unload = pcsim::runProgram(*machine.pc, varnel(), "/U");
    ASSERT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
    EXPECT_EQ(unload.exitCode, 0);
    EXPECT_EQ(unload.console, "VARNEL removed from memory.\r\n");
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x33), 0u);
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x0C), linear(pcsim::biosSegment, 0xE00C));
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x08), linear(pcsim::biosSegment, 0xE200));
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x09), linear(pcsim::biosSegment, 0xE300));
    EXPECT_NE(machine.pc->picMask & 0x10, 0);
    const pcsim::Uart& uart = pcsim::uartAt(*machine.pc, 0x3F8);
    EXPECT_EQ(uart.ier, 0);
    EXPECT_EQ(uart.mcr, 0);

    // A click now reaches nobody, and the driver can start again.
    send(machine, click(machine, 1));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    const pcsim::ProgramRun again = pcsim::runProgram(*machine.pc, varnel(), "");
    EXPECT_TRUE(again.resident) << again.console;
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

TEST(DriverUnload, RefusedWhenAnotherProgramTookAVector) {
    Machine machine = startDriver({}, "");
    pcsim::pokeWord(*machine.pc, 0x08 * 4, 0x1234);  // someone chained over int 08h
    const std::uint32_t serial = pcsim::vectorTarget(*machine.pc, 0x0C);
    const pcsim::ProgramRun unload = pcsim::runProgram(*machine.pc, varnel(), "/U");
    EXPECT_EQ(unload.exitCode, 1);
    EXPECT_EQ(unload.console, "VARNEL cannot be removed: another program has taken over its interrupts.\r\n");
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x0C), serial);
    EXPECT_TRUE(vectorInDriver(machine, 0x33));
}

TEST(DriverUnload, LeavesAnUntakenSerialVectorAlone) {
    Machine machine = startDriver({}, "/2 /L");
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x0B), linear(pcsim::biosSegment, 0xE00B));
    const pcsim::ProgramRun unload = pcsim::runProgram(*machine.pc, varnel(), "/u");
    EXPECT_EQ(unload.exitCode, 0) << unload.console;
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x0B), linear(pcsim::biosSegment, 0xE00B));
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x33), 0u);
}

// The loader against the real driver: every way a menu program finds it,
// and the driver's answers to version and size.
struct LoadCase {
    const char* name;
    const char* options;
    std::uint16_t mousePort;
    std::uint16_t imageVersion;
    const std::string* refusal;  // nullptr: loads
    std::uint8_t irqBit;
};

void PrintTo(const LoadCase& row, std::ostream* out) { *out << row.name; }

class LoaderWithVarnel : public testing::TestWithParam<LoadCase> {};

TEST_P(LoaderWithVarnel, LoadsOrRefusesAsTheLoaderSays) {
    const LoadCase& row = GetParam();
    PcConfig config;
    config.mousePort = row.mousePort;
    Machine machine = startDriver(config, row.options);
    ASSERT_TRUE(machine.driver.resident) << machine.driver.console;
    Bytes program = compileMenu(workedExample);
    ASSERT_EQ(program.size(), 691u);
    program[536 + 2] = static_cast<std::uint8_t>(row.imageVersion);
    program[536 + 3] = static_cast<std::uint8_t>(row.imageVersion >> 8);
    const std::uint8_t maskBefore = machine.pc->picMask;
    const pcsim::ProgramRun load = loadProgram(machine, program);
    EXPECT_EQ(load.exitCode, 0);
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
    const std::string banner = "LOADMENU  Version 3.01\r\nCopyright 1987 Kestrix Mouse Co.\r\n\r\n";
    const std::uint16_t area = areaSegment(machine);
    ASSERT_NE(area, 0) << "no driver on a serial vector after loading";
    const Bytes held = pcsim::peekBytes(*machine.pc, linear(area, 0), 155);
    if (row.refusal) {
        EXPECT_EQ(load.console, banner + *row.refusal);
        EXPECT_EQ(machine.pc->picMask, maskBefore);
        EXPECT_EQ(pcsim::peekWord(*machine.pc, linear(area, 0)), 0) << "something was copied";
    } else {
        EXPECT_EQ(load.console, banner + "\r\n");
        EXPECT_EQ(held, imageOf(program));
        EXPECT_EQ(machine.pc->picMask, maskBefore & ~row.irqBit);
    }
}

const LoadCase loadCases[] = {
    {"FirstPort", "", 0x3F8, menuVersion, nullptr, 0x10},
    {"SecondPort", "/2", 0x2F8, menuVersion, nullptr, 0x08},
    {"SecondPortFoundAfterInterrupt33h", "/2 /L", 0x2F8, menuVersion, nullptr, 0x08},
    {"FirstPortFoundAfterInterrupt33h", "/L", 0x3F8, menuVersion, nullptr, 0x10},
    {"RequirementEqualsCapacity", "/C:275", 0x3F8, menuVersion, nullptr, 0x10},
    {"OneByteShort", "/C:274", 0x3F8, menuVersion, &tooLarge, 0x10},
    {"OtherMenuVersion", "", 0x3F8, 0x0200, &versionMismatch, 0x10},
};

INSTANTIATE_TEST_SUITE_P(Driver, LoaderWithVarnel, testing::ValuesIn(loadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(LoaderWithVarnel, NothingFoundWithoutTheDriver) {
    pcsim::PcHandle pc = pcsim::makePc({});
    const pcsim::ProgramRun load = pcsim::runProgram(*pc, compileMenu(workedExample), "");
    EXPECT_EQ(load.console.substr(load.console.size() - notFound.size()), notFound);
}

}  // namespace
