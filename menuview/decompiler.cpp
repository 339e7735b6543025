#include "menuview/decompiler.h"

#include <algorithm>

#include "menuview/statement_order.h"

namespace menuview {

using enum contract::HeaderWord;
using enum contract::MenuLineRow;
using contract::CB_COUNT;
using contract::maxMenuHeight;
using contract::maxMenuItems;
using contract::maxMenuWidth;
using contract::menuFrameColumns;
using contract::MenuLineRow;

namespace {

constexpr std::size_t maxOneLineEntries = 100;      // a statement longer than this puts each entry on a line of its own
constexpr int maxTextLength = 80;                   // menucomp reads strings of at most 80 characters
const char* const defaultExitText = "Exit Pop-up";  // the exit item's text until an exitmenu statement
const char* const entryIndent = "    ";

struct Writer {
    const MenuImage& image;                         // what is decompiled
    const DefinitionNames& names;                   // the labels to write
    DecompiledSource result;                        // the source so far and its notes
    std::string currentExitText = defaultExitText;  // what menucomp's exit item carries at this point
    bool expertMode = false;                        // expertmode as the source has set it so far
};

void note(Writer& w, const std::string& text) { w.result.notes.push_back(text); }

std::string quoted(Writer& w, std::string_view text, const std::string& what) {
    std::string_view kept = text;
    if (kept.size() > maxTextLength) {
        note(w, what + " is longer than 80 characters; it is cut");
        kept = kept.substr(0, maxTextLength);
    }
    bool lossy = false;
    std::string out = quotedString(kept, lossy);
    if (lossy) note(w, what + " holds bytes a source line cannot (NUL, line feed, Control-Z); they become blanks");
    return out;
}

const char* yesNo(std::uint16_t flag) { return flag != 0 ? "yes" : "no"; }

// "head (entry entry ...)": on one line, or with one entry a line when long.
std::string statement(const std::string& head, const std::vector<std::string>& entries, const char* indent) {
    std::size_t length = head.size();
    for (const std::string& entry : entries) length += entry.size() + 1;
    std::string out = head + " (";
    if (length <= maxOneLineEntries) {
        for (std::size_t i = 0; i < entries.size(); ++i) out += (i == 0 ? "" : ", ") + entries[i];
        return out + ")";
    }
    for (const std::string& entry : entries) out += "\n" + std::string(indent) + entryIndent + entry;
    return out + "\n" + indent + ")";
}

std::string keysEntry(const char* keyword, const MenuImage& image, int keys) {
    return std::string(keyword) + " (" + keystrokeText(image.keystrokes[static_cast<std::size_t>(keys)].codes) + ")";
}

// The label entries of an action block: menu, button, cursor.
void addReferences(Writer& w, const Actions& actions, std::vector<std::string>& entries) {
    if (actions.menu != noReference)
        entries.push_back("menu (" + w.names.menus[static_cast<std::size_t>(actions.menu)] + ")");
    if (actions.button != noReference) {
        entries.push_back("button (" + w.names.buttons[static_cast<std::size_t>(actions.button)] + ")");
    }
    if (actions.cursor != noReference) {
        entries.push_back("cursor (" + w.names.cursors[static_cast<std::size_t>(actions.cursor)] + ")");
    }
}

void writeSettings(Writer& w) {
    const std::uint16_t* h = w.image.header;
    auto number = [](std::uint16_t word) { return std::to_string(static_cast<std::int16_t>(word)); };
    std::string& out = w.result.text;
    out += "; ---- settings\n";
    out += "sensitivity (" + number(h[SW_SENSITIVITY_1]) + ", " + number(h[SW_SENSITIVITY_2]) + ")\n";
    out += "hysteresis (" + number(h[SW_HYSTERESIS_1]) + ", " + number(h[SW_HYSTERESIS_2]) + ")\n";
    out += std::string("reversevideo (") + yesNo(h[SW_REVERSE_VIDEO]) + ")\n";
    out += std::string("fixedmenu (") + yesNo(h[SW_FIXED_MENU]) + ")\n";
    if (h[SW_FIXED_MENU] != 0) {
        int column = std::clamp<int>(static_cast<std::int16_t>(h[SW_MENU_CENTER_COLUMN]), 0, maxMenuWidth);
        int row = std::clamp<int>(static_cast<std::int16_t>(h[SW_MENU_CENTER_ROW]), 0, maxMenuHeight);
        out += "menucenter (" + std::to_string(column) + ", " + std::to_string(row) + ")\n";
    }
    out += std::string("enablebeep (") + yesNo(h[SW_ENABLE_BEEP]) + ")\n";
    out += std::string("enablekbdint (") + yesNo(h[SW_ENABLE_KBD_INT]) + ")\n";
    bool bothModes = h[SW_NOVICE_MODE] != 0 && h[SW_EXPERT_MODE] != 0;
    out += std::string("novicemode (") + (bothModes ? "no" : yesNo(h[SW_NOVICE_MODE])) + ")\n";
    if (bothModes) note(w, "novicemode is written as no, since menucomp refuses both modes at once");
    w.expertMode = h[SW_EXPERT_MODE] != 0;
    out += std::string("expertmode (") + yesNo(h[SW_EXPERT_MODE]) + ")\n";
}

void writeComments(Writer& w) {
    const std::vector<std::string>& lines = w.image.commentLines;
    // One empty line is what menucomp writes for a source without comments.
    if (lines.empty() || (lines.size() == 1 && lines[0].empty())) return;
    w.result.text += "\n; ---- printed when the menus are loaded\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        w.result.text += "comment (" + quoted(w, lines[i], "comment line " + std::to_string(i + 1)) + ")\n";
    }
}

void writeCursor(Writer& w, const PlannedStatement& planned) {
    static const char* const directionNames[CB_COUNT] = {"up", "down", "left", "right"};
    std::vector<std::string> entries;
    for (const KeysEntry& entry : planned.keysTexts)
        entries.push_back(keysEntry(directionNames[entry.slot], w.image, entry.keys));
    w.result.text +=
        statement(w.names.cursors[static_cast<std::size_t>(planned.index)] + ": cursor", entries, "") + "\n";
}

void writeButton(Writer& w, const PlannedStatement& planned) {
    const ButtonBlock& button = w.image.buttons[static_cast<std::size_t>(planned.index)];
    std::vector<std::string> entries;
    for (const KeysEntry& entry : planned.keysTexts) entries.push_back(keysEntry("keys", w.image, entry.keys));
    addReferences(w, button.actions, entries);
    w.result.text +=
        statement(w.names.buttons[static_cast<std::size_t>(planned.index)] + ": button", entries, "") + "\n";
}

void setExpertMode(Writer& w, bool on) {
    if (w.expertMode == on) return;
    w.result.text += std::string("expertmode (") + (on ? "yes" : "no") + ")\n";
    w.expertMode = on;
}

bool noActions(const Actions& actions) {
    return actions.keys == noReference && actions.menu == noReference && actions.button == noReference &&
           actions.cursor == noReference;
}

void writeMenu(Writer& w, const PlannedStatement& planned) {
    const MenuBlock& menu = w.image.menus[static_cast<std::size_t>(planned.index)];
    const std::string& name = w.names.menus[static_cast<std::size_t>(planned.index)];
    const std::size_t items = menu.items.size();
    const std::string what = "menu " + name;
    if (menu.width > maxMenuWidth || static_cast<int>(items) > maxMenuItems) {
        note(w, what + " is larger than the 80 by 25 screen; menucomp refuses it");
    }
    if (menu.width < menuFrameColumns) note(w, what + " is narrower than any box menucomp draws");

    std::vector<LineText> texts;
    for (std::size_t line = 0; line < menu.lines.size(); ++line) {
        MenuLineRow row = line == 0 ? ML_TOP : line + 1 == menu.lines.size() ? ML_BOTTOM : ML_ITEM;
        texts.push_back(readMenuLine(menu.lines[line], row));
        if (!texts.back().drawn) {
            note(w, "line " + std::to_string(line + 1) + " of " + what +
                        " is not drawn as menucomp draws it; its text is kept");
        }
    }

    // The last item is menucomp's exit item when it does nothing and the header
    // leaves expert mode off; a menu needs an item of its own besides it.
    bool exitItem =
        w.image.header[SW_EXPERT_MODE] == 0 && items >= 2 && noActions(menu.items.back()) && texts[items].drawn;
    std::size_t ownItems = exitItem ? items - 1 : items;
    setExpertMode(w, !exitItem);
    if (exitItem && texts[items].text != w.currentExitText) {
        w.currentExitText = texts[items].text;
        w.result.text += "exitmenu (" + quoted(w, w.currentExitText, "the exit text of " + what) + ")\n";
    }

    std::size_t longest = 0;
    for (const LineText& text : texts) longest = std::max(longest, text.text.size());
    std::vector<std::string> entries;
    if (texts.front().present)
        entries.push_back("title (" + quoted(w, texts.front().text, "the title of " + what) + ")");
    if (texts.back().present)
        entries.push_back("footer (" + quoted(w, texts.back().text, "the footer of " + what) + ")");
    if (static_cast<int>(longest) + menuFrameColumns < menu.width)
        entries.push_back("width (" + std::to_string(menu.width) + ")");

    std::string out = name + ": menu (\n";
    for (const std::string& entry : entries) out += std::string(entryIndent) + entry + "\n";
    for (std::size_t item = 0; item < ownItems; ++item) {
        std::string head = "item";
        std::vector<std::string> itemEntries;
        const LineText& text = texts[item + 1];
        if (text.present) {
            itemEntries.push_back(quoted(w, text.text, "item " + std::to_string(item + 1) + " of " + what));
        }
        for (const KeysEntry& entry : planned.keysTexts) {
            if (entry.slot == static_cast<int>(item)) itemEntries.push_back(keysEntry("keys", w.image, entry.keys));
        }
        addReferences(w, menu.items[item], itemEntries);
        out += std::string(entryIndent) + statement(head, itemEntries, entryIndent) + "\n";
    }
    out += ")\n";
    w.result.text += out;
    if (w.image.header[SW_EXPERT_MODE] == 0) setExpertMode(w, false);
}

void writeMouse(Writer& w) {
    const MouseEntries& mouse = w.image.mouse;
    std::vector<std::string> entries;
    auto button = [&](const char* which, int index) {
        if (index != noReference)
            entries.push_back(std::string(which) + " (" + w.names.buttons[static_cast<std::size_t>(index)] + ")");
    };
    button("left", mouse.left);
    button("middle", mouse.middle);
    button("right", mouse.right);
    if (mouse.cursor != noReference)
        entries.push_back("cursor (" + w.names.cursors[static_cast<std::size_t>(mouse.cursor)] + ")");
    if (entries.empty()) return;
    w.result.text += "\n; ---- what the mouse does\n" + statement("mouse", entries, "") + "\n";
}

}  // namespace

DecompiledSource decompileImage(const MenuImage& image, const DefinitionNames& names) {
    Writer w{image, names, {}};
    w.result.notes = image.notes;
    writeSettings(w);
    writeComments(w);

    StatementPlan plan = planStatements(image);
    for (const std::string& text : plan.notes) note(w, text);
    if (!plan.statements.empty()) w.result.text += "\n; ---- definitions\n";
    DefinitionKind previous = DK_COUNT;
    for (const PlannedStatement& planned : plan.statements) {
        if (planned.kind == DK_MENU || previous == DK_MENU) w.result.text += "\n";
        previous = planned.kind;
        switch (planned.kind) {
        case DK_CURSOR:
            writeCursor(w, planned);
            break;
        case DK_BUTTON:
            writeButton(w, planned);
            break;
        case DK_MENU:
            writeMenu(w, planned);
            break;
        case DK_COUNT:
            break;
        }
    }
    writeMouse(w);
    return w.result;
}

}  // namespace menuview
