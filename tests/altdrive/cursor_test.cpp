// The cursor on the screen: the text cursor by attribute masks and the
// CRTC's cursor, the graphics cursor in CGA and four-plane modes (drawn,
// moved, clipped at the edges, put back byte for byte), in mode 13h (a
// byte a pixel), the hide counter, the driver switched off and on,
// the conditional-off region and the display page.
#include "tests/altdrive/altdrive_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace altrig;
using pcsim::PcConfig;

constexpr std::uint16_t noDoubling = 0xFFFF;

PcConfig mode(std::uint8_t videoMode, std::uint16_t columns = 80) {
    PcConfig config;
    config.videoMode = videoMode;
    config.columns = columns;
    return config;
}

// A started driver after reset, with movement that never doubles.
Machine ready(const PcConfig& config) {
    Machine machine = start(config);
    mouse(machine, 0);
    mouse(machine, 0x13, 0, 0, noDoubling);
    return machine;
}

std::vector<std::uint16_t> untouched() {
    std::vector<std::uint16_t> cells(80 * 25);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = pcsim::screenPattern(2 * static_cast<std::uint32_t>(i));
    return cells;
}

// The screen with the default software cursor on one cell.
std::vector<std::uint16_t> withTextCursor(int column, int row, std::uint16_t screenMask = 0x77FF,
                                          std::uint16_t cursorMask = 0x7700) {
    std::vector<std::uint16_t> cells = untouched();
    std::uint16_t& cell = cells[static_cast<std::size_t>(row * 80 + column)];
    cell = static_cast<std::uint16_t>((cell & screenMask) ^ cursorMask);
    return cells;
}

TEST(AltdriveTextCursor, ShownHiddenAndNested) {
    Machine machine = ready(mode(3));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched()) << "hidden after reset";
    mouse(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(40, 12));
    mouse(machine, 2);
    mouse(machine, 2);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched());
    mouse(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched()) << "two hides need two shows";
    mouse(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(40, 12));
    mouse(machine, 1);
    mouse(machine, 2);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched()) << "the counter stops at shown";
}

TEST(AltdriveTextCursor, FollowsTheMouseAndPutsCellsBack) {
    Machine machine = ready(mode(3));
    mouse(machine, 1);
    move(machine, 80, 32);  // 10 columns right, 2 rows down
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(50, 14));
    move(machine, -2000, -2000);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(0, 0));
    move(machine, 2000, 2000);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(79, 24));
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

TEST(AltdriveTextCursor, NeverTouchesTheScreenWhileHidden) {
    Machine machine = ready(mode(3));
    machine.pc->watchWrites = true;
    move(machine, 80, 32);
    send(machine, packet(machine, 0, 0, packetLeft));
    mouse(machine, 0x04, 0, 8, 8);
    for (const pcsim::MemoryWrite& write : machine.pc->writes)
        EXPECT_FALSE(write.address >= pcsim::linear(0xB800, 0) && write.address < pcsim::linear(0xB800, 0x8000))
            << std::hex << write.address;
}

TEST(AltdriveTextCursor, MasksOfTheProgram) {
    Machine machine = ready(mode(3));
    mouse(machine, 0x0A, 0, 0x0000, 0x4F18);  // a fixed arrow character
    mouse(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(40, 12, 0x0000, 0x4F18));
    mouse(machine, 0x0A, 0, 0xFFFF, 0x0F00);  // brighten only
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(40, 12, 0xFFFF, 0x0F00));
}

TEST(AltdriveTextCursor, HardwareCursorOnTheCell) {
    PcConfig config = mode(3);
    config.cursorColumn = 5;
    config.cursorRow = 3;
    Machine machine = ready(config);
    mouse(machine, 0x0A, 1, 6, 7);
    EXPECT_EQ(machine.pc->crtc[0x0A], 6);
    EXPECT_EQ(machine.pc->crtc[0x0B], 7);
    mouse(machine, 1);
    const auto crtcCell = [&] { return machine.pc->crtc[0x0E] * 256 + machine.pc->crtc[0x0F]; };
    EXPECT_EQ(crtcCell(), 12 * 80 + 40);
    move(machine, 16, 0);
    EXPECT_EQ(crtcCell(), 12 * 80 + 42);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched()) << "no cell is changed";
    mouse(machine, 2);
    EXPECT_EQ(crtcCell(), 3 * 80 + 5) << "back where the BIOS keeps the text cursor";
}

