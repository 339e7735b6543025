// The statements that say what the mouse does outside the menus: cursor
// (movement as keystrokes), button (what a press stands for) and mouse (which
// definitions the buttons and the movement use).
#include "menucomp/language/handlers.h"
#include "menucomp/language/labels.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/language/keystrokes.h"
#include "menucomp/source/scanner.h"
#include "menucomp/source/store.h"

namespace menucomp {

using contract::AB_COUNT;
using contract::CB_COUNT;

namespace {

// Binds a pending label prefix to a new definition; an unlabelled definition
// is kept, but nothing can ever refer to it.
void nameDefinition(ParseState& c, LabelEntry*& label, LabelKind kind, const char* unlabelledWarning) {
    if (c.definitions.pendingLabel != nullptr) {
        label = c.definitions.pendingLabel;
        defineLabel(c, kind);
    } else {
        reportWarning(c, "%s", unlabelledWarning);
        noteSkippedLabelPrefix(c);
    }
}

}  // namespace

bool readActionEntry(ParseState& c, KeySequence*& keys, LabelEntry*& menu, LabelEntry*& cursor, LabelEntry*& button) {
    if (acceptKeyword(c, "keys")) {
        keys = readKeySequence(c);
    } else if (acceptKeyword(c, "menu")) {
        menu = referenceLabel(c, LK_MENU);
    } else if (acceptKeyword(c, "cursor")) {
        cursor = referenceLabel(c, LK_CURSOR);
    } else if (acceptKeyword(c, "button")) {
        button = referenceLabel(c, LK_BUTTON);
    } else {
        return false;
    }
    return true;
}

// cursor ( { left keys-text, right keys-text, up keys-text, down keys-text } )
// A direction given twice keeps the later keystrokes.
void cursorStatement(ParseState& c) {
    endRecovery(c);
    CursorDef* cursor = newRecord<CursorDef>(c.storage);
    appendToList(c.definitions.cursors, cursor);
    countImageBytes(c.definitions, 2 * CB_COUNT);
    nameDefinition(c, cursor->label, LK_CURSOR, "Unlabeled Cursor definition");
    expect(c, "(");
    while (!lookFor(c, ")")) {
        if (acceptKeyword(c, "left")) {
            cursor->left = readKeySequence(c);
        } else if (acceptKeyword(c, "right")) {
            cursor->right = readKeySequence(c);
        } else if (acceptKeyword(c, "up")) {
            cursor->up = readKeySequence(c);
        } else if (acceptKeyword(c, "down")) {
            cursor->down = readKeySequence(c);
        } else {
            reportError(c, "Invalid Cursor definition");
            skipItem(c);
            break;
        }
        accept(c, ",");
    }
    expect(c, ")");
}

// button ( { keys keys-text, menu ( label ), cursor ( label ), button ( label ) } )
void buttonStatement(ParseState& c) {
    endRecovery(c);
    ButtonDef* button = newRecord<ButtonDef>(c.storage);
    appendToList(c.definitions.buttons, button);
    countImageBytes(c.definitions, 2 * AB_COUNT);
    nameDefinition(c, button->label, LK_BUTTON, "Unlabeled Button definition");
    expect(c, "(");
    while (!lookFor(c, ")")) {
        if (!readActionEntry(c, button->keys, button->menu, button->cursor, button->button)) {
            reportError(c, "Invalid Button definition");
            skipItem(c);
            break;
        }
        accept(c, ",");
    }
    expect(c, ")");
}

// mouse ( { left ( label ), middle ( label ), right ( label ), cursor ( label ) } )
// The last mouse statement alone decides the entries; references made by an
// earlier one still count for the label checks.
void mouseStatement(ParseState& c) {
    endRecovery(c);
    Definitions& d = c.definitions;
    d.pendingLabel = nullptr;
    if (d.mouse != nullptr) reportWarning(c, "Mouse definition already specified");
    MouseDef* mouse = newRecord<MouseDef>(c.storage);
    d.mouse = mouse;
    expect(c, "(");
    while (!lookFor(c, ")")) {
        if (acceptKeyword(c, "left")) {
            mouse->left = referenceLabel(c, LK_BUTTON);
        } else if (acceptKeyword(c, "middle")) {
            mouse->middle = referenceLabel(c, LK_BUTTON);
        } else if (acceptKeyword(c, "right")) {
            mouse->right = referenceLabel(c, LK_BUTTON);
        } else if (acceptKeyword(c, "cursor")) {
            mouse->cursor = referenceLabel(c, LK_CURSOR);
        } else {
            reportError(c, "Invalid Mouse definition");
            skipItem(c);
            break;
        }
        accept(c, ",");
    }
    expect(c, ")");
    if (mouse->left == nullptr && mouse->middle == nullptr && mouse->right == nullptr && mouse->cursor == nullptr) {
        reportLateError(c, "No entries specified for Mouse definition");
    }
}

}  // namespace menucomp
