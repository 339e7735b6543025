// The pieces of the source language that menuview writes: keystroke texts,
// quoted strings, the texts of menu lines, and names for definitions.
// Everything here is code page 437 bytes, as in a .PUD file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menuview/image_records.h"
#include "menucomp/front_end.h"

namespace menuview {

using menucomp::PlacedLabel;

// A keystroke text without its parentheses: characters that type themselves
// as quoted runs, codes with a key name as [name], any other code as [&hXXXX].
// menucomp reads it back to exactly `codes`. Example: [f1] 'yes' [enter]
std::string keystrokeText(const std::vector<std::uint16_t>& codes);

// A string in the source language: quoted with ' (or " when that saves
// doubling), the quote doubled inside. Bytes a source line cannot hold (NUL,
// line feed, Control-Z) become blanks and set `lossy`.
std::string quotedString(std::string_view text, bool& lossy);

// The text of one line of a menu box, as menucomp would have to be given it.
struct LineText {
    bool drawn = false;    // the line is exactly what menucomp draws for this text
    bool present = false;  // a text is given (a plain frame line has none)
    std::string text;      // the text, the shortest that draws the line
};
// Reads a line of `row` (top, item or bottom). A line menucomp cannot have
// drawn gives what stands between its frame, without the fill around it.
LineText readMenuLine(std::string_view line, contract::MenuLineRow row);

// Names of the definitions: source labels where known, otherwise made-up
// names that say what each is (Cursor1, Button2, Menu3), never clashing with
// a label.
struct DefinitionNames {
    std::vector<std::string> cursors;  // by index in MenuImage::cursors
    std::vector<std::string> buttons;  // by index in MenuImage::buttons
    std::vector<std::string> menus;    // by index in MenuImage::menus
};
DefinitionNames nameDefinitions(const MenuImage& image, const std::vector<PlacedLabel>& labels);

}  // namespace menuview
