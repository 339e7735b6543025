// Runs menu programs (the loader followed by an image) in the simulated PC
// and checks everything they do: the console text, the bytes copied and
// where, the order of mask, copy and print, the 8259 mask bits, the single
// interrupt 33h request, and that nothing else is touched.
#include "loader/loader_stub.h"
#include "tests/loader/pc_bench.h"
#include "tests/loader/worked_example.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bench::linear;
using bench::PcSetup;
using bench::RunResult;
using bench::SimulatedDriver;
using Bytes = std::vector<std::uint8_t>;

const std::string banner = "LOADMENU  Version 3.01\r\nCopyright 1987 Kestrix Mouse Co.\r\n\r\n";
const std::string notFound = "Unable to locate Resident Mouse driver.";
const std::string versionMismatch =
    "Unable to load menus: Menu version does not\r\nmatch Resident Mouse driver version.";
const std::string tooLarge =
    "Unable to load menus: Menu size exceeds current\r\n"
    "Resident Mouse driver memory allocation.";

constexpr std::uint8_t bitIrq4 = 0x10;  // first serial port, vector 0Ch
constexpr std::uint8_t bitIrq3 = 0x08;  // second serial port, vector 0Bh

void putWord(Bytes& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getWord(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// An image as the loader sees it: a 54-byte header with the version (2),
// the memory requirement (40), the comment offset (42) and the length (44),
// a body of bodySize bytes that differ from each other, and the comment.
Bytes makeImage(std::uint16_t requirement, const std::string& comment, std::size_t bodySize,
                std::uint16_t version = 0x0100) {
    Bytes image(54 + bodySize, 0);
    putWord(image, 0, 0xF1F1);
    putWord(image, 2, version);
    for (std::size_t i = 0; i < bodySize; ++i) image[54 + i] = static_cast<std::uint8_t>(i * 7 + 1);
    putWord(image, 42, static_cast<std::uint16_t>(image.size()));
    image.insert(image.end(), comment.begin(), comment.end());
    putWord(image, 40, requirement);
    putWord(image, 44, static_cast<std::uint16_t>(image.size()));
    return image;
}

Bytes programOf(const Bytes& image) {
    Bytes program(loader::LoaderStub.size() + image.size());
    std::copy(loader::LoaderStub.begin(), loader::LoaderStub.end(), program.begin());
    std::copy(image.begin(), image.end(), program.begin() + loader::LoaderStub.size());
    return program;
}

// The comment text as DOS shows it: up to the first "$".
std::string shownComment(const Bytes& image) {
    std::string text;
    for (std::size_t i = getWord(image, 42); i < image.size() && image[i] != '$'; ++i)
        text.push_back(static_cast<char>(image[i]));
    return text;
}

const Bytes workedExample = workedExampleImage();

// Three comment lines, one of them with a "$" that ends the printed text,
// behind a body long enough that the copy is not a short one.
const Bytes commented = makeImage(4000, "Menus for the test bench\r\n\r\nCost: 5$ a copy\r\n$", 3000);

SimulatedDriver driverA(std::uint8_t hookedVector) {
    return {.codeSegment = 0x2000, .dataSegment = 0x3000, .hookedVector = hookedVector};
}

SimulatedDriver driverB(std::uint8_t hookedVector) {
    return {.codeSegment = 0x4000, .dataSegment = 0x5000, .hookedVector = hookedVector};
}

// Writes every run makes: the loader's own run-time fields and its stack.
bool isRunTimeField(std::uint32_t address) {
    return address >= linear(bench::programSegment, 0x103) && address < linear(bench::programSegment, 0x10B);
}

bool isStack(std::uint32_t address) {
    return address >= linear(bench::programSegment, 0xFF00) && address < linear(bench::programSegment, 0) + 0x10000;
}

// Every driver's data area must hold exactly what it held at the start,
// except the one that was loaded, which must hold the image and then its
// untouched rest.
void expectAreas(const RunResult& run, const PcSetup& setup, std::optional<std::size_t> loaded, const Bytes& image) {
    for (std::size_t d = 0; d < setup.drivers.size(); ++d) {
        const SimulatedDriver& driver = setup.drivers[d];
        const std::uint32_t area = linear(driver.dataSegment, 0);
        Bytes expected(0x10000, bench::areaFill);
        putWord(expected, 2, driver.version);
        if (loaded == d) std::copy(image.begin(), image.end(), expected.begin());
        const Bytes actual(run.memory.begin() + area, run.memory.begin() + area + 0x10000);
        EXPECT_TRUE(actual == expected) << "data area of driver " << d;
    }
}

// A load that failed: banner and message only; nothing copied; the mask
// register never written.
void expectRefused(const RunResult& run, const PcSetup& setup, const Bytes& image, const std::string& message) {
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    EXPECT_TRUE(run.endedByInt20);
    EXPECT_EQ(run.console, banner + message);
    EXPECT_TRUE(run.maskWrites.empty());
    EXPECT_EQ(run.finalMask, setup.initialMask);
    for (const bench::MemoryWrite& write : run.writes)
        EXPECT_TRUE(isRunTimeField(write.address) || isStack(write.address))
            << "stray write at " << std::hex << write.address;
    expectAreas(run, setup, std::nullopt, image);
}

// A load that worked: the image copied to offset 0 of the driver's area,
// byte by byte, upwards, while the driver's IRQ was masked; then the
// comment printed from the driver's copy; then the IRQ bit cleared with
// every other bit as it was at the start.
void expectLoaded(const RunResult& run, const PcSetup& setup, const Bytes& image, std::size_t driver,
                  std::uint8_t irqBit) {
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    EXPECT_TRUE(run.endedByInt20);
    EXPECT_TRUE(run.interruptsEnabledAtEnd);
    EXPECT_EQ(run.console, banner + shownComment(image));
    expectAreas(run, setup, driver, image);

    const std::uint32_t area = linear(setup.drivers[driver].dataSegment, 0);
    std::uint32_t next = area;
    std::size_t lastCopyWrite = 0;
    for (std::size_t i = 0; i < run.writes.size(); ++i) {
        const bench::MemoryWrite& write = run.writes[i];
        if (isRunTimeField(write.address) || isStack(write.address)) continue;
        ASSERT_EQ(write.address, next) << "stray or out-of-order write";
        ASSERT_EQ(write.size, 1) << "the copy moves one byte at a time";
        EXPECT_NE(write.maskAtWrite & irqBit, 0) << "IRQ live while byte " << next - area << " was copied";
        ++next;
        lastCopyWrite = i;
    }
    EXPECT_EQ(next - area, image.size()) << "bytes copied";

    ASSERT_EQ(run.prints.size(), 2u);
    const std::uint32_t comment = area + getWord(image, 42);
    EXPECT_EQ(run.prints[1].address, comment) << "comment not printed from the driver's copy";
    EXPECT_GT(run.prints[1].writesBefore, lastCopyWrite) << "comment printed before the copy";

    const std::uint8_t initial = setup.initialMask;
    ASSERT_EQ(run.maskWrites.size(), 2u);
    EXPECT_EQ(run.maskWrites[0].value, initial | irqBit) << "masking before the copy";
    EXPECT_EQ(run.maskWrites[1].value, initial & ~irqBit) << "enabling at the end";
    for (const bench::MaskWrite& write : run.maskWrites)
        EXPECT_FALSE(write.interruptsEnabled) << "mask updated with interrupts on";
    EXPECT_EQ(run.finalMask, initial & ~irqBit);
}

struct SearchCase {
    const char* name;
    PcSetup setup;
    const Bytes* image;
    std::optional<std::size_t> loaded;      // index of the driver loaded, if any
    std::uint8_t irqBit;                    // its IRQ bit when loaded
    std::vector<std::uint16_t> mouseCalls;  // AX of each int 33h call
};

void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

class DriverSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DriverSearch, FindsTheDriverOrRefuses) {
    const SearchCase& row = GetParam();
    const RunResult run = bench::runProgram(programOf(*row.image), row.setup);
    EXPECT_EQ(run.mouseCalls, row.mouseCalls);
    if (row.loaded)
        expectLoaded(run, row.setup, *row.image, *row.loaded, row.irqBit);
    else
        expectRefused(run, row.setup, *row.image, notFound);
}

SimulatedDriver lateDriver(std::uint8_t vectorOnRequest) {
    SimulatedDriver driver = driverA(0);
    driver.ownsMouseVector = true;
    driver.vectorOnRequest = vectorOnRequest;
    return driver;
}

SimulatedDriver withSerialSignature(SimulatedDriver driver, std::uint16_t first, std::uint16_t second) {
    driver.serialSignature[0] = first;
    driver.serialSignature[1] = second;
    return driver;
}

SimulatedDriver withMouseSignature(SimulatedDriver driver, std::uint16_t first, std::uint16_t second) {
    driver.mouseSignature[0] = first;
    driver.mouseSignature[1] = second;
    return driver;
}

// A PC with these drivers.
PcSetup setupOf(std::vector<SimulatedDriver> drivers, std::uint8_t initialMask = 0xA2, bool mouseVectorZero = false) {
    PcSetup setup;
    setup.drivers = std::move(drivers);
    setup.initialMask = initialMask;
    setup.mouseVectorZero = mouseVectorZero;
    return setup;
}

// Built row by row when the tests are listed: g++ 12 at -O3 takes the
// cleanup of a half-built array of rows holding vectors for a read of
// uninitialised memory.
std::vector<SearchCase> searchCases() {
    std::vector<SearchCase> rows;
    rows.push_back({"FirstPort", setupOf({driverA(0x0C)}), &workedExample, 0, bitIrq4, {}});
    rows.push_back({"FirstPortAlreadyMasked", setupOf({driverA(0x0C)}, 0x5D), &commented, 0, bitIrq4, {}});
    rows.push_back({"SecondPort", setupOf({driverA(0x0B)}), &commented, 0, bitIrq3, {}});
    rows.push_back({"SecondPortAlreadyMasked", setupOf({driverA(0x0B)}, 0xFF), &workedExample, 0, bitIrq3, {}});
    rows.push_back({"BothPortsFirstWins", setupOf({driverB(0x0B), driverA(0x0C)}), &commented, 1, bitIrq4, {}});
    rows.push_back({"FoundBeforeAskingInterrupt33h",
                    setupOf({[] {
                        SimulatedDriver d = lateDriver(0x0B);
                        d.hookedVector = 0x0C;
                        return d;
                    }()}),
                    &workedExample,
                    0,
                    bitIrq4,
                    {}});
    rows.push_back({"FirstPortAfterInterrupt33h", setupOf({lateDriver(0x0C)}), &workedExample, 0, bitIrq4, {0x0053}});
    rows.push_back({"SecondPortAfterInterrupt33h", setupOf({lateDriver(0x0B)}), &commented, 0, bitIrq3, {0x0053}});
    rows.push_back({"Interrupt33hDoesNotHook", setupOf({lateDriver(0)}), &workedExample, std::nullopt, 0, {0x0053}});
    rows.push_back({"NoDriver", setupOf({}), &workedExample, std::nullopt, 0, {}});
    rows.push_back({"NoDriverAndNoInterrupt33h", setupOf({}, 0xA2, true), &workedExample, std::nullopt, 0, {}});
    rows.push_back({"FirstSignatureWordOnly",
                    setupOf({withSerialSignature(driverA(0x0C), 0xABCD, 0)}),
                    &workedExample,
                    std::nullopt,
                    0,
                    {}});
    rows.push_back({"SecondSignatureWordOnly",
                    setupOf({withSerialSignature(driverA(0x0B), 0, 0xFEDC)}),
                    &workedExample,
                    std::nullopt,
                    0,
                    {}});
    rows.push_back({"Interrupt33hSignatureIncomplete",
                    setupOf({withMouseSignature(lateDriver(0x0C), 0xABCD, 0)}),
                    &workedExample,
                    std::nullopt,
                    0,
                    {}});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Loader, DriverSearch, testing::ValuesIn(searchCases()),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

struct FitCase {
    const char* name;
    std::int16_t capacity;  // the driver's capacity word, signed
    std::uint16_t version;  // the driver's menu version word
    bool loads;
    const std::string* message;  // when refused
};

void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

class DriverFit : public testing::TestWithParam<FitCase> {};

// The worked example needs 275 bytes of driver memory.
TEST_P(DriverFit, ChecksVersionThenCapacity) {
    const FitCase& row = GetParam();
    SimulatedDriver driver = driverA(0x0C);
    driver.capacity = row.capacity;
    driver.version = row.version;
    const PcSetup setup{.drivers = {driver}};
    const RunResult run = bench::runProgram(programOf(workedExample), setup);
    if (row.loads)
        expectLoaded(run, setup, workedExample, 0, bitIrq4);
    else
        expectRefused(run, setup, workedExample, *row.message);
    if (row.message == &versionMismatch)
        EXPECT_EQ(run.capacityReads, 0u) << "capacity read before the version was checked";
    else
        EXPECT_GT(run.capacityReads, 0u);
}

const FitCase fitCases[] = {
    {"RequirementEqualsCapacity", 275, 0x0100, true, nullptr},
    {"CapacityToSpare", 0x7FFF, 0x0100, true, nullptr},
    {"OneByteShort", 274, 0x0100, false, &tooLarge},
    {"NegativeCapacityComparedSigned", -1, 0x0100, false, &tooLarge},
    {"VersionMismatchBeforeCapacity", 10, 0x0101, false, &versionMismatch},
    {"VersionMismatchWithRoom", 0x7FFF, 0x0200, false, &versionMismatch},
};

INSTANTIATE_TEST_SUITE_P(Loader, DriverFit, testing::ValuesIn(fitCases),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(LoaderRun, ImageVersionIsTheOneCompared) {
    // The driver keeps 0100h; an image of another version is refused even
    // though everything else about it fits.
    const Bytes image = makeImage(200, "never shown\r\n$", 10, 0x0200);
    const PcSetup setup{.drivers = {driverA(0x0C)}};
    expectRefused(bench::runProgram(programOf(image), setup), setup, image, versionMismatch);
}

TEST(LoaderRun, WorkedExamplePrintsOneEmptyLine) {
    ASSERT_EQ(workedExample.size(), 155u);
    const PcSetup setup{.drivers = {driverA(0x0C)}};
    const RunResult run = bench::runProgram(programOf(workedExample), setup);
    expectLoaded(run, setup, workedExample, 0, bitIrq4);
    EXPECT_EQ(run.console, banner + "\r\n");
}

TEST(LoaderRun, RunTimeFieldsRecordTheDriverFound) {
    const PcSetup setup{.drivers = {driverA(0x0B)}};
    const RunResult run = bench::runProgram(programOf(workedExample), setup);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    const std::uint32_t fields = linear(bench::programSegment, 0x103);
    EXPECT_EQ(run.memory[fields], 0xF7) << "enable mask";
    EXPECT_EQ(getWord(run.memory, fields + 1), bench::serialEntry);
    EXPECT_EQ(getWord(run.memory, fields + 3), 0x2000) << "driver entry segment";
    EXPECT_EQ(getWord(run.memory, fields + 5), 0x3000) << "driver data segment";
}

}  // namespace
