#include "menuview/picture.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

#include "contract/cp437.h"
#include "text/escape.h"
#include "menuview/show.h"

namespace menuview {

using enum contract::HeaderWord;

namespace {

constexpr int screenColumns = 80;  // the text screen the driver draws on
constexpr int screenRows = 25;
constexpr int textCursorRow = 0;                     // where the picture assumes the text cursor when a menu that is
constexpr int textCursorColumn = 0;                  // not fixed opens: the driver puts the box just below it
constexpr unsigned char boxAttribute = 0x07;         // light grey on black: the driver's box cells
constexpr unsigned char reverseBarAttribute = 0x70;  // black on light grey: the bar with reversevideo(yes)
constexpr unsigned char brightBarAttribute = 0x0F;   // bright white on black: the bar with reversevideo(no)
constexpr int tileGap = 1;                           // blank cells between tiled boxes
constexpr int screenGapPixels = 16;                  // grey band between the screens of successive menus
constexpr unsigned char gapGrey = 0x40;              // its colour
constexpr std::size_t maxFontFileSize = 4u * 1024u * 1024u;  // far above any console font

// The 16 colours of the IBM VGA text modes, as red, green, blue.
constexpr unsigned char vgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

struct Font {
    int width = 0;                        // pixels per glyph row
    int height = 0;                       // rows per glyph
    int glyphCount = 0;                   // glyphs in the font
    std::size_t glyphBytes = 0;           // bytes per glyph
    std::size_t bytesPerRow = 0;          // bytes per glyph row
    std::vector<unsigned char> glyphs;    // the bitmaps, glyph after glyph
    std::map<char32_t, int> byCodePoint;  // the font's Unicode table, when it has one
};

constexpr unsigned char psf1Magic[2] = {0x36, 0x04};
constexpr unsigned char psf1Mode512 = 0x01;          // 512 glyphs instead of 256
constexpr unsigned char psf1ModeTable = 0x06;        // a Unicode table follows the glyphs
constexpr std::uint16_t psf1Separator = 0xFFFF;      // ends a glyph's entries
constexpr std::uint16_t psf1SequenceStart = 0xFFFE;  // starts its multi-character sequences
constexpr unsigned char psf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t psf2FlagTable = 0x01;
constexpr unsigned char psf2Separator = 0xFF;
constexpr unsigned char psf2SequenceStart = 0xFE;
constexpr std::size_t psf2HeaderSize = 32;
// Caps on what a PSF2 header may claim, far above any console font, so that
// a damaged file cannot make the reader allocate without bound.
constexpr std::uint32_t maxGlyphs = 65536;
constexpr std::uint32_t maxGlyphSide = 64;

std::uint32_t little32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<std::uint32_t>(b[at + 3])
                                                                                      << 24;
}

// "font PATH" for a message, the path escaped as a host path.
std::string fontName(const std::string& path) { return "font " + text::shown(path, text::Encoding::utf8); }

// zlib reads gzip-compressed and plain files alike.
bool readFontFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = fontName(path) + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    unsigned char buffer[16384];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0 && bytes.size() <= maxFontFileSize) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    bool failed = got < 0 || bytes.size() > maxFontFileSize;
    gzclose(file);
    if (failed) error = fontName(path) + " cannot be read";
    return !failed;
}

// One UTF-8 code point of a PSF2 table; moves `at` past it.
char32_t nextUtf8(const std::vector<unsigned char>& b, std::size_t& at) {
    unsigned char lead = b[at++];
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t value = more == 3 ? lead & 0x07u : more == 2 ? lead & 0x0Fu : more == 1 ? lead & 0x1Fu : lead;
    for (; more > 0 && at < b.size() && (b[at] & 0xC0) == 0x80; --more) value = value << 6 | (b[at++] & 0x3Fu);
    return value;
}