TEST(AltdriveTextCursor, DrawnOnItsPage) {
    Machine machine = ready(mode(3));
    const std::uint16_t pageSize = pcsim::peekWord(*machine.pc, pcsim::linear(0x40, 0x4C));
    mouse(machine, 0x1D, 1);
    mouse(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched()) << "page 0 untouched";
    const std::uint32_t cell = pcsim::linear(0xB800, static_cast<std::uint16_t>(pageSize + (12 * 80 + 40) * 2));
    const std::uint16_t pattern = pcsim::screenPattern(pageSize + (12 * 80 + 40) * 2);
    EXPECT_EQ(pcsim::peekWord(*machine.pc, cell), (pattern & 0x77FF) ^ 0x7700);
    mouse(machine, 2);
    EXPECT_EQ(pcsim::peekWord(*machine.pc, cell), pattern);
}

TEST(AltdriveTextCursor, ConditionalOffRegion) {
    Machine machine = ready(mode(3));
    mouse(machine, 1);
    mouse(machine, 0x10, 0, 0, 0, 100, 50);  // far from the cursor
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(40, 12));
    move(machine, -2000, -2000);  // into the region
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched());
    move(machine, 2000, 2000);  // out again: still hidden
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched());
    mouse(machine, 1);  // show ends the region
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(79, 24));

    mouse(machine, 0x10, 0, 639, 199, 600, 150);  // given the wrong way round, over it
    EXPECT_EQ(pcsim::screenCells(*machine.pc), untouched());
    mouse(machine, 1);
    EXPECT_EQ(pcsim::screenCells(*machine.pc), withTextCursor(79, 24));
}

// ---------------------------------------------------------------------------
// Graphics: an independent model of what the cursor does to the pixels.

enum class Layout { cga, planar, linear };

struct GraphicsMode {
    std::uint8_t mode;
    int bytesPerRow;
    int rows;
    int bitShift;   // bit (pixel, in mode 13h) of a virtual column: x >> bitShift
    Layout layout;  // interlaced at B800h; four planes at A000h; a byte a pixel at A000h
};

std::uint32_t rowOffset(const GraphicsMode& m, int y) {
    if (m.layout == Layout::cga) return static_cast<std::uint32_t>((y & 1) * 0x2000 + (y >> 1) * 80);
    return static_cast<std::uint32_t>(y * m.bytesPerRow);
}

// Mode 13h: a mask bit is a pixel's byte: cleared by an AND bit of 0, its
// low four bits flipped by an XOR bit of 1 (white on the BIOS palette).
void applyToPixel(std::uint8_t& byte, bool andBit, bool xorBit) {
    if (!andBit) byte = 0;
    if (xorBit) byte ^= 0x0F;
}

// The screen memory as it should be: each bit of the shape's 16x16 masks
// lands on the bit (x >> bitShift) - hotX + column of row y - hotY + row,
// when that bit lies on the screen.
Bytes expected(const GraphicsMode& m, Bytes memory, const Shape& shape, int x, int y, int hotX, int hotY) {
    const int left = (x >> m.bitShift) - hotX;
    for (int row = 0; row < 16; ++row) {
        const int screenRow = y - hotY + row;
        if (screenRow < 0 || screenRow >= m.rows) continue;
        for (int column = 0; column < 16; ++column) {
            const int bit = left + column;
            const bool andBit = shape.screen[row] & (0x8000 >> column);
            const bool xorBit = shape.cursor[row] & (0x8000 >> column);
            if (m.layout == Layout::linear) {
                if (bit >= 0 && bit < m.bytesPerRow)
                    applyToPixel(memory[rowOffset(m, screenRow) + static_cast<std::uint32_t>(bit)], andBit, xorBit);
                continue;
            }
            if (bit < 0 || bit >= m.bytesPerRow * 8) continue;
            std::uint8_t& byte = memory[rowOffset(m, screenRow) + static_cast<std::uint32_t>(bit / 8)];
            const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
            if (!andBit) byte = static_cast<std::uint8_t>(byte & ~mask);
            if (xorBit) byte = static_cast<std::uint8_t>(byte ^ mask);
        }
    }
    return memory;
}

constexpr std::uint32_t linearScreenBytes = 320 * 200;

