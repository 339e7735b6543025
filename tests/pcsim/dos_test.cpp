// DOS on the simulated PC, as programs meet it: loading with a PSP,
// printing, exit codes, staying resident, and the faults that catch a
// program doing what DOS programs must not. The programs are a few bytes
// each, written out with their instructions.
#include <gtest/gtest.h>

#include <string>

#include "contract/pc_hardware.h"
#include "pcsim/pc.h"

namespace {

using pcsim::Bytes;

TEST(Dos, PrintsAndExitsWithItsCode) {
    const Bytes program = {0xBA, 0x0C, 0x01,  // mov dx, 10Ch     (the message)
                           0xB4, 0x09,        // mov ah, 09h
                           0xCD, 0x21,        // int 21h
                           0xB8, 0x07, 0x4C,  // mov ax, 4C07h
                           0xCD, 0x21,        // int 21h
                           'h',  'i',  '$'};
    auto pc = pcsim::makePc({});
    const pcsim::ProgramRun run = pcsim::runProgram(*pc, program, " /X");
    EXPECT_EQ(run.console, "hi");
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_FALSE(run.resident);
    EXPECT_EQ(run.psp, pcsim::firstProgramSegment);
    // The PSP as DOS builds it: int 20h, the top of memory, the environment
    // and the command tail with its CR.
    const std::uint32_t psp = pcsim::linear(run.psp, 0);
    EXPECT_EQ(pcsim::peekWord(*pc, psp), 0x20CD);
    EXPECT_EQ(pcsim::peekWord(*pc, psp + contract::pspTopOfMemory), pcsim::topOfMemory);
    EXPECT_EQ(pcsim::peekWord(*pc, psp + contract::pspEnvironment), pcsim::environmentSegment);
    EXPECT_EQ(pcsim::peekBytes(*pc, psp + contract::pspTail, 5), (Bytes{3, ' ', '/', 'X', '\r'}));
    EXPECT_TRUE(pc->faults.empty());
}

// A resident program keeps its paragraphs; the next program is loaded
// above them.
TEST(Dos, StayResidentKeepsItsMemory) {
    const Bytes resident = {0xBA, 0x20, 0x00,  // mov dx, 20h      (paragraphs)
                            0xB8, 0x03, 0x31,  // mov ax, 3103h
                            0xCD, 0x21};       // int 21h
    const Bytes plain = {0xCD, 0x20};          // int 20h
    auto pc = pcsim::makePc({});
    const pcsim::ProgramRun first = pcsim::runProgram(*pc, resident, "");
    EXPECT_TRUE(first.resident);
    EXPECT_EQ(first.exitCode, 3);
    const pcsim::ProgramRun second = pcsim::runProgram(*pc, plain, "");
    EXPECT_FALSE(second.resident);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.psp, first.psp + 0x20);
    EXPECT_TRUE(pc->faults.empty());
}

struct FaultCase {
    const char* name;
    Bytes program;
    std::string fault;  // the PC's first fault
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.name; }

class DosFault : public testing::TestWithParam<FaultCase> {};

TEST_P(DosFault, IsReported) {
    const FaultCase& row = GetParam();
    auto pc = pcsim::makePc({});
    pcsim::runProgram(*pc, row.program, "", 20000);
    ASSERT_FALSE(pc->faults.empty());
    EXPECT_EQ(pc->faults.front(), row.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DosFault,
    testing::Values(FaultCase{"UnknownFunction", {0xB4, 0x62, 0xCD, 0x21}, "DOS function 00062h"},
                    // mov dx, 200h; mov ah, 09h; int 21h: zeros up to the segment's end
                    FaultCase{"PrintWithoutDollar", {0xBA, 0x00, 0x02, 0xB4, 0x09, 0xCD, 0x21}, "print without \"$\""},
                    // mov dx, 5; mov ax, 3100h; int 21h
                    FaultCase{"ResidentSmallerThanItsPsp",
                              {0xBA, 0x05, 0x00, 0xB8, 0x00, 0x31, 0xCD, 0x21},
                              "stay resident with 5 paragraphs"},
                    // mov ax, B800h; mov es, ax; mov ah, 49h; int 21h
                    FaultCase{"FreeingMemoryDosDidNotGive",
                              {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0xB4, 0x49, 0xCD, 0x21},
                              "free memory at segment 0B800h"},
                    FaultCase{"NeverEnds", {0xEB, 0xFE}, "the program did not end"},    // jmp $
                    FaultCase{"UnknownPortRead", {0xE4, 0xF0}, "IN from port 000F0h"},  // in al, F0h
                    // mov dx, 3F8h; out dx, ax
                    FaultCase{"WordToAPort", {0xBA, 0xF8, 0x03, 0xEF}, "OUT of 2 bytes to port 003F8h"},
                    // mov al, 60h; out 20h, al: a specific end of interrupt
                    FaultCase{"UnknownPicCommand", {0xB0, 0x60, 0xE6, 0x20}, "8259 command 00060h"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