bool loadFont(const std::string& path, Font& font, std::string& error) {
    std::vector<unsigned char> b;
    if (!readFontFile(path, b, error)) return false;
    std::size_t glyphStart = 0;
    bool table = false;
    bool psf2 = false;
    if (b.size() >= 4 && b[0] == psf1Magic[0] && b[1] == psf1Magic[1]) {
        font.width = 8;
        font.height = b[3];
        font.glyphCount = (b[2] & psf1Mode512) != 0 ? 512 : 256;
        table = (b[2] & psf1ModeTable) != 0;
        glyphStart = 4;
    } else if (b.size() >= psf2HeaderSize && std::equal(psf2Magic, psf2Magic + 4, b.begin())) {
        psf2 = true;
        glyphStart = little32(b, 8);
        table = (little32(b, 12) & psf2FlagTable) != 0;
        font.glyphCount = static_cast<int>(std::min(little32(b, 16), maxGlyphs));
        font.height = static_cast<int>(std::min(little32(b, 24), maxGlyphSide));
        font.width = static_cast<int>(std::min(little32(b, 28), maxGlyphSide));
    } else {
        error = fontName(path) + " is not a PSF console font";
        return false;
    }
    font.bytesPerRow = (static_cast<std::size_t>(font.width) + 7) / 8;
    font.glyphBytes = font.bytesPerRow * static_cast<std::size_t>(font.height);
    std::size_t glyphEnd = glyphStart + font.glyphBytes * static_cast<std::size_t>(font.glyphCount);
    if (font.width != 8 || font.height == 0 || font.glyphCount < 256 || glyphEnd > b.size()) {
        error = fontName(path) + " is not an 8-pixel-wide PSF font with 256 glyphs or more";
        return false;
    }
    font.glyphs.assign(b.begin() + static_cast<std::ptrdiff_t>(glyphStart),
                       b.begin() + static_cast<std::ptrdiff_t>(glyphEnd));
    if (!table) return true;
    std::size_t at = glyphEnd;
    for (int glyph = 0; glyph < font.glyphCount && at < b.size(); ++glyph) {
        bool sequence = false;
        while (at < b.size()) {
            if (!psf2) {
                if (at + 1 >= b.size()) {
                    at = b.size();
                    break;
                }
                std::uint16_t value = static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
                at += 2;
                if (value == psf1Separator) break;
                if (value == psf1SequenceStart) sequence = true;
                if (!sequence) font.byCodePoint.emplace(value, glyph);
            } else {
                if (b[at] == psf2Separator) {
                    ++at;
                    break;
                }
                if (b[at] == psf2SequenceStart) {
                    sequence = true;
                    ++at;
                    continue;
                }
                char32_t value = nextUtf8(b, at);
                if (!sequence) font.byCodePoint.emplace(value, glyph);
            }
        }
    }
    return true;
}

// The glyph for a code page 437 byte: found by its Unicode character in the
// font's table, so any font with such a table will do; a font without one is
// taken to be in code page 437 order.
const unsigned char* glyphFor(const Font& font, unsigned char character) {
    int index = character;
    if (!font.byCodePoint.empty()) {
        auto found = font.byCodePoint.find(contract::cp437ToUnicode(character));
        if (found != font.byCodePoint.end()) index = found->second;
    }
    return font.glyphs.data() + static_cast<std::size_t>(index) * font.glyphBytes;
}

TextScreen blankScreen(int columns, int rows) {
    TextScreen screen;
    screen.columns = columns;
    screen.rows = rows;
    screen.characters.assign(static_cast<std::size_t>(columns * rows), ' ');
    screen.attributes.assign(static_cast<std::size_t>(columns * rows), boxAttribute);
    return screen;
}

// Puts a box with its highlight bar on the screen at (column, row), clipped to the screen.
void drawBox(TextScreen& screen, const MenuImage& image, const MenuBlock& menu, int column, int row) {
    std::size_t bar = highlightedLine(image, menu);
    unsigned char barAttribute = image.header[SW_REVERSE_VIDEO] != 0 ? reverseBarAttribute : brightBarAttribute;
    for (std::size_t line = 0; line < menu.lines.size(); ++line) {
        int y = row + static_cast<int>(line);
        for (int x = 0; x < menu.width; ++x) {
            int cellColumn = column + x;
            if (y < 0 || y >= screen.rows || cellColumn < 0 || cellColumn >= screen.columns) continue;
            std::size_t cell = static_cast<std::size_t>(y * screen.columns + cellColumn);
            screen.characters[cell] = static_cast<unsigned char>(menu.lines[line][static_cast<std::size_t>(x)]);
            bool onBar = line == bar && x >= 1 && x <= menu.width - 2;
            screen.attributes[cell] = onBar ? barAttribute : boxAttribute;
        }
    }
}

// Draws one row of pixels of the picture into `rgb`.
struct PictureRows {
    const TextScreen& screen;
    const Font& font;
    int rowsPerScreen;  // cell rows of one screen; a grey band follows each but the last
    int width;          // pixels per row
};

