// Images menucomp cannot have written (hand-made or damaged): whatever they
// say, the driver writes nowhere but its own memory, the text screen and the
// keyboard buffer, and never hangs.
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace rig;
using pcsim::linear;

// Left sends a keystroke, right and middle open the menu, and the menu's second item opens that
// same menu again. Clicks can so reach the keystroke list, the action table and the menu reference
// that the rows below damage.
const std::string source = R"(
sensitivity (4, 4) hysteresis (0, 0)
Arrows: cursor (left ([left]) right ([right]) up ([up]) down ([down]))
Enter: button (keys ([enter]))
Pop:   button (menu (Main))
Main: menu (title ("Main")
            item ("One", keys ('1'))
            item ("Again", menu (Main)))
mouse (left (Enter) right (Pop) middle (Pop) cursor (Arrows))
comment ("Damaged menus")
)";

// Offsets in the helpers and rows count from the start of the image, which follows this many bytes
// in the compiled program.
constexpr std::size_t stubSize = 536;

// Stores the low byte first, as the 8086 reads a word. The offset is checked by at(), which throws
// when it lies outside the program, so a mistaken row ends its test and does not spoil the test's
// own memory.
void setWord(Bytes& program, std::size_t imageOffset, std::uint16_t value) {
    program.at(stubSize + imageOffset) = static_cast<std::uint8_t>(value);
    program.at(stubSize + imageOffset + 1) = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getWord(const Bytes& program, std::size_t imageOffset) { return word(program, stubSize + imageOffset); }

// Follows two references: the word at 52 gives the offset of a button's record, and the word 2
// bytes into that record gives the menu's offset. Within the menu the rows alter the item count at
// +0, the action table's reference at +4 and the width at +8.
std::uint16_t mainMenu(const Bytes& program) { return getWord(program, getWord(program, 52) + 2); }

// The word at 48 leads to a button's record, whose first word is the offset of its keystroke list;
// the list begins with its count.
std::uint16_t enterKeys(const Bytes& program) { return getWord(program, getWord(program, 48)); }

std::uint16_t imageLength(const Bytes& program) { return getWord(program, 44); }

struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;
};

// GoogleTest finds this by argument lookup when it describes a row; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

// Each row reads its references from the still intact program when it runs, so no position of a
// menu or list is fixed here. Some values are far out, such as 0xFFF0; others are barely wrong,
// such as a table that begins 4 bytes before the image's end.
const DamageCase damageCases[] = {
    {"ItemCountHuge", [](Bytes& p) { setWord(p, mainMenu(p), 0x7FFF); }},
    {"ItemCountZero", [](Bytes& p) { setWord(p, mainMenu(p), 0); }},
    {"ItemCountPastTheLines", [](Bytes& p) { setWord(p, mainMenu(p), 23); }},
    {"WidthHuge", [](Bytes& p) { setWord(p, mainMenu(p) + 8, 0xFFFF); }},
    {"WidthOne", [](Bytes& p) { setWord(p, mainMenu(p) + 8, 1); }},
    {"WidthPastTheImage", [](Bytes& p) { setWord(p, mainMenu(p) + 8, 80); }},
    {"ActionTableOutside", [](Bytes& p) { setWord(p, mainMenu(p) + 4, 0xFFF0); }},
    {"ActionTablePastTheEnd",
     [](Bytes& p) { setWord(p, mainMenu(p) + 4, static_cast<std::uint16_t>(imageLength(p) - 4)); }},
    {"MenuReferenceOutside", [](Bytes& p) { setWord(p, getWord(p, 52) + 2, 0x7FF0); }},
    {"MenuReferenceIntoTheHeader", [](Bytes& p) { setWord(p, getWord(p, 52) + 2, 10); }},
    {"KeystrokeCountHuge", [](Bytes& p) { setWord(p, enterKeys(p), 300); }},
    {"KeystrokeListPastTheEnd",
     [](Bytes& p) { setWord(p, getWord(p, 48), static_cast<std::uint16_t>(imageLength(p) - 2)); }},
    {"CursorReferenceOutside", [](Bytes& p) { setWord(p, 46, 0xFFFF); }},
    {"CursorReferenceIntoTheHeader", [](Bytes& p) { setWord(p, 46, 2); }},
    {"ButtonReferencesOutside",
     [](Bytes& p) {
         // Spoils all three references at once: two large offsets, and one, 1, that points into
         // the header itself.
         setWord(p, 48, 0x7FFF);
         setWord(p, 50, 0xFFFE);
         setWord(p, 52, 1);
     }},
    // (the comment text moved into the header, so the loader has a "$" to
    // stop its printing at)
    {"LengthWordShort",
     [](Bytes& p) {
         setWord(p, 44, 60);
         setWord(p, 42, 28);
         setWord(p, 28, 0x2424);
     }},
    {"LengthWordBelowTheHeader",
     [](Bytes& p) {
         setWord(p, 44, 30);
         setWord(p, 42, 28);
         setWord(p, 28, 0x2424);
     }},
    {"RequirementBelowTheLength", [](Bytes& p) { setWord(p, 40, 10); }},
    {"WrongSignature", [](Bytes& p) { setWord(p, 0, 0x1234); }},
    {"ExtremeSettings",
     [](Bytes& p) {
         // Read as signed words, 0x8000 is -32768 and 0x7FFF is 32767, the ends of the range,
         // where even negating -32768 overflows 16 bits.
         setWord(p, 4, 0x8000);
         setWord(p, 6, 1);
         setWord(p, 8, 0xFFFF);
         setWord(p, 10, 0x7FFF);
         setWord(p, 16, 0x8000);
         setWord(p, 18, 0x7FFF);
         setWord(p, 14, 1);
     }},
};

