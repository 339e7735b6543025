// The layout of the menu image: the one description of its header, its
// blocks and their shapes that the generator writes by and every reader
// (menuview, the installer, the tests) reads by; the loader and the driver
// take the same values from contract/contract.inc, which make_contract_inc
// writes from this header. The image follows the 536-byte loader in a
// menu program and is copied unchanged to offset 0 of the resident driver's
// data segment, so an image offset is also an offset in that segment.
//
// Encoding throughout: words are 16 bits, low byte first; a reference is the
// image offset of its target's first byte, or 0 for none (the header fills
// offsets 0 to 53, so no block ever starts at 0); blocks follow each other
// with no gaps. The sections, in this order: the header, the cursor blocks,
// the button blocks, the menu blocks, the keystroke blocks, the comment text.
#pragma once

#include <cstdint>

namespace contract {

// Word order of the header. Words 0 to 19 are the settings block, written as
// the compiler's settings left it; the rest are computed by the generator.
enum HeaderWord {
    SW_SIGNATURE,
    SW_VERSION,
    SW_SENSITIVITY_1,
    SW_SENSITIVITY_2,
    SW_HYSTERESIS_1,
    SW_HYSTERESIS_2,
    SW_REVERSE_VIDEO,
    SW_FIXED_MENU,
    SW_MENU_CENTER_COLUMN,
    SW_MENU_CENTER_ROW,
    SW_ENABLE_BEEP,
    SW_ENABLE_KBD_INT,
    SW_NOVICE_MODE,
    SW_EXPERT_MODE,
    SW_RESERVED_FIRST,                 // words 14 to 19 are reserved and always 0
    SW_COUNT = 20,                     // the settings block ends here
    HW_MEMORY_REQUIREMENT = SW_COUNT,  // image length + the driver's work area for the largest box
    HW_COMMENT_TEXT,                   // offset of the comment text
    HW_IMAGE_LENGTH,                   // image length in bytes, the final "$" included
    HW_MOUSE_CURSOR,                   // cursor block for the mouse's movement
    HW_MOUSE_LEFT,                     // button block for the left button
    HW_MOUSE_MIDDLE,                   // button block for the middle button
    HW_MOUSE_RIGHT,                    // button block for the right button
    HW_COUNT
};
using SettingsWord = HeaderWord;

constexpr int imageHeaderSize = 2 * HW_COUNT;  // bytes before the first cursor block
static_assert(imageHeaderSize == 54);

constexpr std::uint16_t imageSignature = 0xF1F1;  // first word of every menu image
constexpr std::uint16_t imageVersion = 0x0100;    // menu format; the loader compares it with the driver's

// The memory requirement must stay below 32768: the loader compares it with
// the driver's capacity as a signed word.
constexpr std::uint32_t maxMemoryRequirement = 32767;
// The driver saves what a box covers, a character and its attribute per cell,
// in a work area behind the image, sized for the largest box.
constexpr int workAreaBytesPerCell = 2;

// Cursor block: the keystroke blocks that a movement in each direction sends.
// Up and down come first, unlike the order of the source's entries.
enum CursorBlockWord { CB_UP, CB_DOWN, CB_LEFT, CB_RIGHT, CB_COUNT };
constexpr int cursorBlockSize = 2 * CB_COUNT;

// Action block: a button block, and each entry of a menu's item action table.
// Keys, menu, button, cursor: the button reference comes before the cursor.
enum ActionBlockWord { AB_KEYS, AB_MENU, AB_BUTTON, AB_CURSOR, AB_COUNT };
constexpr int actionBlockSize = 2 * AB_COUNT;

// Menu block: these words, then the box lines (top, one per item, bottom),
// each exactly `width` bytes, then the item action table.
enum MenuBlockWord { MB_ITEM_COUNT, MB_MARKER, MB_ACTION_TABLE, MB_HEIGHT, MB_WIDTH, MB_COUNT };
constexpr std::uint16_t menuBlockMarker = 1;   // the second word of every menu block
constexpr int menuLinesOffset = 2 * MB_COUNT;  // the top line starts here in the block
constexpr int menuFrameRows = 2;               // the top and bottom lines around the items
constexpr int menuFrameColumns = 4;            // frame characters and the margin blank beside each
// The driver pops boxes up on the 80 by 25 text screen; a larger box cannot be shown.
constexpr int maxMenuWidth = 80;
constexpr int maxMenuHeight = 25;
constexpr int maxMenuItems = maxMenuHeight - menuFrameRows;

// Offset, from the start of its block, of a menu's item action table.
constexpr int menuActionTableOffset(int itemCount, int width) {
    return menuLinesOffset + (itemCount + menuFrameRows) * width;
}
// Bytes of a whole menu block.
constexpr int menuBlockSize(int itemCount, int width) {
    return menuActionTableOffset(itemCount, width) + actionBlockSize * itemCount;
}

// The rows of a box and its frame characters in code page 437.
enum MenuLineRow { ML_TOP, ML_ITEM, ML_BOTTOM, ML_COUNT };
enum FramePart { FP_LEFT, FP_FILL, FP_RIGHT, FP_COUNT };
constexpr unsigned char menuFrame[ML_COUNT][FP_COUNT] = {
    {0xDA, 0xC4, 0xBF},  // top: corners and the horizontal line
    {0xB3, 0x20, 0xB3},  // item: vertical lines around blanks
    {0xC0, 0xC4, 0xD9},  // bottom: corners and the horizontal line
};
// Where a text of `length` bytes starts in a line `width` wide: centred, both
// halves rounded down. A blank stands just before it and just after it.
constexpr int menuTextStart(int width, int length) { return width / 2 - length / 2; }

// Keystroke block: the count, then that many key codes (character code in the
// low byte, scan code in the high byte).
constexpr int maxKeystrokes = 15;  // the driver's keystroke blocks hold at most 15 codes

// Comment text: each line followed by CR LF, and "$" after the last line. The
// loader prints it with the DOS service that stops at the first "$".
constexpr char commentLineEnd[] = "\r\n";
constexpr char commentTextEnd = '$';

}  // namespace contract
