// The picture: where the boxes stand, the attributes of their cells, and the
// PNG that the real program writes, read back and compared with the font.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "contract/cp437.h"
#include "menuview/image_reader.h"
#include "menuview/picture.h"
#include "tests/menuview/support.h"

using namespace menuview;

namespace {

MenuImage imageOf(const std::string& source) {
    std::vector<std::uint8_t> program = compiledProgram(source);
    MenuImage image;
    std::string error;
    EXPECT_TRUE(readMenuImage(program.data(), program.size(), image, error)) << error;
    return image;
}

// A box 15 wide (the exit item's text) and 4 tall (title line, two items, footer line).
const std::string smallMenu = "M: menu(title('Go') item('Run' keys(r)))\n";

TEST(Picture, BoxesStandWhereTheDriverPutsThem) {
    struct Case {
        std::string settings;
        int column;
        int row;
    };
    const Case cases[] = {
        {"", 0, 1},                                             // below a text cursor at row 0, column 0
        {"fixedmenu(yes) menucenter(40, 12)", 40 - 7, 12 - 2},  // centred on the given cell
        {"fixedmenu(yes) menucenter(0, 0)", 0, 0},              // moved fully onto the screen
        {"fixedmenu(yes) menucenter(80, 25)", 80 - 15, 25 - 4},
        {"fixedmenu(yes) menucenter(3, 24)", 0, 21},
    };
    for (const Case& c : cases) {
        MenuImage image = imageOf(c.settings + "\n" + smallMenu);
        int column = -1;
        int row = -1;
        boxPlace(image, image.menus[0], column, row);
        EXPECT_EQ(column, c.column) << c.settings;
        EXPECT_EQ(row, c.row) << c.settings;
    }

    // A box as tall as the screen that is not fixed starts at the top row.
    std::string items;
    for (int i = 0; i < 22; ++i) items += "item('x')";
    MenuImage tall = imageOf("M: menu(" + items + ")");
    int column = -1;
    int row = -1;
    boxPlace(tall, tall.menus[0], column, row);
    EXPECT_EQ(row, 0);
}

// Box cells 07h; the bar between the frame bars 70h (reverse video) or 0Fh,
// on the first item, or on the last in novice mode.
TEST(Picture, CellsCarryTheDriversAttributes) {
    struct Case {
        std::string settings;
        int barLine;                 // line of the box with the bar
        unsigned char barAttribute;  // its attribute
    };
    const Case cases[] = {
        {"", 1, 0x70},
        {"reversevideo(no)", 1, 0x0F},
        {"novicemode(yes)", 2, 0x70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        MenuImage image = imageOf("fixedmenu(yes) menucenter(40, 12) " + c.settings + "\n" + smallMenu);
        TextScreen screen = composeScreen(image, false);
        ASSERT_EQ(screen.columns, 80);
        ASSERT_EQ(screen.rows, 25);
        const int left = 33;
        const int top = 10;
        for (int line = 0; line < 4; ++line) {
            for (int x = -1; x <= 15; ++x) {
                std::size_t cell = static_cast<std::size_t>((top + line) * 80 + left + x);
                bool inBox = x >= 0 && x < 15;
                bool onBar = line == c.barLine && x >= 1 && x <= 13;
                EXPECT_EQ(screen.attributes[cell], onBar ? c.barAttribute : 0x07) << line << "," << x;
                if (inBox) {
                    EXPECT_EQ(screen.characters[cell], static_cast<unsigned char>(image.menus[0].lines[line][x]));
                } else {
                    EXPECT_EQ(screen.characters[cell], ' ');
                }
            }
        }
    }
}

TEST(Picture, MenusOnlyTilesTheBoxes) {
    MenuImage image = imageOf(smallMenu + "N: menu(item('a') item('b') item('c'))\nO: menu(title('" +
                              std::string(70, 'w') + "') item('z'))\n");
    TextScreen screen = composeScreen(image, true);
    // M (15 x 4) and N (15 x 6) side by side, a blank column between; O (74 x 4)
    // below them after a blank row.
    EXPECT_EQ(screen.columns, 80);
    EXPECT_EQ(screen.rows, 6 + 1 + 4);
    EXPECT_EQ(screen.characters[0], 0xDA);
    EXPECT_EQ(screen.characters[16], 0xDA);
    EXPECT_EQ(screen.characters[15], ' ');
    EXPECT_EQ(screen.characters[7 * 80], 0xDA);
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // row by row
};

Png readPng(const std::filesystem::path& path) {
    Png result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) return result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}

// The glyphs of the default font, which is in code page 437 order.
std::vector<unsigned char> defaultFontGlyphs() {
    gzFile file = gzopen(defaultFontPath, "rb");
    std::vector<unsigned char> bytes(4 + 256 * 16);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    EXPECT_EQ(gzread(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(file);
    return std::vector<unsigned char>(bytes.begin() + 4, bytes.end());
}

// The 8x16 pixels of cell (column, row) match the font's glyph for
// `character`, in the colours of `attribute`.
void expectCell(const Png& png, int column, int row, unsigned char character, bool reverse,
                const std::vector<unsigned char>& glyphs) {
    const unsigned char grey = 0xAA;
    for (int y = 0; y < 16; ++y) {
        unsigned char bits = glyphs[static_cast<std::size_t>(character) * 16 + static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
            bool set = (bits & (0x80 >> x)) != 0;
            unsigned char expected = set != reverse ? grey : 0x00;
            std::size_t pixel = (static_cast<std::size_t>(row * 16 + y) * static_cast<std::size_t>(png.width) +
                                 static_cast<std::size_t>(column * 8 + x)) *
                                3;
            ASSERT_EQ(png.rgb[pixel], expected) << "cell " << column << "," << row << " pixel " << x << "," << y;
            ASSERT_EQ(png.rgb[pixel + 2], expected);
        }
    }
}

TEST(Picture, ProgramDrawsTheScreenWithTheConsoleFont) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "m.pud", smallMenu);
    ProgramOutcome outcome = runMenuviewProgram({"--png", "m.png", "m.pud"}, dir.path);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out + outcome.err, "");
    Png png = readPng(dir.path / "m.png");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    std::vector<unsigned char> glyphs = defaultFontGlyphs();
    ASSERT_FALSE(glyphs.empty());
    // The box stands at column 0, row 1; its corner, its "G", and the "R" of
    // the first item, on the bar in reverse video.
    expectCell(png, 0, 1, 0xDA, false, glyphs);
    expectCell(png, 6, 1, 'G', false, glyphs);
    expectCell(png, 6, 2, 'R', true, glyphs);
    expectCell(png, 0, 2, 0xB3, false, glyphs);
    expectCell(png, 20, 20, ' ', false, glyphs);

