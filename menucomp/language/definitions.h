// The records that the statements of a menu source build, and the one
// collection that holds them for the whole compilation. Records are zero-filled
// when made and stay until the compilation ends; the generator reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/image_layout.h"
#include "menucomp/source/lists.h"
#include "menucomp/source/place.h"

namespace menucomp {

struct Storage;

// A keystroke list. Most lists hold one or two keys: those two codes are in
// the record, and any further codes follow it in the same block of the store,
// so a list takes only the room its codes need (keyCode reads them all).
constexpr int inlineKeyCodes = 2;

struct KeySequence {
    KeySequence* next;                         // next keystroke list in the order built
    std::uint16_t imageOffset;                 // where the list lies in the image; 0 until placed
    std::uint16_t count;                       // number of key codes, 0 to 15
    std::uint16_t firstCodes[inlineKeyCodes];  // the first key codes; the rest follow the record
};

// Key code `index` (below `count`) of a list, in the order written.
inline std::uint16_t keyCode(const KeySequence* keys, int index) {
    if (index < inlineKeyCodes) return keys->firstCodes[index];
    return reinterpret_cast<const std::uint16_t*>(keys + 1)[index - inlineKeyCodes];
}

struct Settings {
    std::int16_t
        words[contract::SW_COUNT];  // option values in image order, indexed by SettingsWord (the first header words)
};

enum LabelKind : std::uint8_t { LK_NONE = 0, LK_BUTTON = 1, LK_CURSOR = 2, LK_MENU = 3 };

constexpr int maxLabelName = 12;  // label names count by their first 12 characters

// An entry of the label table. A large source can hold hundreds of
// thousands, and once its records are let go (forgetFinishedRecords) they are
// most of what it costs, so an entry is kept to 32 bytes: the definition it
// names is found through the record's `label`, and the entry only says that
// one exists.
struct LabelEntry {
    LabelEntry* next;             // next entry, in order of first appearance
    std::uint16_t imageOffset;    // where the generator wrote the labelled block
    char name[maxLabelName + 1];  // spelling of the first appearance
    LabelKind kind;               // kind of the latest definition or reference
    bool prefixed;                // it stood as a label in front of a statement
    bool defined;                 // a cursor, button or menu statement is labelled with it
    std::uint16_t refCount;       // references counted; saturates, never returns to 0
    std::uint32_t placeSlot;      // its slot in LabelPlaces while a late report may point at it; 0 when none
};
static_assert(sizeof(LabelEntry) <= 32, "a label entry is kept small: large sources hold many");
// What the budget counts for a label entry: its size when it also held a
// pointer to its definition, so that the memory stop of a large source comes
// exactly where it always did.
constexpr std::size_t labelEntryCharge = 40;

// The places that the late label reports point at. Until a label is defined
// its report points where its name first appeared; once defined, where its
// definition stands, and only while it is not referenced. A label both
// defined and referenced is never reported and gives its slot back, so the
// places take room for the labels still waiting, not for every label of a
// large source (a place in each entry would make each entry two fifths
// larger). Host memory, like the label index.
struct LabelPlaces {
    std::vector<SourcePlace> slots{SourcePlace{}};  // slot 0 stands for no place
    std::vector<std::uint32_t> freeSlots;           // slots given back, taken again first
};

// Where the label table's entries are found by name: open addressing over
// their case-folded names, so that a look-up neither walks the list nor
// builds a string. Its slots are host memory, like the rest of the bookkeeping.
struct LabelIndex {
    std::vector<LabelEntry*> slots;  // a power of two of them, at most three quarters in use; nullptr where free
    std::vector<std::uint8_t> tags;  // eight bits of each used slot's name hash, so that a probe seldom reads an entry
    std::size_t count = 0;           // entries held
};

struct CursorDef {
    CursorDef* next;     // next cursor record
    LabelEntry* label;   // label naming this record, or absent
    KeySequence* left;   // keystrokes for a movement to the left
    KeySequence* right;  // keystrokes for a movement to the right
    KeySequence* up;     // keystrokes for a movement up
    KeySequence* down;   // keystrokes for a movement down
};

struct ButtonDef {
    ButtonDef* next;     // next button record
    LabelEntry* label;   // label naming this record, or absent
    KeySequence* keys;   // keystrokes of the keys entry
    LabelEntry* menu;    // menu to open (kind menu)
    LabelEntry* cursor;  // cursor definition to switch to (kind cursor)
    LabelEntry* button;  // button definition to switch to (kind button)
};

struct MenuItem {
    MenuItem* next;      // next item of the same menu
    char* text;          // item text; the built middle line after the menu statement
    KeySequence* keys;   // as in ButtonDef
    LabelEntry* menu;    // as in ButtonDef
    LabelEntry* cursor;  // as in ButtonDef
    LabelEntry* button;  // as in ButtonDef
};

struct MenuDef {
    MenuDef* next;               // next menu record
    std::uint16_t imageOffset;   // offset of the item action table in the image
    std::int16_t width;          // widest text so far; the full box width after the statement
    std::int16_t itemCount;      // items, the exit item included
    LabelEntry* label;           // label naming this menu, or absent
    RecordList<MenuItem> items;  // items in source order, the exit item last
    char* title;                 // title text; the built top line after the statement
    char* footer;                // footer text; the built bottom line after the statement
};

struct MouseDef {
    LabelEntry* left;    // button definition for the left button
    LabelEntry* middle;  // button definition for the middle button
    LabelEntry* right;   // button definition for the right button
    LabelEntry* cursor;  // cursor definition for movement
};

struct CommentLine {
    CommentLine* next;          // next comment line
    std::uint16_t imageOffset;  // offset of the comment text (first line only)
    char* text;                 // the line; absent in the default empty line
};

// Records that stand in a list's place once the records are transient: the
// lists are never walked again, but a list that held records still is not
// empty, and appending to it writes only into its stand-in.
struct StandIns {
    CursorDef cursor;     // stands for the cursor records
    ButtonDef button;     // stands for the button records
    MenuDef menu;         // stands for the menu records
    CommentLine comment;  // stands for the comment lines
    KeySequence keys;     // stands for the keystroke lists
    MouseDef mouse;       // stands for the last mouse statement's record
};

struct Definitions {
    Settings settings;                     // option values written at the head of the image
    const char* exitText;                  // text of the automatic exit item
    LabelEntry* pendingLabel;              // label prefix not yet bound to a record
    RecordList<CursorDef> cursors;         // cursor statements
    RecordList<ButtonDef> buttons;         // button statements
    RecordList<MenuDef> menus;             // menu statements
    MouseDef* mouse;                       // the last mouse statement's record, or absent
    RecordList<CommentLine> comments;      // comment statements
    RecordList<LabelEntry> labels;         // the label table, in order of first appearance
    RecordList<KeySequence> keySequences;  // every keystroke list, in the order built
    std::uint16_t maxMenuRows;             // largest itemCount + 2 of all menus
    std::uint16_t maxMenuColumns;          // largest final width of all menus
    std::uint16_t maxMenuCells;            // maxMenuRows * maxMenuColumns, low 16 bits
    LabelIndex labelIndex;                 // the label table's entries by name
    LabelPlaces labelPlaces;               // where the late label reports point
    SourcePlace pendingPlace;              // where the pending label prefix stands
    std::uint32_t imageExtentAtLeast;      // image bytes of the finished blocks, at least; saturates
    bool recordsForgotten;                 // the image is too large: records are transient (forgetFinishedRecords)
    StandIns standIns;                     // the lists' places once the records are forgotten
    std::string lastingExitText;           // exitText's copy once the records are forgotten
};

// Counts `bytes` more of the image into imageExtentAtLeast.
void countImageBytes(Definitions& d, std::uint32_t bytes);

// True once the finished blocks alone make an image larger than any menu
// program may be: the generator can only report "Menu data exceeds 32767
// bytes", so the records need not be kept.
bool imageTooLarge(const Definitions& d);

// Between statements, once the image is too large: the records and texts of
// the finished statements are let go (their room serves the next statement),
// the lists keep a stand-in, and the label table with its entries stays. Output and
// budget are unchanged: nothing reads those records again.
void forgetFinishedRecords(Definitions& d, Storage& s);

// Sets the settings to their defaults and every list to empty.
void initialiseDefinitions(Definitions& d);

}  // namespace menucomp
