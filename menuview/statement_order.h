// The order of statements that rebuilds an image's keystroke lists in their
// image order. menucomp appends a keystroke list each time it reads a keys
// text, so the lists lie in the order of the source's keys texts: each
// statement's texts together, statements of one kind in their block order,
// items of a menu in item order. A list that nothing refers to was the value
// of an entry that a later entry of the same definition replaced; it is
// written as such an earlier entry, just before the value that replaced it.
//
// The plan reads only the records, never the bytes: the image reader asks it
// which division of blocks a source can rebuild, and the decompiler writes
// the statements in its order.
#pragma once

#include <string>
#include <vector>

#include "menuview/image_records.h"

namespace menuview {

enum DefinitionKind { DK_CURSOR, DK_BUTTON, DK_MENU, DK_COUNT };

// One keys text to write: where, and which keystroke list.
struct KeysEntry {
    int slot;  // cursor: the direction (CB_ order); menu: the item index; button: 0
    int keys;  // index of the keystroke list it rebuilds
};

struct PlannedStatement {
    DefinitionKind kind;               // which list of MenuImage
    int index;                         // index in that list
    std::vector<KeysEntry> keysTexts;  // every keys text of the statement, in the order to write
};

struct StatementPlan {
    std::vector<PlannedStatement> statements;  // every cursor, button and menu, in source order
    bool exact = true;                         // the plan rebuilds the lists in image order
    std::vector<std::string> notes;            // why not, when it does not
};

// Plans the definitions' order. When no source order rebuilds the lists
// (a hand-made image), the plan keeps each kind in block order and says why.
StatementPlan planStatements(const MenuImage& image);

}  // namespace menuview
