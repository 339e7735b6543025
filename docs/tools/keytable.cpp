// Prints the key names that keystroke text accepts between [ and ], with
// their key codes, as the Markdown table of docs/language.md. It reads the
// table the compiler reads, so the document can never name a key the compiler
// refuses or show a code it does not send.
#include <cstdio>
#include <string>
#include <string_view>

#include "contract/key_table.h"

using contract::KeyName;
using contract::KeyNameTable;

namespace {

struct KeyWord {
    std::string_view name;  // what follows the a-, c- or s- prefix, or the whole name
    std::string_view key;   // how the key is labelled on the keyboard
};

// Keyboard labels of the names that are not a single letter, digit or sign.
constexpr KeyWord keyWords[] = {
    {"tab", "Tab"},
    {"home", "Home"},
    {"up", "Up arrow"},
    {"pgup", "PgUp"},
    {"left", "Left arrow"},
    {"right", "Right arrow"},
    {"end", "End"},
    {"down", "Down arrow"},
    {"pgdn", "PgDn"},
    {"ins", "Ins"},
    {"del", "Del"},
    {"prtsc", "PrtSc"},
    {"esc", "Esc"},
    {"enter", "Enter"},
    {"backspace", "Backspace"},
    {"backtab", "Shift+Tab"},
    {"plus", "+ on the numeric keypad"},
    {"minus", "- on the numeric keypad"},
};

std::string keyLabel(std::string_view name) {
    for (const KeyWord& word : keyWords) {
        if (word.name == name) return std::string(word.key);
    }
    if (name.size() >= 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
        return "F" + std::string(name.substr(1));
    }
    std::string label(name);
    for (char& ch : label) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return label;
}

// "c-f10" is Ctrl+F10, "a--" Alt with the minus key.
std::string describe(std::string_view name) {
    if (name.size() > 2 && name[1] == '-') {
        std::string_view modifier = name[0] == 'a' ? "Alt+" : name[0] == 'c' ? "Ctrl+" : name[0] == 's' ? "Shift+" : "";
        if (!modifier.empty()) return std::string(modifier) + keyLabel(name.substr(2));
    }
    return keyLabel(name);
}

}  // namespace

int main() {
    std::printf("| name | key | code | scan code | character |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const KeyName& key : KeyNameTable) {
        unsigned scan = key.code >> 8;
        unsigned character = key.code & 0xFF;
        std::printf("| `[%s]` | %s | %04Xh | %02Xh | %02Xh |\n", key.name, describe(key.name).c_str(), key.code, scan,
                    character);
    }
    return 0;
}
