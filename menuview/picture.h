// The picture: what the PC's text screen shows while each menu is open, drawn
// in 8x16 character cells with a real code page 437 console font and written
// as a PNG. The boxes stand where the resident driver puts them and carry its
// attributes: box cells 07h, the highlight bar 70h (reverse video) or 0Fh.
#pragma once

#include <string>
#include <vector>

#include "menuview/image_records.h"

namespace menuview {

// Where Debian's console-data package puts the IBM VGA 8x16 font.
inline const char* const defaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

struct PictureOptions {
    bool menusOnly = false;                  // the boxes alone, tiled, instead of one 80x25 screen per menu
    std::string fontPath = defaultFontPath;  // a PSF font (version 1 or 2, gzip-compressed or not), 8 pixels wide
};

// A text screen: rows of cells, each a code page 437 character and its attribute.
struct TextScreen {
    int columns = 0;                        // cells per row
    int rows = 0;                           // rows
    std::vector<unsigned char> characters;  // row by row
    std::vector<unsigned char> attributes;  // row by row: background in the high nibble, foreground in the low
};

// Top-left cell of a menu's box on the 80x25 screen, as the driver places it:
// centred on menucenter and moved fully onto the screen for a fixed menu,
// otherwise just below a text cursor at row 0, column 0.
void boxPlace(const MenuImage& image, const MenuBlock& menu, int& column, int& row);

// The screens to draw: one 80x25 screen per menu, stacked, or the boxes tiled.
TextScreen composeScreen(const MenuImage& image, bool menusOnly);

// Renders `screen` with the font and writes the PNG. Gives false with the
// reason in `error` when the font cannot be read or the PNG not written.
bool writePicture(const TextScreen& screen, const PictureOptions& options, const std::string& pngPath,
                  std::string& error);

}  // namespace menuview
