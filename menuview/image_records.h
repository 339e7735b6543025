// The record of a read menu image: what each cursor, button and menu block,
// each keystroke list and the header hold, with references turned into
// indices. The image reader fills it; the statement order, the decompiler,
// the view and the picture read it. It holds no code, so every module of
// menuview can take it without taking the modules that make or use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/image_layout.h"

namespace menuview {

constexpr int noReference = -1;  // an entry that refers to nothing

// The four actions of a button or a menu item, as indices into the lists of
// MenuImage (noReference when absent).
struct Actions {
    int keys = noReference;    // keystroke list to send
    int menu = noReference;    // menu to open
    int button = noReference;  // button definition to switch to
    int cursor = noReference;  // cursor definition to switch to
};

struct CursorBlock {
    std::uint16_t offset = 0;  // image offset of the block
    int directions[contract::CB_COUNT] = {noReference, noReference, noReference,
                                          noReference};  // keystroke list per direction, CB_ order
};

struct ButtonBlock {
    std::uint16_t offset = 0;  // image offset of the block
    Actions actions;           // what a press does
};

struct MenuBlock {
    std::uint16_t offset = 0;        // image offset of the block (its item count)
    int width = 0;                   // box width, frame included
    std::vector<std::string> lines;  // top line, one per item, bottom line; `width` code page 437 bytes each
    std::vector<Actions> items;      // each item's actions, in item order
};

struct KeystrokeList {
    std::uint16_t offset = 0;          // image offset of the count word
    std::vector<std::uint16_t> codes;  // key codes: character in the low byte, scan code in the high byte
};

struct MouseEntries {
    int cursor = noReference;  // cursor definition for movement
    int left = noReference;    // button definitions for the three buttons
    int middle = noReference;
    int right = noReference;
};

struct MenuImage {
    bool withLoader = false;                        // the file was a menu program, not a bare image
    bool loaderDiffers = false;                     // its loader is not the one menucomp writes
    std::vector<std::uint8_t> bytes;                // the image, without the loader
    std::uint16_t header[contract::HW_COUNT] = {};  // the header words, HeaderWord order
    std::vector<CursorBlock> cursors;               // in image order
    std::vector<ButtonBlock> buttons;               // in image order
    std::vector<MenuBlock> menus;                   // in image order
    std::vector<KeystrokeList> keystrokes;          // in image order
    MouseEntries mouse;                             // the header's mouse entries
    std::vector<std::string> commentLines;          // the comment text's lines, without CR LF
    std::vector<std::string> notes;                 // what menucomp could not have written, in words
};

}  // namespace menuview
