// Pop-up menus: the menu statement with its items, the automatic exit item,
// the size limits, and the framed lines of the box.
#include <cstring>
#include <strings.h>

#include "contract/image_layout.h"

#include "menucomp/language/handlers.h"
#include "menucomp/language/labels.h"
#include "menucomp/source/current_line.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/scanner.h"
#include "menucomp/source/store.h"

namespace menucomp {

using enum contract::FramePart;
using enum contract::MenuLineRow;
using contract::AB_COUNT;
using contract::maxMenuHeight;
using contract::maxMenuWidth;
using contract::MB_COUNT;
using contract::menuFrame;
using contract::menuFrameColumns;
using contract::menuFrameRows;
using contract::menuTextStart;
using contract::SW_EXPERT_MODE;

namespace {

int textLength(const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

void widenTo(MenuDef* menu, int columns) {
    if (columns > menu->width) menu->width = static_cast<std::int16_t>(columns);
}

// item ( [string] [,] { keys keys-text, menu ( label ), cursor ( label ), button ( label ) } )
// A note to "Invalid Item definition" where an entry of the menu stands in
// an item: the item before it lacks its closing parenthesis, a slip that
// the error's skipping then carries on through the rest of the menu.
void noteMenuEntryInItem(ParseState& c) {
    if (!c.diagnostics.lastReportShown) return;
    char word[maxLabelName + 1] = {};
    peekIdentifier(c, word);  // leaves word empty where no identifier stands
    for (const char* entry : {"item", "title", "footer", "width"}) {
        if (strcasecmp(word, entry) == 0) {
            noteOnReport(c, currentPlace(c),
                         "%s is an entry of the menu, not of an item: is the ) that ends the item before it "
                         "missing?",
                         entry);
            return;
        }
    }
}

// An item starts afresh for error reporting, as a statement does.
void itemEntry(ParseState& c, MenuDef* menu) {
    endRecovery(c);
    MenuItem* item = newRecord<MenuItem>(c.storage);
    appendToList(menu->items, item);
    countImageBytes(c.definitions, 2 * AB_COUNT);
    const std::int16_t errorsBefore = c.diagnostics.errorCount;
    skipBlanks(c);  // as expect does first, so that the place is where "(" belongs
    const SourcePlace opening = currentPlace(c);
    expect(c, "(");
    if (c.diagnostics.errorCount != errorsBefore && c.diagnostics.lastReportShown) {
        noteOnReport(c, opening, "an item's text and actions go in its parentheses: item ('Save' keys ([f10]))");
    }
    item->text = readString(c);
    widenTo(menu, textLength(item->text));
    menu->itemCount = static_cast<std::int16_t>(menu->itemCount + 1);
    accept(c, ",");
    while (!lookFor(c, ")")) {
        if (!readActionEntry(c, item->keys, item->menu, item->cursor, item->button)) {
            reportError(c, "Invalid Item definition");
            noteMenuEntryInItem(c);
            skipItem(c);
            break;
        }
        accept(c, ",");
    }
    expect(c, ")");
}

// title ( [string] ) and footer ( [string] ): a later one replaces the text,
// but the box stays as wide as the widest given.
void boxText(ParseState& c, MenuDef* menu, char*& field, const char* repeatedWarning) {
    if (field != nullptr) reportWarning(c, "%s", repeatedWarning);
    expect(c, "(");
    field = readString(c);
    expect(c, ")");
    widenTo(menu, textLength(field));
}

// Completes a menu once its entries are read: the exit item, the final width,
// the size checks, the built lines and the largest box so far.
void finishMenu(ParseState& c, MenuDef* menu) {
    Definitions& d = c.definitions;
    if (menu->itemCount == 0) reportLateError(c, "No items defined for Menu");
    if (d.settings.words[SW_EXPERT_MODE] == 0) {
        MenuItem* exitItem = newRecord<MenuItem>(c.storage);
        appendToList(menu->items, exitItem);
        countImageBytes(d, 2 * AB_COUNT);
        exitItem->text = storeText(c.storage, d.exitText, std::strlen(d.exitText));
        widenTo(menu, textLength(exitItem->text));
        menu->itemCount = static_cast<std::int16_t>(menu->itemCount + 1);
    }
    expect(c, ")");
    menu->width = static_cast<std::int16_t>(menu->width + menuFrameColumns);
    if (menu->width > maxMenuWidth) reportLateError(c, "Menu width exceeds screen size");
    if (menu->itemCount + menuFrameRows > maxMenuHeight) reportLateError(c, "Menu item count exceeds screen size");

    menu->title = buildMenuLine(c, menu->title, menu->width, ML_TOP);
    menu->footer = buildMenuLine(c, menu->footer, menu->width, ML_BOTTOM);
    for (MenuItem* item = menu->items.head; item != nullptr; item = item->next) {
        item->text = buildMenuLine(c, item->text, menu->width, ML_ITEM);
    }

    auto rows = static_cast<std::uint16_t>(menu->itemCount + menuFrameRows);
    auto columns = static_cast<std::uint16_t>(menu->width);
    if (rows > d.maxMenuRows) d.maxMenuRows = rows;
    if (columns > d.maxMenuColumns) d.maxMenuColumns = columns;
    d.maxMenuCells = static_cast<std::uint16_t>(d.maxMenuRows * d.maxMenuColumns);
}

}  // namespace

char* buildMenuLine(ParseState& c, char* text, int width, int row) {
    char* line = allocateText(c.storage, static_cast<std::size_t>(width));
    const unsigned char* frame = menuFrame[row];
    for (int i = 0; i < width; ++i) {
        line[i] = static_cast<char>(i == 0 ? frame[FP_LEFT] : i == width - 1 ? frame[FP_RIGHT] : frame[FP_FILL]);
    }
    if (text != nullptr) {
        int length = textLength(text);
        int start = menuTextStart(width, length);
        line[start - 1] = ' ';
        std::memcpy(line + start, text, static_cast<std::size_t>(length));
        line[start + length] = ' ';
        releaseText(c.storage, text);
    }
    return line;
}

// menu ( { title ( [string] ), footer ( [string] ), width ( number ), item ( ... ) } )
void menuStatement(ParseState& c) {
    endRecovery(c);
    Definitions& d = c.definitions;
    MenuDef* menu = newRecord<MenuDef>(c.storage);
    appendToList(d.menus, menu);
    countImageBytes(d, 2 * MB_COUNT);
    if (d.pendingLabel != nullptr) {
        menu->label = d.pendingLabel;
        defineLabel(c, LK_MENU);
    } else {
        reportWarning(c, "Unlabeled Menu definition");
        noteSkippedLabelPrefix(c);
    }
    expect(c, "(");
    while (!lookFor(c, ")")) {
        if (acceptKeyword(c, "title")) {
            boxText(c, menu, menu->title, "Title already defined");
        } else if (acceptKeyword(c, "footer")) {
            boxText(c, menu, menu->footer, "Footer already defined");
        } else if (acceptKeyword(c, "item")) {
            itemEntry(c, menu);
        } else if (acceptKeyword(c, "width")) {
            expect(c, "(");
            std::int16_t columns = 0;
            bool given = readNumber(c, columns);
            if (!given) reportError(c, "Invalid Menu Width");
            expect(c, ")");
            // Computed without 16-bit wrap, so that a hugely negative width cannot
            // turn into a huge one; a width entry only ever widens the box.
            if (given) widenTo(menu, columns - menuFrameColumns);
        } else {
            reportError(c, "Invalid Menu definition");
            skipItem(c);
            break;
        }
        accept(c, ",");
    }
    finishMenu(c, menu);
}

}  // namespace menucomp
