// The default view: everything an image holds, in words and pictures, as
// UTF-8 text. The output is stable (tests compare it exactly); colour is added
// only when asked.
#pragma once

#include <string>

#include "menuview/image_records.h"
#include "menuview/source_text.h"

namespace menuview {

struct ShowOptions {
    bool colour = false;      // mark headings, names, keystrokes and the highlight bar with ANSI colours
    std::string description;  // first line: what the file is
};

// The settings in words, the mouse's entries, every cursor and button
// definition, every menu as its box with each item's actions beside it, the
// keystroke lists nothing refers to, and the comment text.
std::string showImage(const MenuImage& image, const DefinitionNames& names, const ShowOptions& options);

// One menu of the image (an index into MenuImage::menus) as showImage shows
// it: its heading line (after a blank line), its box, each item's actions
// beside its line. `options.description` is not used.
std::string showMenu(const MenuImage& image, const DefinitionNames& names, std::size_t menu,
                     const ShowOptions& options);

// The line of a box that carries the highlight bar when a menu opens: the
// first item, or the last (the exit item) in novice mode. Index into
// MenuBlock::lines.
std::size_t highlightedLine(const MenuImage& image, const MenuBlock& menu);

}  // namespace menuview
