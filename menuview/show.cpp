/*
 * Writes a menu image as a readable listing in the style of the menu source language, with ANSI
 * colours when asked for. Each public listing call builds a Shower and passes it to section
 * functions that append to its text, while smaller helpers return pieces for them to place. Blocks
 * refer to one another by index, with noReference for none, and the lists of names run parallel to
 * the image's lists, so one index serves both. The rule for which line carries the highlight bar
 * is kept in one function, which the picture drawing also calls, so both mark the same line.
 */
#include "menuview/show.h"

#include <vector>

#include "contract/cp437.h"
#include "text/escape.h"

namespace menuview {

using enum contract::HeaderWord;
using contract::CB_COUNT;

namespace {

// ANSI colours; each piece is reset right after it.
const char* const colourHeading = "\x1b[1m";       // bold
const char* const colourName = "\x1b[36m";         // cyan
const char* const colourKeys = "\x1b[32m";         // green
const char* const colourReverseBar = "\x1b[7m";    // the bar in reverse video
const char* const colourBrightBar = "\x1b[1;97m";  // the bar in bright white
const char* const colourReset = "\x1b[0m";

// Holds references, so the image, names and options must outlive it; it is made and used up within
// one public call. Helpers that take it const only return text, and those that take it non-const
// append to `out`.
struct Shower {
    const MenuImage& image;        // what is shown
    const DefinitionNames& names;  // what the definitions are called
    const ShowOptions& options;    // colour and the first line
    std::string out;               // the text so far
};

// The reset code ends all colours at once, so painted pieces must be joined side by side and not
// nested: an inner piece would switch off the colour of the text after it.
std::string paint(const Shower& s, const char* colour, const std::string& text) {
    return s.options.colour ? colour + text + colourReset : text;
}

// Starts with a line feed, which puts an empty line before each section and makes the text of a
// single menu begin with one too.
void heading(Shower& s, const std::string& title, const std::string& name = "", const std::string& rest = "") {
    s.out += "\n" + paint(s, colourHeading, title);
    if (!name.empty()) s.out += " " + paint(s, colourName, name);
    s.out += rest + "\n";
}

// `keys` indexes the image's keystroke lists without a check, so callers must rule out noReference
// first.
std::string keysText(const Shower& s, int keys) {
    const KeystrokeList& list = s.image.keystrokes[static_cast<std::size_t>(keys)];
    return paint(s, colourKeys, "keys(" + contract::cp437ToUtf8(keystrokeText(list.codes)) + ")");
}

// `index` must be a valid place in `names`; like keysText, this is called only after a test for
// noReference.
std::string reference(const Shower& s, const char* word, const std::vector<std::string>& names, int index) {
    return std::string(word) + "(" + paint(s, colourName, names[static_cast<std::size_t>(index)]) + ")";
}

// An action block in the source language: keys(...) menu(M) button(B) cursor(C).
std::string actionsText(const Shower& s, const Actions& actions) {
    std::vector<std::string> parts;
    if (actions.keys != noReference) parts.push_back(keysText(s, actions.keys));
    if (actions.menu != noReference) parts.push_back(reference(s, "menu", s.names.menus, actions.menu));
    if (actions.button != noReference) parts.push_back(reference(s, "button", s.names.buttons, actions.button));
    if (actions.cursor != noReference) parts.push_back(reference(s, "cursor", s.names.cursors, actions.cursor));
    std::string text;
    // The space goes before each part but the first. A block without actions gives an empty
    // string, which callers test for to write "nothing" or to leave the column out.
    for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

// A label-padded row: "  label   value".
void row(Shower& s, const std::string& label, const std::string& value, std::size_t labelWidth) {
    std::string padded = label;
    // Pads but never cuts: a label longer than the width stays whole and pushes its value to the
    // right. The width counts bytes, which equal columns for the plain ASCII labels used here.
    if (padded.size() < labelWidth) padded.resize(labelWidth, ' ');
    s.out += "  " + padded + "  " + value + "\n";
}

void showSettings(Shower& s) {
    const std::uint16_t* h = s.image.header;
    // Header words are stored unsigned; the cast brings back negative settings, so 0xFFFF prints
    // as -1.
    auto number = [](std::uint16_t word) { return std::to_string(static_cast<std::int16_t>(word)); };
    auto flag = [](std::uint16_t word) { return std::string(word != 0 ? "yes" : "no"); };
    heading(s, "Settings");
    s.out += "  sensitivity " + number(h[SW_SENSITIVITY_1]) + " " + number(h[SW_SENSITIVITY_2]) + "\n";
    s.out += "  hysteresis " + number(h[SW_HYSTERESIS_1]) + " " + number(h[SW_HYSTERESIS_2]) + "\n";
    s.out += "  reversevideo " + flag(h[SW_REVERSE_VIDEO]) + "\n";
    s.out += "  fixedmenu " + flag(h[SW_FIXED_MENU]) + "\n";
    s.out += "  menucenter " + number(h[SW_MENU_CENTER_COLUMN]) + " " + number(h[SW_MENU_CENTER_ROW]) + "\n";
    s.out += "  enablebeep " + flag(h[SW_ENABLE_BEEP]) + "\n";
    s.out += "  enablekbdint " + flag(h[SW_ENABLE_KBD_INT]) + "\n";
    s.out += "  novicemode " + flag(h[SW_NOVICE_MODE]) + "\n";
    s.out += "  expertmode " + flag(h[SW_EXPERT_MODE]) + "\n";
}

void showMouse(Shower& s) {
    const MouseEntries& mouse = s.image.mouse;
    heading(s, "Mouse");
    auto entry = [&](const char* what, const char* word, const std::vector<std::string>& names, int index) {
        // 13 is the length of "middle button", the longest label of this section.
        row(s, what, index == noReference ? "nothing" : reference(s, word, names, index), 13);
    };
    entry("movement", "cursor", s.names.cursors, mouse.cursor);
    entry("left button", "button", s.names.buttons, mouse.left);
    entry("middle button", "button", s.names.buttons, mouse.middle);
    entry("right button", "button", s.names.buttons, mouse.right);
}

void showCursors(Shower& s) {
    // The order must match the index order of a cursor block's directions, because the same number
    // picks both the label and the keys.
    static const char* const directions[CB_COUNT] = {"up", "down", "left", "right"};
    for (std::size_t i = 0; i < s.image.cursors.size(); ++i) {
        heading(s, "Cursor", s.names.cursors[i]);
        for (int direction = 0; direction < CB_COUNT; ++direction) {
            int keys = s.image.cursors[i].directions[direction];
            // 5 is the length of "right", the longest direction label.
            row(s, directions[direction], keys == noReference ? "nothing" : keysText(s, keys), 5);
        }
    }
}

void showButtons(Shower& s) {
    for (std::size_t i = 0; i < s.image.buttons.size(); ++i) {
        heading(s, "Button", s.names.buttons[i]);
        std::string actions = actionsText(s, s.image.buttons[i].actions);
        s.out += "  " + (actions.empty() ? std::string("nothing") : actions) + "\n";
    }
}

// The heading and box of menu `i`, each item's actions beside its line.
void showOneMenu(Shower& s, std::size_t i) {
    const MenuBlock& menu = s.image.menus[i];
    std::size_t items = menu.items.size();
    heading(s, "Menu", s.names.menus[i],
            "  (" + std::to_string(items) + (items == 1 ? " item, " : " items, ") + std::to_string(menu.width) + " x " +
                std::to_string(menu.lines.size()) + ")");
    std::size_t bar = highlightedLine(s.image, menu);
    const char* barColour = s.image.header[SW_REVERSE_VIDEO] != 0 ? colourReverseBar : colourBrightBar;
    for (std::size_t line = 0; line < menu.lines.size(); ++line) {
        const std::string& bytes = menu.lines[line];
        std::string drawn;
        // The size test keeps the cuts below in range, since `size() - 2` would wrap round for a
        // one-byte line. The cuts are made on code page 437 bytes, one per column, because a frame
        // character takes several bytes in UTF-8. In a 10-byte line the bar covers bytes 1 to 8.
        // Without colour the bar is not marked.
        if (line == bar && s.options.colour && bytes.size() >= 2) {
            // The bar covers the columns between the frame bars.
            drawn = contract::cp437ToUtf8(bytes.substr(0, 1)) +
                    paint(s, barColour, contract::cp437ToUtf8(bytes.substr(1, bytes.size() - 2))) +
                    contract::cp437ToUtf8(bytes.substr(bytes.size() - 1));
        } else {
            drawn = contract::cp437ToUtf8(bytes);
        }
        std::string actions = line >= 1 && line <= items ? actionsText(s, menu.items[line - 1]) : "";
        s.out += "  " + drawn + (actions.empty() ? "" : "  " + actions) + "\n";
    }
}

void showMenus(Shower& s) {
    for (std::size_t i = 0; i < s.image.menus.size(); ++i) showOneMenu(s, i);
}

void showUnusedKeys(Shower& s) {
    // One flag for each keystroke list, at the same index.
    std::vector<bool> used(s.image.keystrokes.size(), false);
    auto use = [&](int keys) {
        if (keys != noReference) used[static_cast<std::size_t>(keys)] = true;
    };
    // Cursors, buttons and menu items are the places that hold keystroke indexes; the mouse
    // entries name only cursors and buttons. A new kind of block with keys must be marked here
    // too, or its lists would be reported as unused. A list counts as used even when nothing
    // refers to the block that names it.
    for (const CursorBlock& cursor : s.image.cursors)
        for (int keys : cursor.directions) use(keys);
    for (const ButtonBlock& button : s.image.buttons) use(button.actions.keys);
    for (const MenuBlock& menu : s.image.menus)
        for (const Actions& item : menu.items) use(item.keys);
    bool any = false;
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (used[k]) continue;
        // The heading waits for the first unused list, so the section is absent when every list is
        // used.
        if (!any) heading(s, "Keystroke lists nothing refers to");
        any = true;
        s.out += "  at offset " + std::to_string(s.image.keystrokes[k].offset) + ": " +
                 keysText(s, static_cast<int>(k)) + "\n";
    }
}

void showComment(Shower& s) {
    // Written even when there are no comment lines. Lines after the first "$" are listed as well.
    heading(s, "Comment", "", " (printed when the menus are loaded, up to the first \"$\")");
    // DOS prints these lines, so a control byte in them acts as a control, not
    // as its glyph: each is shown as an escape.
    for (const std::string& line : s.image.commentLines) {
        s.out += "  " + text::shown(line, text::Encoding::cp437) + "\n";
    }
}

}  // namespace

std::size_t highlightedLine(const MenuImage& image, const MenuBlock& menu) {
    return image.header[SW_NOVICE_MODE] != 0 ? menu.items.size() : 1;
}

// `menu` must be below the number of menus; it is not checked. The description in the options is
// not printed here.
std::string showMenu(const MenuImage& image, const DefinitionNames& names, std::size_t menu,
                     const ShowOptions& options) {
    Shower s{image, names, options, {}};
    showOneMenu(s, menu);
    return s.out;
}

std::string showImage(const MenuImage& image, const DefinitionNames& names, const ShowOptions& options) {
    Shower s{image, names, options, {}};
    s.out += options.description + "\n";
    showSettings(s);
    showMouse(s);
    showCursors(s);
    showButtons(s);
    showMenus(s);
    showUnusedKeys(s);
    showComment(s);
    return s.out;
}

}  // namespace menuview