std::vector<Bytes> screenMemory(const Machine& machine, const GraphicsMode& m) {
    if (m.layout == Layout::cga) return {pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000)};
    if (m.layout == Layout::linear) return {pcsim::peekBytes(*machine.pc, pcsim::linear(0xA000, 0), linearScreenBytes)};
    return machine.pc->planes;
}

// Mode 13h starts with a picture of every colour, so that both masks show.
void paintLinearScreen(Machine& machine) {
    Bytes picture(linearScreenBytes);
    for (std::uint32_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    pcsim::pokeBytes(*machine.pc, pcsim::linear(0xA000, 0), picture);
}

// A shape with something in every column and row: a frame (XOR) around a
// cleared inside (AND), and a diagonal.
Shape testShape() {
    Shape shape{};
    for (int row = 0; row < 16; ++row) {
        shape.screen[row] = (row == 0 || row == 15) ? 0x0000 : 0x8001;
        shape.cursor[row] = static_cast<std::uint16_t>(((row == 0 || row == 15) ? 0xFFFF : 0x8001) | (0x8000 >> row));
    }
    return shape;
}

struct GraphicsCase {
    const char* name;
    GraphicsMode mode;
    int x, y;  // where the cursor is put (function 04h)
    int hotX, hotY;
};

class GraphicsCursor : public testing::TestWithParam<GraphicsCase> {};

TEST_P(GraphicsCursor, DrawnAndPutBackByteForByte) {
    const GraphicsCase& row = GetParam();
    PcConfig config = mode(row.mode.mode, static_cast<std::uint16_t>(row.mode.bytesPerRow == 40 ? 40 : 80));
    Machine machine = ready(config);
    if (row.mode.layout == Layout::linear) paintLinearScreen(machine);
    mouse(machine, 0x07, 0, 0xFFF0, 700);  // limits beyond the screen, for the edges
    mouse(machine, 0x08, 0, 0xFFF0, 500);
    const std::vector<Bytes> before = screenMemory(machine, row.mode);
    const Shape shape = testShape();
    setShape(machine, shape, row.hotX, row.hotY);
    mouse(machine, 0x04, 0, static_cast<std::uint16_t>(row.x), static_cast<std::uint16_t>(row.y));
    machine.pc->watchWrites = true;
    mouse(machine, 1);
    const std::vector<Bytes> drawn = screenMemory(machine, row.mode);
    EXPECT_NE(drawn, before);
    for (std::size_t plane = 0; plane < drawn.size(); ++plane)
        EXPECT_EQ(drawn[plane], expected(row.mode, before[plane], shape, row.x, row.y, row.hotX, row.hotY))
            << "plane " << plane;
    mouse(machine, 2);
    EXPECT_EQ(screenMemory(machine, row.mode), before);
    if (row.mode.layout == Layout::planar) {
        EXPECT_EQ(machine.pc->sequencer[2], 0x0F) << "all planes written again";
        EXPECT_EQ(machine.pc->graphics[4], 0) << "plane 0 read again";
    }
    const bool cga = row.mode.layout == Layout::cga;
    const std::uint32_t videoStart = pcsim::linear(cga ? 0xB800 : 0xA000, 0);
    const std::uint32_t videoEnd =
        cga ? videoStart + 0x4000 : videoStart + static_cast<std::uint32_t>(row.mode.rows * row.mode.bytesPerRow);
    const std::uint32_t driverStart = pcsim::linear(driverSegment(machine), 0);
    for (const pcsim::MemoryWrite& write : machine.pc->writes) {
        const bool video = write.address >= videoStart && write.address < videoEnd;
        const bool stack = write.address >= pcsim::linear(pcsim::callerSegment, 0xF000);
        const bool driver = write.address >= driverStart && write.address < driverStart + 0x2000;
        EXPECT_TRUE(video || stack || driver) << std::hex << write.address;
    }
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

constexpr GraphicsMode cga320{4, 80, 200, 0, Layout::cga};
constexpr GraphicsMode cga640{6, 80, 200, 0, Layout::cga};
constexpr GraphicsMode ega350{0x10, 80, 350, 0, Layout::planar};
constexpr GraphicsMode vga480{0x12, 80, 480, 0, Layout::planar};
constexpr GraphicsMode ega320{0x0D, 40, 200, 1, Layout::planar};
constexpr GraphicsMode vga256{0x13, 320, 200, 1, Layout::linear};

const GraphicsCase graphicsCases[] = {
    {"Cga640Middle", cga640, 301, 77, 0, 0},
    {"Cga640OddRowAndHotSpot", cga640, 300, 101, 7, 5},
    {"Cga640TopLeftClipped", cga640, 3, 2, 8, 8},
    {"Cga640BottomRightClipped", cga640, 639, 199, 0, 0},
    {"Cga320TwoBitsAPixel", cga320, 322, 50, 0, 0},
    {"Cga320RightEdge", cga320, 636, 190, 2, 0},
    {"Ega640x350", ega350, 333, 300, 1, 1},
    {"Ega640x350BottomEdge", ega350, 5, 345, 0, 0},
    {"Vga640x480", vga480, 629, 470, 0, 0},
    {"Ega320x200", ega320, 101, 20, 3, 3},
    {"Vga256Middle", vga256, 301, 77, 4, 2},
    {"Vga256TopLeftClipped", vga256, 3, 2, 8, 8},
    {"Vga256BottomRightClipped", vga256, 638, 199, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Altdrive, GraphicsCursor, testing::ValuesIn(graphicsCases),
                         [](const testing::TestParamInfo<GraphicsCase>& info) { return std::string(info.param.name); });

TEST(AltdriveGraphicsCursor, DefaultArrowFollowsTheMouse) {
    Machine machine = ready(mode(6));
    const Bytes before = pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000);
    mouse(machine, 1);
    const Bytes shown = pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000);
    EXPECT_NE(shown, before);
    move(machine, 40, 32);  // to (360, 116)
    const Bytes moved = pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000);
    mouse(machine, 2);
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), before);
    // The arrow's tip is its hot spot: drawn at the position, it inverts
    // nothing left of it and nothing above it.
    const int tipRow = 116;
    const std::uint32_t tipByte = (tipRow & 1) * 0x2000u + (tipRow >> 1) * 80u + 360 / 8;
    EXPECT_EQ(moved[tipByte - 1], before[tipByte - 1]);
    const std::uint32_t above = ((tipRow - 1) & 1) * 0x2000u + ((tipRow - 1) >> 1) * 80u + 360 / 8;
    EXPECT_EQ(moved[above], before[above]);
    EXPECT_NE(moved[tipByte + 80], before[tipByte + 80]) << "the arrow goes down from its tip";
}