class DamagedImage : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedImage, WritesOnlyWhereItMayAndNeverHangs) {
    Machine machine = startDriver({}, "");
    ASSERT_TRUE(machine.driver.resident);
    Bytes program = compileMenu(source);
    GetParam().damage(program);
    const pcsim::ProgramRun load = loadProgram(machine, program);
    // A program that gave up while loading would let the rest pass without testing anything, so
    // that ends the test here.
    ASSERT_EQ(load.console.find("Unable"), std::string::npos) << load.console;

    pcsim::Pc& pc = *machine.pc;
    // Recording starts after the load, so the writes checked below are those made while the mouse
    // packets are handled.
    pc.watchWrites = true;
    for (const Bytes& bytes :
         {packet(machine, 50, -50, 0), click(machine, 1), click(machine, 4), packet(machine, 0, 60, 0),
          packet(machine, 0, -127, 0), click(machine, 1), click(machine, 2), packet(machine, 0, 20, 0),
          click(machine, 1), click(machine, 4), packet(machine, -127, 127, 0)}) {
        pcsim::sendMouse(pc, bytes);
        // The limit turns an endless loop in the driver into a failure of this row.
        ASSERT_TRUE(pcsim::settle(pc, 1000000)) << pc.faults.front();
        pcsim::takeBiosKeys(pc);
    }
    EXPECT_TRUE(pc.faults.empty()) << pc.faults.front();

    const std::uint32_t driverStart = linear(machine.driver.psp, 0);
    const std::uint32_t driverEnd = linear(pc.nextSegment, 0);  // programs since ended went nowhere
    for (const pcsim::MemoryWrite& write : pc.writes) {
        const std::uint32_t a = write.address;
        const bool driver = a >= driverStart && a < driverEnd;
        const bool text = a >= linear(pcsim::monoText, 0) && a < linear(pcsim::colourText, 0) + 0x8000;
        // This range alone also checks where the write ends: two bytes at 0x43C reach 0x43E and
        // pass, two bytes at 0x43D do not. It spans the BIOS buffer's head and tail words and its
        // 16 key words.
        const bool keyboard = a >= 0x41A && a + write.size <= 0x43E;
        // The top 256 bytes of the idle segment are allowed because an interrupt pushes the flags
        // and return address on the stack in use.
        const bool idleStack = a >= linear(pcsim::idleSegment, 0xFF00) && a < linear(pcsim::idleSegment, 0) + 0x10000;
        ASSERT_TRUE(driver || text || keyboard || idleStack)
            << "write of " << write.size << " bytes at " << std::hex << a << " by code at " << write.codeAt;
    }
}

// The row's name becomes the last part of the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Driver, DamagedImage, testing::ValuesIn(damageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// An image whose header is not one: nothing happens at all.
TEST(DamagedImage, WrongSignatureIsNeverUsed) {
    // The table holds the same damage, but there only stray writes and hangs are looked for; here
    // keys and screen must also stay unchanged.
    Machine machine = startDriver({}, "");
    Bytes program = compileMenu(source);
    setWord(program, 0, 0x1234);
    loadProgram(machine, program);
    send(machine, click(machine, 1));
    send(machine, click(machine, 4));
    send(machine, packet(machine, 100, 100, 0));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouchedScreen(machine.pc->config));
}

}  // namespace
