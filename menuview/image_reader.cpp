/*
 * Checks the bytes of a program or bare image, then rebuilds its structure by trial, because the
 * block counts are not stored. readMenuImage checks sizes, signature and offsets, and fills a
 * table of where keystroke lists can start. chooseDivision uses that table to place the blocks,
 * and chooseSplit then decides where cursors end and buttons begin. Both judge a candidate by
 * whether its references land on block starts of the right kind. A last run of buildLists turns
 * offsets into indices and writes the notes. The header notes come last, because the memory
 * requirement is computed from the finished menu list.
 */
#include "menuview/image_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "loader/loader_stub.h"
#include "menuview/statement_order.h"

namespace menuview {

using enum contract::ActionBlockWord;
using enum contract::HeaderWord;
using enum contract::MenuBlockWord;
using contract::actionBlockSize;
using contract::CB_COUNT;
using contract::commentLineEnd;
using contract::commentTextEnd;
using contract::HeaderWord;
using contract::imageHeaderSize;
using contract::imageSignature;
using contract::imageVersion;
using contract::maxKeystrokes;
using contract::maxMemoryRequirement;
using contract::maxMenuHeight;
using contract::maxMenuWidth;
using contract::menuBlockMarker;
using contract::menuFrameRows;
using contract::menuLinesOffset;
using contract::workAreaBytesPerCell;

namespace {

// A division of the blocks between the header and the comment text tried
// while looking for the one the image was written with; they are tried in a
// fixed order, and the first under which every reference lands is taken. The
// number of full checks is bounded so that no file can make reading slow.
constexpr int maxDivisionsChecked = 64;
// Limits how many splits have their lists built and planned; the cheaper count of broken
// references still runs for each split.
constexpr int maxSplitsChecked = 64;

// The mask keeps the value to four digits, so the text and its terminating zero fit the buffer.
std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// One candidate layout: 8-byte blocks first, then menu blocks, then keystroke blocks up to the
// comment text. Both offset lists ascend. Cursors and buttons are still one group here; the split
// that parts them is kept outside this struct.
struct Division {
    std::size_t actionBlocks = 0;         // cursor and button blocks, 8 bytes each, from the header on
    std::vector<std::size_t> menuStarts;  // offsets of the menu blocks
    std::vector<std::size_t> keyStarts;   // offsets of the keystroke blocks
    int unresolved = 0;                   // references that land on no block of a fitting kind
};

// RG_ACTION covers cursor and button blocks alike; telling them apart also takes the split.
enum Region { RG_NONE, RG_ACTION, RG_MENU, RG_KEYS };

// The byte and note members are references into the MenuImage being filled, so that image must
// outlive the Reader and its bytes must not be replaced while the Reader is in use.
struct Reader {
    const std::vector<std::uint8_t>& bytes;  // the image
    std::size_t commentStart;                // offset of the comment text, where the blocks end
    std::vector<bool> keysReachComment;      // from this offset keystroke blocks fill the rest exactly
    std::vector<std::string>& notes;         // the image's notes
};

// Gives the full size of a menu block starting at `at`, or 0 when none can start there. A real
// block is never size 0, so callers use 0 as the end of a run of menus.
std::size_t menuStructureSize(const Reader& r, std::size_t at) {
    // The fixed words must lie before the comment text before any of them is read.
    if (at + menuLinesOffset > r.commentStart) return 0;
    std::size_t items = wordAt(r.bytes, at + 2 * MB_ITEM_COUNT);
    std::size_t width = wordAt(r.bytes, at + 2 * MB_WIDTH);
    if (wordAt(r.bytes, at + 2 * MB_MARKER) != menuBlockMarker || items == 0 || width < 2) return 0;
    // The height word repeats the item count plus the frame rows, which helps to tell a menu from
    // bytes that merely carry the marker.
    if (wordAt(r.bytes, at + 2 * MB_HEIGHT) != items + menuFrameRows) return 0;
    std::size_t table = menuLinesOffset + (items + menuFrameRows) * width;
    std::size_t size = table + actionBlockSize * items;
    // The action table must follow the box lines directly and end before the comment text.
    // itemWord relies on this when it reads through the table offset without a check of its own.
    if (at + size > r.commentStart || wordAt(r.bytes, at + 2 * MB_ACTION_TABLE) != at + table) return 0;
    return size;
}

// Where an offset lands under a division: the region and the block's index.
struct Landing {
    Region region = RG_NONE;  // which kind of block starts there, if any
    std::size_t index = 0;    // its index among the blocks of that region
};

struct Index {
    std::map<std::size_t, std::size_t> menus;  // menu block offset to its index
    std::map<std::size_t, std::size_t> keys;   // keystroke block offset to its index
    std::size_t actionBlocks = 0;              // cursor and button blocks, which start at the header's end
};

// Only the exact start of a block counts as a landing. With the header ending at 54, offset 70 is
// 16 bytes on and gives block 2 if there are at least three such blocks; offset 71 is no multiple
// of 8 and falls through to the maps.
Landing land(const Index& index, std::uint16_t offset) {
    // Without this test an offset inside the header would wrap to a huge unsigned distance.
    if (offset >= imageHeaderSize) {
        std::size_t fromFirst = static_cast<std::size_t>(offset - imageHeaderSize);
        if (fromFirst % actionBlockSize == 0 && fromFirst / actionBlockSize < index.actionBlocks) {
            return {RG_ACTION, fromFirst / actionBlockSize};
        }
    }
    // Menu and keystroke blocks vary in size, so their starts are looked up instead of calculated.
    if (auto found = index.menus.find(offset); found != index.menus.end()) return {RG_MENU, found->second};
    if (auto found = index.keys.find(offset); found != index.keys.end()) return {RG_KEYS, found->second};
    return {};
}

// The index copies what it needs from the division, so it has to be built anew for each candidate.
Index indexOf(const Division& d) {
    Index index;
    index.actionBlocks = d.actionBlocks;
    for (std::size_t i = 0; i < d.menuStarts.size(); ++i) index.menus[d.menuStarts[i]] = i;
    for (std::size_t i = 0; i < d.keyStarts.size(); ++i) index.keys[d.keyStarts[i]] = i;
    return index;
}

// `block` must be below the division's actionBlocks; nothing here checks it.
std::uint16_t actionWord(const Reader& r, std::size_t block, int word) {
    return wordAt(r.bytes, imageHeaderSize + block * actionBlockSize + 2 * static_cast<std::size_t>(word));
}

// `menuStart` must be an offset that menuStructureSize accepted, since that is what ties the table
// offset to the block.
std::uint16_t itemWord(const Reader& r, std::size_t menuStart, std::size_t item, int word) {
    std::size_t table = wordAt(r.bytes, menuStart + 2 * MB_ACTION_TABLE);
    return wordAt(r.bytes, table + item * actionBlockSize + 2 * static_cast<std::size_t>(word));
}

// Counts the references that land on no block of a kind they may name, with
// cursor and button blocks not yet told apart.
int countUnresolved(const Reader& r, const Division& d) {
    Index index = indexOf(d);
    int unresolved = 0;
    auto check = [&](std::uint16_t offset, std::initializer_list<Region> fitting) {
        // Offset 0 means no reference, so it never counts as unresolved.
        if (offset == 0) return;
        Region region = land(index, offset).region;
        if (std::find(fitting.begin(), fitting.end(), region) == fitting.end()) ++unresolved;
    };
    for (int word = HW_MOUSE_CURSOR; word <= HW_MOUSE_RIGHT; ++word) check(wordAt(r.bytes, 2 * word), {RG_ACTION});
    // A cursor's four words all name keystroke lists; a button's name keys, a menu, a button and a
    // cursor. As the kind is still open, each word may fit either reading. A block that mixes the
    // two passes here and is counted later by splitViolations.
    for (std::size_t block = 0; block < d.actionBlocks; ++block) {
        check(actionWord(r, block, 0), {RG_KEYS});
        check(actionWord(r, block, 1), {RG_KEYS, RG_MENU});
        check(actionWord(r, block, 2), {RG_KEYS, RG_ACTION});
        check(actionWord(r, block, 3), {RG_KEYS, RG_ACTION});
    }
    for (std::size_t menuStart : d.menuStarts) {
        std::size_t items = wordAt(r.bytes, menuStart);
        for (std::size_t item = 0; item < items; ++item) {
            check(itemWord(r, menuStart, item, AB_KEYS), {RG_KEYS});
            check(itemWord(r, menuStart, item, AB_MENU), {RG_MENU});
            check(itemWord(r, menuStart, item, AB_BUTTON), {RG_ACTION});
            check(itemWord(r, menuStart, item, AB_CURSOR), {RG_ACTION});
        }
    }
    return unresolved;
}

// The divisions the image may have, best first: as many 8-byte blocks as can
// stand before the first menu block, then as many menu blocks as follow each
// other, each time with keystroke blocks that end exactly at the comment text.
bool chooseDivision(const Reader& r, Division& chosen) {
    // Counts 8-byte steps until a menu structure begins or the next block would run into the
    // comment text. A first menu at offset 78 gives (78 - 54) / 8 = 3 blocks.
    std::size_t maxActionBlocks = 0;
    while (imageHeaderSize + (maxActionBlocks + 1) * actionBlockSize <= r.commentStart &&
           menuStructureSize(r, imageHeaderSize + maxActionBlocks * actionBlockSize) == 0) {
        ++maxActionBlocks;
    }
    bool found = false;
    int checked = 0;
    // The decrement sits in the condition, so the body sees maxActionBlocks first and 0 last; an
    // image without cursors or buttons is tried too.
    for (std::size_t blocks = maxActionBlocks + 1; blocks-- > 0 && checked < maxDivisionsChecked;) {
        // chain[n] is the offset reached after n menus, where the keystroke blocks would start.
        // Below maxActionBlocks the chain holds just its starting offset, because the loop above
        // found no menu at those places.
        std::vector<std::size_t> chain;
        std::size_t at = imageHeaderSize + blocks * actionBlockSize;
        for (std::size_t size; (size = menuStructureSize(r, at)) != 0; at += size) chain.push_back(at);
        chain.push_back(at);  // the keystroke blocks may start after every menu
        for (std::size_t menus = chain.size(); menus-- > 0 && checked < maxDivisionsChecked;) {
            // Rejected here, a candidate costs one table lookup and does not count towards the
            // limit.
            if (!r.keysReachComment[chain[menus]]) continue;
            Division d;
            d.actionBlocks = blocks;
            d.menuStarts.assign(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(menus));
            // The table has already shown that these lists end exactly at the comment text, so the
            // walk cannot overrun it. An empty list still takes its 2-byte count word, so each
            // step advances.
            for (std::size_t k = chain[menus]; k < r.commentStart; k += 2 + 2 * std::size_t{wordAt(r.bytes, k)}) {
                d.keyStarts.push_back(k);
            }
            d.unresolved = countUnresolved(r, d);
            ++checked;
            // The strict comparison leaves a tie with the candidate tried earlier, which keeps the
            // order of preference.
            if (!found || d.unresolved < chosen.unresolved) chosen = d;
            found = true;
            if (d.unresolved == 0) return true;
        }
    }
    // False means that no candidate had keystroke blocks filling the rest. A division with
    // unresolved references is still returned, and those references are noted later.
    return found;
}

// How many references break when blocks below `split` are cursors and the
// rest buttons.
int splitViolations(const Reader& r, const Division& d, std::size_t split) {
    Index index = indexOf(d);
    int violations = 0;
    // wantCursor is 1 for a cursor, 0 for a button and -1 where the split does not matter. Each
    // reference adds at most one violation.
    auto expect = [&](std::uint16_t offset, Region region, int wantCursor) {
        if (offset == 0) return;
        Landing landing = land(index, offset);
        if (landing.region != region) {
            ++violations;
        } else if (wantCursor == 1 && landing.index >= split) {
            ++violations;
        } else if (wantCursor == 0 && landing.index < split) {
            ++violations;
        }
    };
    // The mouse entries alone can fix the split: with movement at offset 54 (block 0) and the left
    // button at 62 (block 1), split 0 breaks the first, split 2 breaks the second, and split 1
    // keeps both.
    expect(wordAt(r.bytes, 2 * HW_MOUSE_CURSOR), RG_ACTION, 1);
    for (int word = HW_MOUSE_LEFT; word <= HW_MOUSE_RIGHT; ++word) expect(wordAt(r.bytes, 2 * word), RG_ACTION, 0);
    for (std::size_t block = 0; block < d.actionBlocks; ++block) {
        if (block < split) {
            for (int word = 0; word < CB_COUNT; ++word) expect(actionWord(r, block, word), RG_KEYS, -1);
        } else {
            expect(actionWord(r, block, AB_KEYS), RG_KEYS, -1);
            expect(actionWord(r, block, AB_MENU), RG_MENU, -1);
            expect(actionWord(r, block, AB_BUTTON), RG_ACTION, 0);
            expect(actionWord(r, block, AB_CURSOR), RG_ACTION, 1);
        }
    }
    // Only the button and cursor words of items are tested. Their keys and menu words land the
    // same under any split, so they could not change which split has the fewest violations.
    for (std::size_t menuStart : d.menuStarts) {
        std::size_t items = wordAt(r.bytes, menuStart);
        for (std::size_t item = 0; item < items; ++item) {
            expect(itemWord(r, menuStart, item, AB_BUTTON), RG_ACTION, 0);
            expect(itemWord(r, menuStart, item, AB_CURSOR), RG_ACTION, 1);
        }
    }
    return violations;
}

// Fills the lists of `image` under a division and a split, turning references
// into indices; with `record` set, each reference that lands nowhere fitting
// is noted and left out.
void buildLists(const Reader& r, const Division& d, std::size_t split, MenuImage& image, bool record) {
    Index index = indexOf(d);
    auto resolve = [&](std::uint16_t offset, Region region, int wantCursor, const std::string& where) -> int {
        if (offset == 0) return noReference;
        Landing landing = land(index, offset);
        // This is the same test as in splitViolations; the two must stay in step, or the split
        // would be chosen by other rules than the lists are built by.
        bool fits = landing.region == region && !(wantCursor == 1 && landing.index >= split) &&
                    !(wantCursor == 0 && landing.index < split);
        if (!fits) {
            // Trial runs from chooseSplit pass false, which keeps the complaints of rejected
            // splits out of the image's notes.
            if (record) {
                const char* kind = region == RG_KEYS   ? "keystroke list"
                                   : region == RG_MENU ? "menu"
                                   : wantCursor == 1   ? "cursor"
                                                       : "button";
                r.notes.push_back(where + " refers to offset " + std::to_string(offset) + ", where no " + kind +
                                  " block starts; the reference is left out");
            }
            return noReference;
        }
        // Buttons are numbered from the split on: block 5 under split 3 is button 2. A cursor
        // keeps its block index, as cursors come first.
        if (region == RG_ACTION && wantCursor == 0) return static_cast<int>(landing.index - split);
        return static_cast<int>(landing.index);
    };
    // Button blocks and menu items hold the same four action words, so both are read here; `where`
    // names the owner in any note.
    auto readActions = [&](std::size_t at, const std::string& where) {
        Actions actions;
        actions.keys = resolve(wordAt(r.bytes, at + 2 * AB_KEYS), RG_KEYS, -1, where + " (keys)");
        actions.menu = resolve(wordAt(r.bytes, at + 2 * AB_MENU), RG_MENU, -1, where + " (menu)");
        actions.button = resolve(wordAt(r.bytes, at + 2 * AB_BUTTON), RG_ACTION, 0, where + " (button)");
        actions.cursor = resolve(wordAt(r.bytes, at + 2 * AB_CURSOR), RG_ACTION, 1, where + " (cursor)");
        return actions;
    };

    // chooseSplit fills the same image once per trial, so the previous trial's lists have to go
    // first. The bytes, header and notes stay untouched.
    image.cursors.clear();
    image.buttons.clear();
    image.menus.clear();
    image.keystrokes.clear();
    for (std::size_t k : d.keyStarts) {
        KeystrokeList list;
        list.offset = static_cast<std::uint16_t>(k);
        // The codes follow the 2-byte count word, one word each.
        for (std::size_t i = 0; i < wordAt(r.bytes, k); ++i) list.codes.push_back(wordAt(r.bytes, k + 2 + 2 * i));
        image.keystrokes.push_back(list);
    }
    for (std::size_t block = 0; block < d.actionBlocks; ++block) {
        std::size_t at = imageHeaderSize + block * actionBlockSize;
        std::string where = "the block at offset " + std::to_string(at);
        if (block < split) {
            CursorBlock cursor;
            cursor.offset = static_cast<std::uint16_t>(at);
            for (int word = 0; word < CB_COUNT; ++word) {
                cursor.directions[word] =
                    resolve(wordAt(r.bytes, at + 2 * static_cast<std::size_t>(word)), RG_KEYS, -1, where);
            }
            image.cursors.push_back(cursor);
        } else {
            image.buttons.push_back({static_cast<std::uint16_t>(at), readActions(at, where)});
        }
    }
    for (std::size_t menuStart : d.menuStarts) {
        MenuBlock menu;
        menu.offset = static_cast<std::uint16_t>(menuStart);
        std::size_t items = wordAt(r.bytes, menuStart + 2 * MB_ITEM_COUNT);
        menu.width = wordAt(r.bytes, menuStart + 2 * MB_WIDTH);
        std::size_t width = static_cast<std::size_t>(menu.width);
        for (std::size_t line = 0; line < items + menuFrameRows; ++line) {
            // The box rows are stored one after another without separators, `width` bytes each.
            const std::uint8_t* first = r.bytes.data() + menuStart + menuLinesOffset + line * width;
            menu.lines.emplace_back(first, first + width);
        }
        std::size_t table = wordAt(r.bytes, menuStart + 2 * MB_ACTION_TABLE);
        for (std::size_t item = 0; item < items; ++item) {
            // Items are counted from 1 in the notes, though their index starts at 0.
            menu.items.push_back(readActions(
                table + item * actionBlockSize,
                "item " + std::to_string(item + 1) + " of the menu at offset " + std::to_string(menuStart)));
        }
        image.menus.push_back(menu);
    }
    // These offsets come from the copied header words, so image.header must be filled before this
    // function runs.
    image.mouse.cursor = resolve(image.header[HW_MOUSE_CURSOR], RG_ACTION, 1, "the mouse's movement");
    image.mouse.left = resolve(image.header[HW_MOUSE_LEFT], RG_ACTION, 0, "the mouse's left button");
    image.mouse.middle = resolve(image.header[HW_MOUSE_MIDDLE], RG_ACTION, 0, "the mouse's middle button");
    image.mouse.right = resolve(image.header[HW_MOUSE_RIGHT], RG_ACTION, 0, "the mouse's right button");
}

// Cursor blocks come before button blocks, but the image does not say where
// the buttons begin, and a block that only sends keys reads as either. Of the
// splits under which the fewest references break, the one whose keystroke
// lists a source can rebuild in order is taken, the lowest first.
std::size_t chooseSplit(const Reader& r, const Division& d, MenuImage& image) {
    // There is one more split than there are blocks: split 0 makes them all buttons, and the last
    // makes them all cursors.
    std::vector<int> violations(d.actionBlocks + 1);
    int fewest = -1;
    for (std::size_t split = 0; split <= d.actionBlocks; ++split) {
        violations[split] = splitViolations(r, d, split);
        if (fewest < 0 || violations[split] < fewest) fewest = violations[split];
    }
    // One past the last split stands for none found yet. The loop below is sure to replace it,
    // because at least one split has the fewest violations and the others are skipped without
    // being counted.
    std::size_t firstFewest = d.actionBlocks + 1;
    int checked = 0;
    for (std::size_t split = 0; split <= d.actionBlocks && checked < maxSplitsChecked; ++split) {
        if (violations[split] != fewest) continue;
        if (firstFewest > d.actionBlocks) firstFewest = split;
        // planStatements judges the finished lists, so each trial has to build them. They may be
        // left from a trial other than the one returned, so the caller builds them again.
        buildLists(r, d, split, image, false);
        ++checked;
        if (planStatements(image).exact) return split;
    }
    // No split tried gives an exact plan, so the lowest with the fewest broken references stands.
    return firstFewest;
}

// Comment text: lines ended by CR LF, then "$" as the image's last byte.
void readComment(MenuImage& image, std::size_t start) {
    // The caller has checked that `start` lies before the end of the image, so there is a last
    // byte to look at.
    const std::vector<std::uint8_t>& bytes = image.bytes;
    std::size_t end = bytes.size();
    if (bytes[end - 1] == static_cast<std::uint8_t>(commentTextEnd)) {
        --end;
    } else {
        image.notes.push_back("the comment text does not end with \"$\" as the image's last byte");
    }
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // The text "A", CR LF, "B", CR LF gives two lines and no note; without the final CR LF, "B" is
    // still kept, but noted. Empty lines are kept as empty strings, and a comment of just "$"
    // gives no lines.
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t lineEnd = text.find(commentLineEnd, from);
        if (lineEnd == std::string::npos) {
            image.notes.push_back("the last comment line does not end with CR LF");
            image.commentLines.push_back(text.substr(from));
            break;
        }
        image.commentLines.push_back(text.substr(from, lineEnd - from));
        from = lineEnd + 2;
    }
}

// The header values that no source gives.
void noteHeader(MenuImage& image) {
    const std::uint16_t* header = image.header;
    if (image.loaderDiffers) image.notes.push_back("the loader in front of the image is not the one menucomp writes");
    if (header[SW_VERSION] != imageVersion) {
        image.notes.push_back("the menu format version is " + hex(header[SW_VERSION]) + "h, not 0100h");
    }
    for (int word = SW_RESERVED_FIRST; word < SW_COUNT; ++word) {
        if (header[word] != 0) image.notes.push_back("reserved header word " + std::to_string(word) + " is not 0");
    }
    const struct {
        HeaderWord word;
        const char* name;
    } flags[] = {{SW_REVERSE_VIDEO, "reversevideo"},  {SW_FIXED_MENU, "fixedmenu"},   {SW_ENABLE_BEEP, "enablebeep"},
                 {SW_ENABLE_KBD_INT, "enablekbdint"}, {SW_NOVICE_MODE, "novicemode"}, {SW_EXPERT_MODE, "expertmode"}};
    for (const auto& flag : flags) {
        // Any nonzero value counts as on in the tests below, so a value such as 2 is noted here
        // and still treated as set there.
        if (header[flag.word] > 1) {
            image.notes.push_back(std::string(flag.name) + " is " + std::to_string(header[flag.word]) +
                                  ", neither 0 nor 1");
        }
    }
    if (header[SW_NOVICE_MODE] != 0 && header[SW_EXPERT_MODE] != 0) {
        image.notes.push_back("novicemode and expertmode are both on");
    }
    // The words are read as signed, so FFFFh is -1 and fails the lower bound.
    auto column = static_cast<std::int16_t>(header[SW_MENU_CENTER_COLUMN]);
    auto row = static_cast<std::int16_t>(header[SW_MENU_CENTER_ROW]);
    // With fixedmenu off, any nonzero position is worth a note; with it on, only the range is
    // tested, and the limits themselves pass.
    if (header[SW_FIXED_MENU] == 0 && (column != 0 || row != 0)) {
        image.notes.push_back("menucenter is set although fixedmenu is off");
    } else if (header[SW_FIXED_MENU] != 0 && (column < 0 || column > maxMenuWidth || row < 0 || row > maxMenuHeight)) {
        image.notes.push_back("menucenter lies off the 80 by 25 screen");
    }
    // The result is wider than the header word, so a requirement above 65535 can never match and
    // is always noted.
    std::uint32_t requirement = computedMemoryRequirement(image);
    if (header[HW_MEMORY_REQUIREMENT] != requirement) {
        image.notes.push_back("the memory requirement is " + std::to_string(header[HW_MEMORY_REQUIREMENT]) +
                              " bytes; the image and its largest box need " + std::to_string(requirement));
    }
    if (requirement > maxMemoryRequirement) image.notes.push_back("the menus need more than 32767 bytes");
}

}  // namespace