    // Two menus: two screens, a grey band of 16 pixels between.
    writeWholeFile(dir.path / "two.pud", smallMenu + "N: menu(item('a'))\n");
    ASSERT_EQ(runMenuviewProgram({"--png", "two.png", "two.pud"}, dir.path).status, 0);
    Png two = readPng(dir.path / "two.png");
    EXPECT_EQ(two.width, 640);
    EXPECT_EQ(two.height, 400 + 16 + 400);
    EXPECT_EQ(two.rgb[static_cast<std::size_t>(405 * 640) * 3], 0x40);

    ASSERT_EQ(runMenuviewProgram({"--png", "tiles.png", "--menus-only", "two.pud"}, dir.path).status, 0);
    Png tiles = readPng(dir.path / "tiles.png");
    EXPECT_EQ(tiles.width, 640);
    EXPECT_EQ(tiles.height, 4 * 16);
}

// A font of another layout: PSF version 2, glyphs in reverse order, found
// through its Unicode table. The picture must come out the same.
TEST(Picture, FontsAreReadThroughTheirUnicodeTable) {
    std::vector<unsigned char> glyphs = defaultFontGlyphs();
    ASSERT_EQ(glyphs.size(), 256u * 16);
    std::string font = {'\x72', '\xB5', '\x4A', '\x86'};
    auto word = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) font += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    word(0);    // version
    word(32);   // header size
    word(1);    // flags: a Unicode table follows
    word(256);  // glyphs
    word(16);   // bytes per glyph
    word(16);   // height
    word(8);    // width
    for (int glyph = 0; glyph < 256; ++glyph) {
        font.append(reinterpret_cast<const char*>(glyphs.data()) + (255 - glyph) * 16, 16);
    }
    for (int glyph = 0; glyph < 256; ++glyph) {
        std::string utf8;
        contract::appendUtf8(utf8, contract::cp437ToUnicode(static_cast<unsigned char>(255 - glyph)));
        font += utf8 + '\xFF';
    }
    ScratchDirectory dir;
    writeWholeFile(dir.path / "reversed.psf", font);
    writeWholeFile(dir.path / "m.pud", smallMenu);
    ASSERT_EQ(runMenuviewProgram({"--png", "default.png", "m.pud"}, dir.path).status, 0);
    ProgramOutcome outcome = runMenuviewProgram({"--png", "other.png", "--font", "reversed.psf", "m.pud"}, dir.path);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Png expected = readPng(dir.path / "default.png");
    Png drawn = readPng(dir.path / "other.png");
    EXPECT_EQ(drawn.width, 640);
    EXPECT_TRUE(drawn.rgb == expected.rgb);
}

TEST(Picture, MissingFontIsAClearError) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "m.pud", smallMenu);
    ProgramOutcome outcome =
        runMenuviewProgram({"--png", "m.png", "--font", "/nonexistent/font.psf.gz", "m.pud"}, dir.path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "menuview: m.png: font /nonexistent/font.psf.gz cannot be opened: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "m.png"));

    writeWholeFile(dir.path / "notafont", "hello");
    outcome = runMenuviewProgram({"--png", "m.png", "--font", "notafont", "m.pud"}, dir.path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "menuview: m.png: font notafont is not a PSF console font\n");
}

}  // namespace
