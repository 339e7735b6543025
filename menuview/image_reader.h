// The image reader: turns the bytes of a menu program (the loader followed by
// the menu image) or of a bare image into a plain record of what the image
// holds. Files come from anywhere, so every count, length and reference is
// checked before it is used; a file that is not a menu image is refused with
// a reason, and what only a hand-made or damaged image holds is read as well
// as it can be and described in notes.
//
// The image does not say how many cursor, button and menu blocks it has. The
// reader finds the one division into blocks under which every reference lands
// on a block of the kind it names, and, where cursor and button blocks look
// alike, the division under which a source can rebuild the keystroke lists
// in their order (see statement_order.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menucomp/image/image_layout.h"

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
    int directions[CB_COUNT] = {noReference, noReference, noReference,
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
    bool withLoader = false;                // the file was a menu program, not a bare image
    bool loaderDiffers = false;             // its loader is not the one menucomp writes
    std::vector<std::uint8_t> bytes;        // the image, without the loader
    std::uint16_t header[HW_COUNT] = {};    // the header words, HeaderWord order
    std::vector<CursorBlock> cursors;       // in image order
    std::vector<ButtonBlock> buttons;       // in image order
    std::vector<MenuBlock> menus;           // in image order
    std::vector<KeystrokeList> keystrokes;  // in image order
    MouseEntries mouse;                     // the header's mouse entries
    std::vector<std::string> commentLines;  // the comment text's lines, without CR LF
    std::vector<std::string> notes;         // what menucomp could not have written, in words
};

// Reads a menu program or a bare image (recognised by its first word, the
// image signature). Gives true and fills `image`; gives false with the reason
// in `error` when the bytes are not a menu image: too short, a wrong
// signature, a length that disagrees with the file, a comment text or a
// reference outside the image, or blocks that do not fill it.
bool readMenuImage(const std::uint8_t* data, std::size_t size, MenuImage& image, std::string& error);

// The memory requirement menucomp would write for this image's menus and length.
std::uint32_t computedMemoryRequirement(const MenuImage& image);

// Little-endian word of `bytes` at `offset` (which the caller has checked).
std::uint16_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset);