// Reads two bytes, so offset + 1 must lie inside too. The bytes 36h 00h give 54.
std::uint16_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t computedMemoryRequirement(const MenuImage& image) {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    for (const MenuBlock& menu : image.menus) {
        // Rows and columns are maximised separately, so the box may be larger than any one menu:
        // 10 rows by 20 columns and 5 rows by 40 columns give 10 by 40, or 400 cells. Without
        // menus the requirement is just the image length.
        rows = std::max<std::uint32_t>(rows, static_cast<std::uint32_t>(menu.lines.size()));
        columns = std::max<std::uint32_t>(columns, static_cast<std::uint32_t>(menu.width));
    }
    // The compiler keeps the largest box's cell count to 16 bits.
    return static_cast<std::uint32_t>(image.bytes.size()) + workAreaBytesPerCell * ((rows * columns) & 0xFFFF);
}

bool readMenuImage(const std::uint8_t* data, std::size_t size, MenuImage& image, std::string& error) {
    // Clears whatever an earlier read left. After a refusal the image may be partly filled, so it
    // is meaningful only when the result is true.
    image = MenuImage();
    const std::uint8_t signature[2] = {imageSignature & 0xFF, imageSignature >> 8};
    // Anything that does not begin with the signature is taken for a program with a loader; the
    // signature test further down decides whether an image really follows.
    image.withLoader = !(size >= 2 && data[0] == signature[0] && data[1] == signature[1]);
    std::size_t loaderSize = image.withLoader ? loader::loaderStubSize : 0;
    // This check comes before the loader comparison and the header copy, since both read a fixed
    // number of bytes.
    if (size < loaderSize + imageHeaderSize) {
        error = image.withLoader ? "too short for a menu program (" + std::to_string(size) +
                                       " bytes; the loader and the image header alone take 590)"
                                 : "too short for a menu image (" + std::to_string(size) + " bytes)";
        return false;
    }
    // A different loader does not refuse the file; noteHeader turns this flag into a note.
    if (image.withLoader)
        image.loaderDiffers = std::memcmp(data, loader::LoaderStub.data(), loader::loaderStubSize) != 0;
    image.bytes.assign(data + loaderSize, data + size);
    const std::vector<std::uint8_t>& bytes = image.bytes;
    for (int word = 0; word < HW_COUNT; ++word) image.header[word] = wordAt(bytes, 2 * static_cast<std::size_t>(word));

    if (image.header[SW_SIGNATURE] != imageSignature) {
        error = "not a menu program: the image signature is " + hex(image.header[SW_SIGNATURE]) + "h, not F1F1h";
        return false;
    }
    // The length word has 16 bits, so an image that passes is at most 65535 bytes long. That is
    // why buildLists can narrow block offsets to 16 bits without loss.
    if (image.header[HW_IMAGE_LENGTH] != bytes.size()) {
        error = "the header gives an image of " + std::to_string(image.header[HW_IMAGE_LENGTH]) +
                " bytes, but the file holds " + std::to_string(bytes.size()) +
                (image.withLoader ? " after the loader" : "");
        return false;
    }
    std::size_t commentStart = image.header[HW_COMMENT_TEXT];
    // The comment needs at least one byte, but it may start right after the header, which leaves
    // an image with no blocks.
    if (commentStart < imageHeaderSize || commentStart >= bytes.size()) {
        error = "the comment text offset " + std::to_string(commentStart) + " lies outside the image's blocks";
        return false;
    }

    Reader r{bytes, commentStart, std::vector<bool>(commentStart + 1, false), image.notes};
    // At the comment text nothing is left to fill, which is the base case for the loop below.
    r.keysReachComment[commentStart] = true;
    // Runs backwards, so the entry for `next` is known when it is needed. With the comment at 100,
    // a count of 1 at offset 96 leads to 96 + 2 + 2 = 100 and is marked. Odd offsets are covered
    // too, because a menu block can have an odd size.
    for (std::size_t at = commentStart; at-- > imageHeaderSize;) {
        if (at + 2 > commentStart) continue;
        std::size_t count = wordAt(bytes, at);
        std::size_t next = at + 2 + 2 * count;
        // The bound on `next` must be tested before it is used as an index into the table.
        r.keysReachComment[at] = count <= maxKeystrokes && next <= commentStart && r.keysReachComment[next];
    }
    Division division;
    if (!chooseDivision(r, division)) {
        error = "the bytes from offset 54 to the comment text at offset " + std::to_string(commentStart) +
                " do not divide into cursor, button, menu and keystroke blocks";
        return false;
    }

    // Every reference must stay inside the image, wherever it lands.
    auto inside = [&](std::uint16_t offset, const std::string& where) {
        // An offset past the end refuses the whole file, while one inside that meets no fitting
        // block is only noted by buildLists. Offset 0, meaning no reference, passes.
        if (offset < bytes.size()) return true;
        error = where + " refers to offset " + std::to_string(offset) + ", outside the image of " +
                std::to_string(bytes.size()) + " bytes";
        return false;
    };
    for (int word = HW_MOUSE_CURSOR; word <= HW_MOUSE_RIGHT; ++word) {
        if (!inside(image.header[word], "the header")) return false;
    }
    // The cursors are not yet told apart from the buttons, but both kinds hold four offset words,
    // so one loop serves them.
    for (std::size_t block = 0; block < division.actionBlocks; ++block) {
        for (int word = 0; word < AB_COUNT; ++word) {
            if (!inside(actionWord(r, block, word),
                        "the block at offset " + std::to_string(imageHeaderSize + block * actionBlockSize))) {
                return false;
            }
        }
    }
    for (std::size_t menuStart : division.menuStarts) {
        for (std::size_t item = 0; item < wordAt(bytes, menuStart); ++item) {
            for (int word = 0; word < AB_COUNT; ++word) {
                if (!inside(itemWord(r, menuStart, item, word), "the menu at offset " + std::to_string(menuStart)))
                    return false;
            }
        }
    }

    std::size_t split = chooseSplit(r, division, image);
    // Builds the lists once more, now for the chosen split and with notes, replacing what the
    // trials left behind.
    buildLists(r, division, split, image, true);
    readComment(image, commentStart);
    noteHeader(image);
    return true;
}

}  // namespace menuview
