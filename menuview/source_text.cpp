/*
 * Turns key codes, strings, box lines and definitions of a menu image back into pieces of source
 * text. keystrokeText splits codes into typed characters and keys, and has quotedString quote each
 * run of characters. readMenuLine reverses the drawing of a line by trying text lengths against
 * the frame until one fits. nameDefinitions takes labels first and makes up the names that are
 * left. No state is kept between calls.
 */
#include "menuview/source_text.h"

#include <cstdio>
#include <map>
#include <set>

#include "contract/key_table.h"
#include "menucomp/language/keystrokes.h"

using contract::KeyName;
using contract::KeyNameTable;
using menucomp::keyCodeOfChar;
using menucomp::LabelKind;
using enum menucomp::LabelKind;

namespace menuview {

using enum contract::FramePart;
using contract::menuFrame;
using contract::menuFrameColumns;
using contract::MenuLineRow;
using contract::menuTextStart;

namespace {

constexpr int firstPrintable = 0x20;  // blank: characters from here to 0x7E type themselves
constexpr int lastPrintable = 0x7E;
constexpr int firstHighCharacter = 0x80;  // typed only inside quotes, with no scan code

// The first table entry with the code wins; null makes keystrokeText fall back to the hexadecimal
// form.
const char* keyNameOf(std::uint16_t code) {
    for (const KeyName& key : KeyNameTable) {
        if (key.code == code) return key.name;
    }
    return nullptr;
}

// A code that a character inside quotes gives: the character with its key's scan code.
bool typesItself(std::uint16_t code) {
    unsigned character = code & 0xFF;
    // The whole code must match, scan code included: the same character from another key has to be
    // written as a key, or reading it back would give a different code.
    if (code != keyCodeOfChar(static_cast<unsigned char>(character))) return false;
    return (character >= firstPrintable && character <= lastPrintable) || character >= firstHighCharacter;
}

// Double quotes are chosen only when they avoid all doubling: it's becomes "it's", but a text
// holding both kinds stays in single quotes with its ' doubled.
char quoteFor(std::string_view text) {
    return text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"' : '\'';
}

// Folds ASCII letters only, so that names differing just in case count as the same.
std::string folded(std::string name) {
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return name;
}

}  // namespace

std::string quotedString(std::string_view text, bool& lossy) {
    char quote = quoteFor(text);
    std::string out(1, quote);
    for (char ch : text) {
        // `lossy` is only ever set, never cleared, so one flag can gather the result of several
        // calls.
        if (ch == 0 || ch == '\n' || ch == 0x1A) {
            lossy = true;
            ch = ' ';
        }
        if (ch == quote) out += quote;
        out += ch;
    }
    out += quote;
    return out;
}

std::string keystrokeText(const std::vector<std::uint16_t>& codes) {
    std::string out;
    std::string run;  // characters of the quoted run being gathered
    auto endRun = [&] {
        if (run.empty()) return;
        bool lossy = false;  // keystroke characters never include the bytes a line cannot hold
        if (!out.empty()) out += ' ';
        out += quotedString(run, lossy);
        run.clear();
    };
    for (std::uint16_t code : codes) {
        if (typesItself(code)) {
            run += static_cast<char>(code & 0xFF);
            continue;
        }
        // The gathered characters must go out before the key, or the order of the codes would
        // change.
        endRun();
        if (!out.empty()) out += ' ';
        if (const char* name = keyNameOf(code)) {
            out += '[' + std::string(name) + ']';
        } else {
            char text[12];
            std::snprintf(text, sizeof text, "[&h%04X]", code);
            out += text;
        }
    }
    endRun();
    return out;
}

LineText readMenuLine(std::string_view line, MenuLineRow row) {
    const int width = static_cast<int>(line.size());
    const unsigned char* frame = menuFrame[row];
    auto at = [&](int i) { return static_cast<unsigned char>(line[static_cast<std::size_t>(i)]); };
    auto frameChar = [&](int i) { return i == 0 ? frame[FP_LEFT] : i == width - 1 ? frame[FP_RIGHT] : frame[FP_FILL]; };
    // framed[i]: characters 0 to i-1 are the plain frame line's.
    std::vector<int> framed(static_cast<std::size_t>(width) + 1, 0);
    for (int i = 0; i < width; ++i)
        framed[static_cast<std::size_t>(i) + 1] = framed[static_cast<std::size_t>(i)] + (at(i) == frameChar(i));
    // Equal counts mean no mismatch. If only the third of 5 characters differs, framed is 0 1 2 2
    // 3 4: 3 to 5 gives 4 - 2 = 2, plain; 0 to 3 gives 2, not 3. An empty range is plain.
    auto plainBetween = [&](int from, int to) {  // characters from..to-1 are the frame's
        return from >= to || framed[static_cast<std::size_t>(to)] - framed[static_cast<std::size_t>(from)] == to - from;
    };
    // Must come before the search: where the fill is a blank, a plain line would also match there
    // as an empty text.
    if (width >= 2 && plainBetween(0, width)) return {true, false, ""};
    // Going up from 0 makes the first match the shortest text.
    for (int length = 0; length <= width - menuFrameColumns; ++length) {
        int start = menuTextStart(width, length);
        if (at(start - 1) == ' ' && at(start + length) == ' ' && plainBetween(0, start - 1) &&
            plainBetween(start + length + 1, width)) {
            return {true, true,
                    std::string(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)))};
        }
    }
    // Not a line of ours: what stands between the frame, fill and blanks trimmed.
    LineText closest;
    // Nothing lies between the frame columns, and the subtraction below would wrap for widths
    // under 2.
    if (width <= 2) return closest;
    std::string_view inner = line.substr(1, static_cast<std::size_t>(width) - 2);
    auto isFill = [&](char ch) { return ch == ' ' || static_cast<unsigned char>(ch) == frame[FP_FILL]; };
    while (!inner.empty() && isFill(inner.front())) inner.remove_prefix(1);
    while (!inner.empty() && isFill(inner.back())) inner.remove_suffix(1);
    closest.present = !inner.empty();
    closest.text = std::string(inner);
    return closest;
}

