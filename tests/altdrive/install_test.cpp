// ALTDRIVE as a DOS program: starting on each port and protocol, what it
// takes over (and what it must not look like), refusals, and /U.
#include "contract/driver_interface.h"
#include "tests/altdrive/altdrive_rig.h"

#include <gtest/gtest.h>

namespace {

using namespace altrig;
using pcsim::MouseKind;
using pcsim::PcConfig;

// One successful start. The port says where the simulated mouse is plugged in and the options say
// where ALTDRIVE looks for it, so the two must agree in each row.
struct StartCase {
    const char* name;
    MouseKind mouse;
    std::uint16_t port;
    const char* options;
    // Hardware interrupts 0 to 7 use vectors 8 to 0Fh, so IRQ4 is 0x0C and IRQ3 is 0x0B.
    std::uint8_t vector;      // serial vector it takes
    // One shifted left by the IRQ number: 0x10 for IRQ4, 0x08 for IRQ3.
    std::uint8_t irqBit;      // its bit in the 8259 mask
    std::uint16_t buttons;    // BX of function 00h
    std::uint16_t versionCx;  // CX of function 24h: type 2, IRQ
    const char* console;
};

class Start : public testing::TestWithParam<StartCase> {};

TEST_P(Start, TakesThePortAndInterrupt33h) {
    const StartCase& row = GetParam();
    PcConfig config;
    config.mouse = row.mouse;
    config.mousePort = row.port;
    Machine machine = start(config, row.options);
    pcsim::Pc& pc = *machine.pc;
    EXPECT_EQ(machine.driver.console, row.console);
    EXPECT_EQ(machine.driver.exitCode, 0);
    const std::uint16_t segment = machine.driver.psp;
    EXPECT_EQ(driverSegment(machine), segment);
    // A vector takes four bytes, offset first and then segment. For 0x0C the segment word is at
    // 0x0C * 4 + 2 = 0x32.
    EXPECT_EQ(pcsim::peekWord(pc, row.vector * 4u + 2), segment);
    // A set bit in the 8259 mask blocks its IRQ, so the bit must be clear.
    EXPECT_EQ(pc.picMask & row.irqBit, 0) << "its IRQ is on from the start";
    const pcsim::Uart& uart = pcsim::uartAt(pc, row.port);
    // 0x0B sets DTR, RTS and OUT2; on a PC, OUT2 lets the UART's interrupt through to the 8259.
    EXPECT_EQ(uart.mcr, 0x0B);
    // Received data is the one interrupt source switched on.
    EXPECT_EQ(uart.ier, 0x01);

    // Menu programs must never take it for the menus driver.
    const std::uint32_t serialEntry = pcsim::vectorTarget(pc, row.vector);
    const std::uint32_t mouseEntry = pcsim::vectorTarget(pc, 0x33);
    // A menu driver is known by both words together, so a chance match of one of them is allowed.
    EXPECT_FALSE(pcsim::peekWord(pc, serialEntry + contract::serialEntrySignature1) == contract::serialSignature1 &&
                 pcsim::peekWord(pc, serialEntry + contract::serialEntrySignature2) == contract::serialSignature2);
    EXPECT_FALSE(pcsim::peekWord(pc, mouseEntry + contract::mouseEntrySignature1) == contract::mouseSignature1 &&
                 pcsim::peekWord(pc, mouseEntry + contract::mouseEntrySignature2) == contract::mouseSignature2);

    const Registers reset = mouse(machine, 0);
    EXPECT_EQ(reset.ax, 0xFFFF);
    EXPECT_EQ(reset.bx, row.buttons);
    const Registers version = mouse(machine, 0x24);
    EXPECT_EQ(version.bx, 0x0600);
    EXPECT_EQ(version.cx, row.versionCx);

    // Sends a real packet through the port, which shows that the UART, the IRQ and the decoding
    // work together after the start.
    send(machine, packet(machine, 16, 0, packetLeft));
    EXPECT_EQ(status(machine).buttons, left);
    // The message after << is evaluated on failure alone, when the list has an entry, so front()
    // is never called on an empty list.
    EXPECT_TRUE(pc.faults.empty()) << pc.faults.front();
}

// The rows also cover option spelling: a dash or a slash, either letter case, and protocol before
// port. The add-on port at 3E8h shares IRQ4 with 3F8h, hence the same vector and mask bit.
const StartCase startCases[] = {
    {"FirstPortAsksTheMouse", MouseKind::threeByte, 0x3F8, "", 0x0C, 0x10, 2, 0x0204,
     "ALTDRIVE resident: 3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.\r\n"
     "Mouse functions on interrupt 33h.\r\n"},
    {"SecondPortFiveByteFound", MouseKind::fiveByte, 0x2F8, "/2", 0x0B, 0x08, 3, 0x0203,
     "ALTDRIVE resident: 5-byte mouse (1200 baud 8N1) on 2F8h, IRQ3.\r\n"
     "Mouse functions on interrupt 33h.\r\n"},
    {"BoardPortForcedProtocol", MouseKind::fiveByte, 0x3E8, "-d /8", 0x0C, 0x10, 3, 0x0204,
     "ALTDRIVE resident: 5-byte mouse (1200 baud 8N1) on 3E8h, IRQ4.\r\n"
     "Mouse functions on interrupt 33h.\r\n"},
    {"ForcedThreeByte", MouseKind::threeByte, 0x3F8, "/7 /1", 0x0C, 0x10, 2, 0x0204,
     "ALTDRIVE resident: 3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.\r\n"
     "Mouse functions on interrupt 33h.\r\n"},
};

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Altdrive, Start, testing::ValuesIn(startCases),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(AltdriveInstall, ResidentPartIsSmall) {
    Machine machine = start();
    // Segments count in paragraphs of 16 bytes, so the distance from the PSP to the next free
    // segment is the resident size. The limit of 4608 bytes is 288 paragraphs.
    const std::uint16_t paragraphs = static_cast<std::uint16_t>(machine.pc->nextSegment - machine.driver.psp);
    EXPECT_LE(paragraphs * 16, 4608) << "PSP, code, state, ring and stack";
}

TEST(AltdriveInstall, ComesFirstOverAnEarlierHandler) {
    // An earlier int 33h handler (as DOSBox has one) that answers AX = 0
    // with 1234h: after ALTDRIVE starts, calls reach ALTDRIVE, and /U
    // gives the earlier handler its vector back.
    pcsim::PcHandle pc = pcsim::makePc({});
    const Bytes earlier = {0xB8, 0x34, 0x12, 0xCF};  // mov ax, 1234h; iret
    pcsim::pokeBytes(*pc, pcsim::linear(0x9000, 0), earlier);
    pcsim::pokeWord(*pc, 0x33 * 4, 0);
    pcsim::pokeWord(*pc, 0x33 * 4 + 2, 0x9000);
    // Built by hand because start() makes its own PC, and here the earlier handler has to be in
    // place before ALTDRIVE runs. The move empties pc, so from here on the PC is reached through
    // machine.
    Machine machine{std::move(pc), {}};
    machine.driver = pcsim::runProgram(*machine.pc, altdrive(), "");
    ASSERT_TRUE(machine.driver.resident) << machine.driver.console;
    EXPECT_EQ(mouse(machine, 0).ax, 0xFFFF);
    // Had the call been passed on to the earlier handler, AX would be 1234h.
    EXPECT_EQ(mouse(machine, 0x55).ax, 0x55) << "an unknown function comes back unchanged";

    // /U runs a second, transient copy of the program, which removes the resident one.
    const pcsim::ProgramRun unload = pcsim::runProgram(*machine.pc, altdrive(), "/U");
    EXPECT_EQ(unload.exitCode, 0) << unload.console;
    EXPECT_EQ(pcsim::vectorTarget(*machine.pc, 0x33), pcsim::linear(0x9000, 0));
    EXPECT_EQ(mouse(machine, 0).ax, 0x1234);
}

struct RefusalCase {
    const char* name;
    bool varnelFirst;    // VARNEL resident before
    bool altdriveFirst;  // ALTDRIVE resident before
    const char* options;
    const char* console;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// The state is recorded after any first driver has loaded, so the refused run is compared with
// what that driver left behind, not with a bare PC.
TEST_P(Refusal, ChangesNothing) {
    const RefusalCase& row = GetParam();
    pcsim::PcHandle pc = pcsim::makePc({});
    if (row.varnelFirst) {
        ASSERT_TRUE(pcsim::runProgram(*pc, varnel(), "").resident);
    }
    if (row.altdriveFirst) {
        ASSERT_TRUE(pcsim::runProgram(*pc, altdrive(), "").resident);
    }
    const std::uint32_t mouseVector = pcsim::vectorTarget(*pc, 0x33);
    const std::uint32_t serialVector = pcsim::vectorTarget(*pc, 0x0C);
    // The whole mask is compared, so a change to either serial IRQ would show.
    const std::uint8_t mask = pc->picMask;
    const pcsim::ProgramRun run = pcsim::runProgram(*pc, altdrive(), row.options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.resident);
    EXPECT_EQ(run.console, row.console);
    EXPECT_EQ(pcsim::vectorTarget(*pc, 0x33), mouseVector);
    EXPECT_EQ(pcsim::vectorTarget(*pc, 0x0C), serialVector);
    EXPECT_EQ(pc->picMask, mask);
    EXPECT_TRUE(pc->faults.empty()) << pc->faults.front();
}

// Compared byte for byte with the console, line ends included, so a change to the program's help
// text has to be made here too.
const char usage[] =
    "Usage: ALTDRIVE [/1 | /2 | /D] [/7 | /8] [/U]\r\n"
    "  /1 COM1 (3F8h, IRQ4, the default)  /2 COM2 (2F8h, IRQ3)\r\n"
    "  /D second port of an add-on board (3E8h, IRQ4)\r\n"
    "  /7 3-byte mouse, 1200 7N1  /8 5-byte mouse, 1200 8N1 (default: ask the mouse)\r\n"
    "  /U remove ALTDRIVE from memory\r\n";

// MenusDriverThere asks for the second port while VARNEL was started without options: a resident
// driver is reason enough to refuse, whatever port is named. VarnelIsNotRemoved shows that /U acts
// on ALTDRIVE alone.
const RefusalCase refusalCases[] = {
    {"SecondCopy", false, true, "", "A resident mouse driver is already loaded.\r\n"},
    {"MenusDriverThere", true, false, "/2", "A resident mouse driver is already loaded.\r\n"},
    {"UnknownOption", false, false, "/C:300", usage},
    {"WordWithoutSlash", false, false, "COM1", usage},
    {"NothingToRemove", false, false, "/U", "ALTDRIVE is not resident.\r\n"},
    {"VarnelIsNotRemoved", true, false, "/U", "ALTDRIVE is not resident.\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Altdrive, Refusal, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(AltdriveInstall, MenusDriverRefusesToStartOverIt) {
    // Two drivers on one mouse would fight over the port: VARNEL, which
    // finds no menu signatures on ALTDRIVE, still knows it by its name, on
    // interrupt 33h or, once a later program has taken interrupt 33h over,
    // on the serial vector.
    for (const bool mouseVectorTaken : {false, true}) {
        SCOPED_TRACE(mouseVectorTaken ? "interrupt 33h taken by a later program" : "ALTDRIVE on interrupt 33h");
        pcsim::PcHandle pc = pcsim::makePc({});
        ASSERT_TRUE(pcsim::runProgram(*pc, altdrive(), "").resident);
        if (mouseVectorTaken) {
            // A bare IRET lets interrupt 33h calls return but carries nothing of ALTDRIVE, which
            // leaves the serial vector to recognise it by.
            pcsim::pokeBytes(*pc, pcsim::linear(0x9000, 0), {0xCF});  // iret
            pcsim::pokeWord(*pc, 0x33 * 4, 0);
            pcsim::pokeWord(*pc, 0x33 * 4 + 2, 0x9000);
        }
        // Read after the takeover, so that in the second pass the expected vector is 9000:0000.
        const std::uint32_t mouseVector = pcsim::vectorTarget(*pc, 0x33);
        const std::uint32_t serialVector = pcsim::vectorTarget(*pc, 0x0C);
        const pcsim::ProgramRun run = pcsim::runProgram(*pc, varnel(), "");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.resident);
        EXPECT_EQ(run.console, "A resident mouse driver is already loaded.\r\n");
        EXPECT_EQ(pcsim::vectorTarget(*pc, 0x33), mouseVector);
        EXPECT_EQ(pcsim::vectorTarget(*pc, 0x0C), serialVector);
    }
}

TEST(AltdriveInstall, UnloadGivesEverythingBack) {
    pcsim::PcHandle pc = pcsim::makePc({});
    // Recorded before the first start, because unloading must bring back these values and not some
    // fixed default.
    const std::uint32_t mouseVector = pcsim::vectorTarget(*pc, 0x33);
    const std::uint32_t serialVector = pcsim::vectorTarget(*pc, 0x0C);
    const std::uint8_t mask = pc->picMask;
    ASSERT_TRUE(pcsim::runProgram(*pc, altdrive(), "").resident);
    const pcsim::ProgramRun run = pcsim::runProgram(*pc, altdrive(), "/u");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console, "ALTDRIVE removed from memory.\r\n");
    EXPECT_EQ(pcsim::vectorTarget(*pc, 0x33), mouseVector);
    EXPECT_EQ(pcsim::vectorTarget(*pc, 0x0C), serialVector);
    EXPECT_EQ(pc->picMask, mask);
    // With both registers at zero, DTR and RTS are dropped and the UART raises no more interrupts.
    EXPECT_EQ(pcsim::uartAt(*pc, 0x3F8).mcr, 0);
    EXPECT_EQ(pcsim::uartAt(*pc, 0x3F8).ier, 0);
    // The driver can start again.
    EXPECT_TRUE(pcsim::runProgram(*pc, altdrive(), "").resident);
    // Covers the whole cycle of start, removal and second start on the same PC.
    EXPECT_TRUE(pc->faults.empty()) << pc->faults.front();
}

TEST(AltdriveInstall, StaysWhenItsVectorWasTakenSince) {
    pcsim::PcHandle pc = pcsim::makePc({});
    ASSERT_TRUE(pcsim::runProgram(*pc, altdrive(), "").resident);
    const std::uint32_t before = pcsim::vectorTarget(*pc, 0x33);
    // Only the offset word changes and the segment stays ALTDRIVE's, so comparing segments alone
    // would not notice the takeover.
    pcsim::pokeWord(*pc, 0x0C * 4, 0x1234);  // a later program on the serial vector
    const pcsim::ProgramRun run = pcsim::runProgram(*pc, altdrive(), "/U");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.console, "ALTDRIVE cannot be removed: another program has taken over its interrupts.\r\n");
    // Interrupt 33h still belongs to ALTDRIVE here and could be given back, but removal is all or
    // nothing: one lost vector leaves the other in place too.
    EXPECT_EQ(pcsim::vectorTarget(*pc, 0x33), before);
}

}  // namespace
