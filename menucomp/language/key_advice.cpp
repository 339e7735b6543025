#include "menucomp/language/key_advice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "contract/key_table.h"

using contract::KeyName;
using contract::KeyNameTable;

namespace menucomp {

namespace {

enum Modifier { MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4 };

// Words that stand for a shift key in front of a key name, as other programs
// write them; a separator (- + _ or a blank) follows each.
struct ModifierWord {
    const char* word;  // lower case
    int modifier;      // the Modifier it stands for
};
const ModifierWord modifierWords[] = {
    {"alt", MOD_ALT}, {"a", MOD_ALT},       {"control", MOD_CTRL}, {"ctrl", MOD_CTRL}, {"ctl", MOD_CTRL},
    {"c", MOD_CTRL},  {"shift", MOD_SHIFT}, {"shft", MOD_SHIFT},   {"s", MOD_SHIFT},
};

// Other names of the keys, as key caps and other programs spell them,
// written without blanks, hyphens or underscores (those are dropped before
// the look-up), and the table's name for each.
struct KeySynonym {
    const char* other;  // lower case, no separators
    const char* name;   // the name in the key-name table, or "space"
};
const KeySynonym keySynonyms[] = {
    {"return", "enter"},     {"ret", "enter"},        {"cr", "enter"},          {"newline", "enter"},
    {"escape", "esc"},       {"insert", "ins"},       {"delete", "del"},        {"pageup", "pgup"},
    {"prior", "pgup"},       {"pagedown", "pgdn"},    {"pgdown", "pgdn"},       {"next", "pgdn"},
    {"bs", "backspace"},     {"bksp", "backspace"},   {"rubout", "backspace"},  {"uparrow", "up"},
    {"arrowup", "up"},       {"cursorup", "up"},      {"downarrow", "down"},    {"arrowdown", "down"},
    {"cursordown", "down"},  {"leftarrow", "left"},   {"arrowleft", "left"},    {"cursorleft", "left"},
    {"rightarrow", "right"}, {"arrowright", "right"}, {"cursorright", "right"}, {"printscreen", "prtsc"},
    {"prtscr", "prtsc"},     {"prtscn", "prtsc"},     {"print", "prtsc"},       {"spacebar", "space"},
    {"blank", "space"},      {"+", "plus"},           {"-", "minus"},
};

// The keys of the numeric pad that Shift turns into the digit or the point
// printed on them (as NumLock does), so that the BIOS has no code for them
// with Shift.
struct PadKey {
    const char* name;  // key-name table name
    char character;    // what the key types with Shift
};
const PadKey padKeys[] = {
    {"home", '7'}, {"up", '8'},   {"pgup", '9'}, {"left", '4'}, {"right", '6'},
    {"end", '1'},  {"down", '2'}, {"pgdn", '3'}, {"ins", '0'},  {"del", '.'},
};

// Names of keys that exist on the PC keyboard but that the table names only
// with some shift keys, or not at all; a combination of one of these that is
// not in the table is one the BIOS gives no code of its own.
const char* const otherKeys[] = {"space", "f11", "f12"};

// How the keys are labelled, for the notes.
struct KeyLabel {
    const char* name;   // table name
    const char* label;  // as on the key cap
};
const KeyLabel keyLabels[] = {
    {"pgup", "PgUp"}, {"pgdn", "PgDn"}, {"prtsc", "PrtSc"}, {"f11", "F11"}, {"f12", "F12"},
    {"f1", "F1"},     {"f2", "F2"},     {"f3", "F3"},       {"f4", "F4"},   {"f5", "F5"},
    {"f6", "F6"},     {"f7", "F7"},     {"f8", "F8"},       {"f9", "F9"},   {"f10", "F10"},
};

// What Shift with a digit types on the PC's US keyboard, 1 to 9, then 0.
const char shiftedDigits[] = "!@#$%^&*()";

// The key function names are compared in lower case.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return lower;
}

bool isSeparator(char ch) { return ch == '-' || ch == '+' || ch == '_' || ch == ' '; }

bool inTable(const std::string& name) {
    return std::any_of(std::begin(KeyNameTable), std::end(KeyNameTable),
                       [&](const KeyName& key) { return name == key.name; });
}

// A key name of the table without its a-, c- or s- prefix, or one of
// otherKeys, or a single printable character: a key the PC keyboard has.
bool isKey(const std::string& base) {
    if (base.size() == 1) return base[0] > ' ' && base[0] < 0x7F;
    for (const char* other : otherKeys)
        if (base == other) return true;
    for (const KeyName& key : KeyNameTable) {
        std::string name = key.name;
        if (name.size() > 2 && name[1] == '-' && std::strchr("acs", name[0]) != nullptr) name = name.substr(2);
        if (name == base) return true;
    }
    return false;
}

std::string keyLabel(const std::string& base) {
    for (const KeyLabel& key : keyLabels)
        if (base == key.name) return key.label;
    std::string label = base;
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

std::string combinationLabel(int modifiers, const std::string& base) {
    std::string label;
    if (modifiers & MOD_CTRL) label += "Ctrl+";
    if (modifiers & MOD_ALT) label += "Alt+";
    if (modifiers & MOD_SHIFT) label += "Shift+";
    return label + keyLabel(base);
}

// The distance between two names in single edits: a character added,
// dropped, changed, or two neighbours swapped.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The table name nearest to `name` within a slip or two (one for short
// names, where two edits reach too many others); the first in table order
// among equals. Empty when none is that near.
std::string nearestName(const std::string& name) {
    constexpr std::size_t longestCompared = 24;  // a longer text is no slip of a key name
    if (name.empty() || name.size() > longestCompared) return std::string();
    std::string best;
    std::size_t bestDistance = name.size() <= 4 ? 1 : 2;
    for (const KeyName& key : KeyNameTable) {
        std::size_t distance = editDistance(name, key.name);
        if (distance < bestDistance || (distance == bestDistance && best.empty())) {
            best = key.name;
            bestDistance = distance;
        }
    }
    return best;
}

// The table's prefix of one shift key ("a-", "c-", "s-"); empty for none or several.
std::string prefixOf(int modifiers) {
    switch (modifiers) {
    case MOD_ALT:
        return "a-";
    case MOD_CTRL:
        return "c-";
    case MOD_SHIFT:
        return "s-";
    default:
        return std::string();
    }
}

// The table's name of a key with shift keys, when the table has one.
std::string tableName(int modifiers, const std::string& base) {
    std::string prefix = prefixOf(modifiers);
    if (modifiers != 0 && prefix.empty()) return std::string();
    for (const std::string& spelling : {base, std::string(base == "minus" ? "-" : base == "=" ? "=" : "")}) {
        if (!spelling.empty() && inTable(prefix + spelling)) return prefix + spelling;
    }
    return std::string();
}

// Advice for a key that the writer named plainly: the shift keys and the
// key (in the table's spelling where it has one).
KeyNameAdvice adviseCombination(int modifiers, const std::string& base) {
    KeyNameAdvice advice;
    std::string name = tableName(modifiers, base);
    if (!name.empty()) {
        advice.suggestion = "[" + name + "]";
        return advice;
    }
    if (base == "space" && modifiers == 0) {
        advice.suggestion = "' '";
        return advice;
    }
    const bool letter = base.size() == 1 && base[0] >= 'a' && base[0] <= 'z';
    const bool digit = base.size() == 1 && base[0] >= '0' && base[0] <= '9';
    if (modifiers == 0 && base.size() == 1) {
        // A character is typed by writing it; those that end or open
        // something in keystroke text are written in quotes.
        if (base == ")" || base == "[" || base == "\"") {
            advice.suggestion = "'" + base + "'";
        } else if (base == "'") {
            advice.suggestion = "\"'\"";
        } else {
            advice.suggestion = base;
        }
        return advice;
    }
    if (modifiers == MOD_SHIFT && letter) {
        advice.suggestion = std::string(1, static_cast<char>(base[0] - 'a' + 'A'));
        return advice;
    }
    if (modifiers == MOD_SHIFT && digit) {
        advice.suggestion = std::string(1, shiftedDigits[(base[0] - '0' + 9) % 10]);
        return advice;
    }
    const std::string label = combinationLabel(modifiers, base);
    if (base == "f11" || base == "f12") {
        advice.reason = "the IBM PC keyboard has ten function keys, F1 to F10; " + keyLabel(base) +
                        " came with later keyboards and has no code here";
        return advice;
    }
    if (modifiers == MOD_SHIFT) {
        for (const PadKey& pad : padKeys) {
            if (base == pad.name) {
                advice.reason = "the IBM PC keyboard cannot send " + label + ": " + keyLabel(base) +
                                " is a key of the numeric pad, and with Shift the BIOS gives it the character '" +
                                pad.character + "' (as NumLock does), not a code of its own";
                return advice;
            }
        }
        if (inTable(base)) {
            advice.reason = "the IBM PC keyboard cannot send " + label +
                            " as a key of its own: the BIOS gives it the code of " + keyLabel(base);
            advice.suggestion = "[" + base + "]";
            return advice;
        }
    }
    if ((modifiers & (modifiers - 1)) != 0) {
        advice.reason = "the IBM PC keyboard cannot send " + label +
                        ": the BIOS gives no key two of Alt, Ctrl and Shift at once a code of its own";
        return advice;
    }
    advice.reason = "the IBM PC keyboard cannot send " + label + ": the BIOS has no code for it";
    return advice;
}

}  // namespace

KeyNameAdvice adviseKeyName(std::string_view written) {
    std::string text = lowerCase(written);
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return KeyNameAdvice{};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const std::string trimmed = text;

    // The shift keys in front: "alt-", "Ctrl+", "shift ", "c-", "^" ...
    int modifiers = 0;
    for (bool found = true; found;) {
        found = false;
        if (text.size() > 1 && text[0] == '^') {
            modifiers |= MOD_CTRL;
            text.erase(0, 1);
            found = true;
            continue;
        }
        for (const ModifierWord& word : modifierWords) {
            std::size_t length = std::strlen(word.word);
            if (text.size() > length + 1 && text.compare(0, length, word.word) == 0 && isSeparator(text[length])) {
                modifiers |= word.modifier;
                text.erase(0, length + 1);
                found = true;
                break;
            }
        }
    }
    // The key: separators inside its name dropped ("page down"), its other names mapped.
    std::string base;
    for (char ch : text)
        if (!isSeparator(ch)) base += ch;
    if (base.empty()) base = text.substr(0, 1);
    for (const KeySynonym& synonym : keySynonyms) {
        if (base == synonym.other) {
            base = synonym.name;
            break;
        }
    }
    if (isKey(base)) return adviseCombination(modifiers, base);
    // No key of that name: a slip in a table name, perhaps.
    KeyNameAdvice advice;
    std::string nearest = nearestName(trimmed);
    if (nearest.empty()) {
        std::string prefix = prefixOf(modifiers);
        if (modifiers == 0 || !prefix.empty()) nearest = nearestName(prefix + base);
    }
    if (!nearest.empty()) advice.suggestion = "[" + nearest + "]";
    return advice;
}

}  // namespace menucomp