DefinitionNames nameDefinitions(const MenuImage& image, const std::vector<PlacedLabel>& labels) {
    std::map<std::pair<int, std::uint16_t>, std::string> labelAt;  // (kind, offset) to name
    std::set<std::string> taken;                                   // folded names in use
    for (const PlacedLabel& label : labels) {
        labelAt[{label.kind, label.imageOffset}] = label.name;
        taken.insert(folded(label.name));
    }
    auto name = [&](LabelKind kind, std::uint16_t offset, const char* word, std::size_t number) {
        if (auto found = labelAt.find({kind, offset}); found != labelAt.end()) return found->second;
        std::string made = word + std::to_string(number);
        // If a label menu1 is taken, an unlabelled first menu becomes Menu1_1.
        for (int suffix = 1; taken.count(folded(made)) != 0; ++suffix) {
            made = word + std::to_string(number) + "_" + std::to_string(suffix);
        }
        // Reserved too, so that later made-up names cannot repeat it.
        taken.insert(folded(made));
        return made;
    };
    DefinitionNames names;
    for (std::size_t i = 0; i < image.cursors.size(); ++i)
        names.cursors.push_back(name(LK_CURSOR, image.cursors[i].offset, "Cursor", i + 1));
    for (std::size_t i = 0; i < image.buttons.size(); ++i)
        names.buttons.push_back(name(LK_BUTTON, image.buttons[i].offset, "Button", i + 1));
    for (std::size_t i = 0; i < image.menus.size(); ++i)
        names.menus.push_back(name(LK_MENU, image.menus[i].offset, "Menu", i + 1));
    return names;
}

}  // namespace menuview