void fillRow(const PictureRows& p, int y, unsigned char* rgb) {
    int band = p.rowsPerScreen * p.font.height + screenGapPixels;
    int screenIndex = y / band;
    int inScreen = y % band;
    if (inScreen >= p.rowsPerScreen * p.font.height) {
        std::fill(rgb, rgb + static_cast<std::ptrdiff_t>(p.width) * 3, gapGrey);
        return;
    }
    int cellRow = screenIndex * p.rowsPerScreen + inScreen / p.font.height;
    int glyphRow = inScreen % p.font.height;
    for (int cellColumn = 0; cellColumn < p.screen.columns; ++cellColumn) {
        std::size_t cell = static_cast<std::size_t>(cellRow * p.screen.columns + cellColumn);
        const unsigned char* glyph = glyphFor(p.font, p.screen.characters[cell]);
        const unsigned char* foreground = vgaPalette[p.screen.attributes[cell] & 0x0F];
        const unsigned char* background = vgaPalette[(p.screen.attributes[cell] >> 4) & 0x07];
        unsigned char bits = glyph[static_cast<std::size_t>(glyphRow) * p.font.bytesPerRow];
        for (int x = 0; x < p.font.width; ++x) {
            const unsigned char* colour = (bits & (0x80 >> x)) != 0 ? foreground : background;
            std::copy(colour, colour + 3, rgb + (cellColumn * p.font.width + x) * 3);
        }
    }
}

// libpng reports errors by a long jump; this keeps the jump inside one
// function whose objects were all made before it.
bool encodePng(std::FILE* file, const PictureRows& rows, int height, unsigned char* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fillRow(rows, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void boxPlace(const MenuImage& image, const MenuBlock& menu, int& column, int& row) {
    int width = menu.width;
    int height = static_cast<int>(menu.lines.size());
    if (image.header[SW_FIXED_MENU] != 0) {
        column = static_cast<std::int16_t>(image.header[SW_MENU_CENTER_COLUMN]) - width / 2;
        row = static_cast<std::int16_t>(image.header[SW_MENU_CENTER_ROW]) - height / 2;
    } else {
        column = textCursorColumn;
        row = textCursorRow + 1;
    }
    column = std::max(0, std::min(column, screenColumns - width));
    row = std::max(0, std::min(row, screenRows - height));
}

TextScreen composeScreen(const MenuImage& image, bool menusOnly) {
    if (image.menus.empty()) return blankScreen(screenColumns, screenRows);
    if (!menusOnly) {
        // One screen per menu, one under another; the rows between are not drawn on.
        TextScreen screens = blankScreen(screenColumns, screenRows * static_cast<int>(image.menus.size()));
        for (std::size_t i = 0; i < image.menus.size(); ++i) {
            TextScreen one = blankScreen(screenColumns, screenRows);
            int column = 0;
            int row = 0;
            boxPlace(image, image.menus[i], column, row);
            drawBox(one, image, image.menus[i], column, row);
            std::copy(one.characters.begin(), one.characters.end(),
                      screens.characters.begin() + static_cast<std::ptrdiff_t>(i * one.characters.size()));
            std::copy(one.attributes.begin(), one.attributes.end(),
                      screens.attributes.begin() + static_cast<std::ptrdiff_t>(i * one.attributes.size()));
        }
        return screens;
    }
    // The boxes alone, left to right in rows at most a screen wide.
    int columns = screenColumns;
    for (const MenuBlock& menu : image.menus) columns = std::max(columns, menu.width);
    std::vector<std::pair<int, int>> places;
    int x = 0;
    int y = 0;
    int shelfHeight = 0;
    for (const MenuBlock& menu : image.menus) {
        int height = static_cast<int>(menu.lines.size());
        if (x > 0 && x + menu.width > columns) {
            x = 0;
            y += shelfHeight + tileGap;
            shelfHeight = 0;
        }
        places.push_back({x, y});
        x += menu.width + tileGap;
        shelfHeight = std::max(shelfHeight, height);
    }
    TextScreen screen = blankScreen(columns, y + shelfHeight);
    for (std::size_t i = 0; i < image.menus.size(); ++i)
        drawBox(screen, image, image.menus[i], places[i].first, places[i].second);
    return screen;
}

bool writePicture(const TextScreen& screen, const PictureOptions& options, const std::string& pngPath,
                  std::string& error) {
    Font font;
    if (!loadFont(options.fontPath, font, error)) return false;
    // Full screens are separated by a grey band so that each menu's screen stands apart.
    int screens = options.menusOnly || screen.rows % screenRows != 0 ? 1 : screen.rows / screenRows;
    int rowsPerScreen = screen.rows / screens;
    int width = screen.columns * font.width;
    int height = screen.rows * font.height + (screens - 1) * screenGapPixels;
    PictureRows rows{screen, font, rowsPerScreen, width};
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    std::FILE* file = std::fopen(pngPath.c_str(), "wb");
    if (file == nullptr) {
        error = std::string("cannot be written: ") + std::strerror(errno);
        return false;
    }
    bool encoded = encodePng(file, rows, height, row.data());
    if (std::fclose(file) != 0 || !encoded) {
        std::remove(pngPath.c_str());
        error = "cannot be written";
        return false;
    }
    return true;
}

}  // namespace menuview
