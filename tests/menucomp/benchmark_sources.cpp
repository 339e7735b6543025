#include "tests/menucomp/benchmark_sources.h"

#include <fstream>
#include <ostream>

namespace {

// A cursor, three buttons, a menu of four items, settings, a comment statement
// and remarks. Every label is referred to, the menu of the next round before
// it is defined.
void writeMixedRound(std::ostream& out, long round) {
    long next = round + 1;
    out << "; ---- round " << round << ": editing keys and a menu ----\n"
        << "Cur" << round << ": cursor (left ([left]) right ([right]) up ([c-home] 'k') down ([down]))\n"
        << "Keys" << round << ":  button (keys ([f1] 'x') button (Open" << round << "))\n"
        << "Open" << round << ":  button (menu (Menu" << round << "))   ; pops up this round's menu\n"
        << "Move" << round << ":  button (cursor (Cur" << round << "))\n"
        << "Menu" << round << ": menu (\n"
        << "    title (\"Editing " << round << "\")\n"
        << "    item (\"Save file\",    keys ([f2] 'y'))\n"
        << "    item (\"Next menu...\", menu (Menu" << next << "))\n"
        << "    item (\"Function key\", button (Keys" << round << "))\n"
        << "    item (\"Move with mouse\", button (Move" << round << "))\n"
        << ")\n"
        << "sensitivity (" << round % 50 << ", 10)\n"
        << "hysteresis (2 3)\n"
        << "reversevideo (yes)\n"
        << "comment ('Round " << round << " menus loaded')\n";
}

void writeMixedEnd(std::ostream& out, long rounds) {
    out << "Menu" << rounds << ": menu (item (\"Back to the start\", menu (Menu0)))\n"
        << "mouse (left (Keys0) right (Open0) cursor (Cur0))\n";
}

// A menu of ten short items with a title and a footer, each item typing a key
// or opening the next menu.
void writeMenusRound(std::ostream& out, long round) {
    out << "M" << round << ": menu (title ('Files " << round << "') footer ('F1 help')\n";
    for (int item = 0; item < 9; ++item) out << "  item ('Choice " << item << "' keys ('" << item << "'))\n";
    out << "  item ('More...' menu (M" << round + 1 << ")))\n";
}

void writeMenusEnd(std::ostream& out, long rounds) {
    out << "M" << rounds << ": menu (item ('Back' menu (M0)))\n"
        << "B: button (menu (M0))\n"
        << "mouse (left (B))\n";
}

// Labelled buttons, each switching to the next: a label and a reference a line.
void writeButtonsRound(std::ostream& out, long round) {
    out << "B" << round << ": button (button (B" << round + 1 << "))\n";
}

void writeButtonsEnd(std::ostream& out, long rounds) {
    out << "B" << rounds << ": button (button (B0))\n"
        << "mouse (left (B0))\n";
}

// Buttons that type long keystroke lists (the most a list holds), chained.
void writeKeystrokesRound(std::ostream& out, long round) {
    out << "K" << round << ": button (keys ([f1] 'abcdefghijkl' [enter] [esc]) button (K" << round + 1 << "))\n";
}

void writeKeystrokesEnd(std::ostream& out, long rounds) {
    out << "K" << rounds << ": button (keys ([enter]) button (K0))\n"
        << "mouse (left (K0))\n";
}

// Cursors with a keystroke list in each direction, each switched to by a button.
void writeCursorsRound(std::ostream& out, long round) {
    out << "C" << round << ": cursor (left ([left]) right ([right]) up ([up]) down ([down]))\n"
        << "P" << round << ": button (cursor (C" << round << ") button (P" << round + 1 << "))\n";
}

void writeCursorsEnd(std::ostream& out, long rounds) {
    out << "P" << rounds << ": button (button (P0))\n"
        << "mouse (left (P0))\n";
}

// Comment statements: text the loader prints, all of it kept for the image.
void writeCommentsRound(std::ostream& out, long round) {
    out << "comment ('Menus for the editor, line " << round << ": press the right button for the menu')\n";
}

void writeMenuAndMouse(std::ostream& out, long) {
    out << "M: menu (item ('Go' keys ('g')))\n"
        << "B: button (menu (M))\n"
        << "mouse (left (B))\n";
}

// Settings and remarks, which build nothing.
void writeSettingsRound(std::ostream& out, long round) {
    out << "sensitivity (" << round % 50 << ", 10)  ; how far the mouse moves per key\n"
        << "reversevideo (yes) fixedmenu (no)\n";
}

}  // namespace

const std::vector<SourceMix>& sourceMixes() {
    static const std::vector<SourceMix> mixes = {
        {"mixed", "settings, cursors, buttons, menus, comment statements and remarks", writeMixedRound, writeMixedEnd},
        {"menus", "menus of ten items with titles and footers", writeMenusRound, writeMenusEnd},
        {"buttons", "labelled buttons referring to each other", writeButtonsRound, writeButtonsEnd},
        {"keystrokes", "buttons with keystroke lists of 15 keys", writeKeystrokesRound, writeKeystrokesEnd},
        {"cursors", "cursors with a button each", writeCursorsRound, writeCursorsEnd},
        {"comments", "comment statements", writeCommentsRound, writeMenuAndMouse},
        {"settings", "settings and remarks", writeSettingsRound, writeMenuAndMouse},
    };
    return mixes;
}

std::string writeMixSource(const std::filesystem::path& path, const SourceMix& mix, long long bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "; generated for menucomp's benchmark: " << mix.contents << "\n";
    long rounds = 0;
    while (out.tellp() < static_cast<std::streamoff>(bytes)) mix.writeRound(out, rounds++);
    mix.writeEnd(out, rounds);
    return std::to_string(rounds) + " rounds";
}