// Function 1Fh switches the driver off: the cursor leaves the screen, the
// mouse moves nothing and calls no handler; 20h brings both back.
TEST(AltdriveGraphicsCursor, DisabledUntilEnabledAgain) {
    Machine machine = ready(mode(6));
    const Bytes before = pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000);
    installHandler(machine, 0x7F);
    mouse(machine, 1);
    const Bytes shown = pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000);
    const Registers off = mouse(machine, 0x1F, 0x1111, 0, 0, 0, 0, 0x2222);
    EXPECT_EQ(off.ax, 0x1F);
    EXPECT_NE(off.es, 0x2222) << "ES:BX is the earlier vector, not what the caller passed";
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), before);
    send(machine, packet(machine, 40, 40, packetLeft));
    send(machine, packet(machine, 0, 0, 0));
    mouse(machine, 4, 0, 320, 100);  // functions still answer, and draw nothing
    EXPECT_EQ(status(machine), (Status{0, 320, 100}));
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), before);
    EXPECT_TRUE(events(machine).empty());
    EXPECT_EQ(mouse(machine, 0x20).ax, 0x20);
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), shown);
    send(machine, packet(machine, 8, 0, 0));
    EXPECT_EQ(status(machine), (Status{0, 328, 100}));
    EXPECT_EQ(events(machine).size(), 1u);
}

TEST(AltdriveGraphicsCursor, ModeChangeForgetsTheOldScreen) {
    Machine machine = ready(mode(6));
    mouse(machine, 1);
    // The program switches to text mode and resets the driver: what lay
    // under the graphics cursor must not be written into the text screen.
    pcsim::pokeBytes(*machine.pc, pcsim::linear(0x40, 0x49), {3});
    machine.pc->config.videoMode = 3;
    // A mode set clears the screen.
    pcsim::pokeBytes(*machine.pc, pcsim::linear(0xB800, 0), Bytes(0x4000, 0x20));
    mouse(machine, 0);
    EXPECT_EQ(pcsim::peekBytes(*machine.pc, pcsim::linear(0xB800, 0), 0x4000), Bytes(0x4000, 0x20));
}

}  // namespace
