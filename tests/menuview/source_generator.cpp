#include "tests/menuview/source_generator.h"

#include <random>
#include <vector>

#include "contract/key_table.h"

using contract::keyNameCount;
using contract::KeyNameTable;

namespace {

struct Generator {
    std::mt19937 random;
    std::vector<std::string> cursorLabels;  // labels of the cursor definitions to come
    std::vector<std::string> buttonLabels;
    std::vector<std::string> menuLabels;
};

int pick(Generator& g, int low, int high) { return std::uniform_int_distribution<int>(low, high)(g.random); }
bool chance(Generator& g, int percent) { return pick(g, 1, 100) <= percent; }

// A character for a quoted text: mostly printable, sometimes a quote, "$",
// ";" or a byte of the upper half (never NUL, line feed, CR or Control-Z).
char textChar(Generator& g) {
    switch (pick(g, 0, 9)) {
    case 0:
        return "'\"$;()[]"[pick(g, 0, 7)];
    case 1:
        return static_cast<char>(pick(g, 0x80, 0xFF));
    default:
        return static_cast<char>(pick(g, 0x20, 0x7E));
    }
}

std::string quoted(Generator& g, int maxLength) {
    char quote = chance(g, 50) ? '\'' : '"';
    std::string text(1, quote);
    for (int i = pick(g, 0, maxLength); i > 0; --i) {
        char ch = textChar(g);
        if (ch == quote) text += quote;
        text += ch;
    }
    return text + quote;
}

// A keystroke text of at most 15 keystrokes, parts of every form.
std::string keysText(Generator& g) {
    std::string text = "(";
    int left = pick(g, 0, 15);
    while (left > 0) {
        // Two quoted runs must not touch: the quotes between would read as one doubled quote.
        bool afterQuote = text.back() == '\'' || text.back() == '"';
        if (text.back() != '(' && (afterQuote || chance(g, 50))) text += " ";
        switch (pick(g, 0, 5)) {
        case 0: {  // a plain character outside quotes
            char ch = static_cast<char>(pick(g, 0x21, 0x7E));
            if (ch == ')' || ch == '[' || ch == '\'' || ch == '"' || ch == ';') ch = 'x';
            text += ch;
            --left;
            break;
        }
        case 1: {  // quoted keystrokes
            int length = pick(g, 1, std::min(left, 5));
            char quote = chance(g, 50) ? '\'' : '"';
            text += quote;
            for (int i = 0; i < length; ++i) {
                char ch = textChar(g);
                if (ch == quote) text += quote;
                text += ch;
            }
            text += quote;
            left -= length;
            break;
        }
        case 2:
        case 3:
            text += "[" + std::string(KeyNameTable[pick(g, 0, keyNameCount - 1)].name) + "]";
            --left;
            break;
        case 4: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%X", pick(g, 0, 0xFFFF));
            text += std::string("[") + (chance(g, 50) ? "&h" : "&H") + hex + "]";
            --left;
            break;
        }
        default:
            text += "[&d" + std::to_string(pick(g, 0, 65535)) + "]";
            --left;
            break;
        }
    }
    return text + ")";
}

std::string reference(Generator& g, const std::vector<std::string>& labels) {
    return "(" + labels[static_cast<std::size_t>(pick(g, 0, static_cast<int>(labels.size()) - 1))] + ")";
}

// The entries of a button or an item: keys (sometimes twice), and references.
std::string actionEntries(Generator& g) {
    std::string entries;
    auto separator = [&] { return chance(g, 50) ? "," : ""; };  // commas are allowed after entries, never needed
    int keysTimes = pick(g, 0, 10) < 4 ? 0 : pick(g, 0, 10) < 8 ? 1 : pick(g, 2, 3);
    // One entry a line: a source line holds at most 254 characters.
    for (int i = 0; i < keysTimes; ++i) entries += "\n    keys " + keysText(g) + separator();
    if (!g.menuLabels.empty() && chance(g, 30)) entries += "\n    menu " + reference(g, g.menuLabels) + separator();
    if (!g.buttonLabels.empty() && chance(g, 20)) entries += " button" + reference(g, g.buttonLabels) + separator();
    if (!g.cursorLabels.empty() && chance(g, 20)) entries += " CURSOR " + reference(g, g.cursorLabels);
    return entries;
}

std::string labelPrefix(const std::string& label) { return label.empty() ? "" : label + ": "; }

std::string cursorStatement(Generator& g, const std::string& label) {
    static const char* const directions[] = {"left", "right", "up", "down"};
    std::string text = labelPrefix(label) + "cursor (";
    for (int i = pick(g, 0, 6); i > 0; --i) text += std::string("\n  ") + directions[pick(g, 0, 3)] + " " + keysText(g);
    return text + ")\n";
}

std::string buttonStatement(Generator& g, const std::string& label) {
    return labelPrefix(label) + "button (" + actionEntries(g) + ")\n";
}

std::string menuStatement(Generator& g, const std::string& label) {
    std::string text = labelPrefix(label) + "menu (\n";
    if (chance(g, 60)) text += "  title (" + (chance(g, 85) ? quoted(g, 30) : "") + ")\n";
    if (chance(g, 40)) text += "  footer (" + (chance(g, 85) ? quoted(g, 30) : "") + ")\n";
    if (chance(g, 25)) text += "  width (" + std::to_string(pick(g, 0, 60)) + ")\n";
    for (int i = pick(g, 1, 6); i > 0; --i) {
        text += "  item (" + (chance(g, 85) ? quoted(g, 25) + "," : "") + actionEntries(g) + ")\n";
    }
    if (chance(g, 15)) text += "  title (" + quoted(g, 10) + ")\n";  // a second title replaces the first
    return text + ")\n";
}

std::string flag(Generator& g) { return chance(g, 50) ? "(yes)" : "(NO)"; }

}  // namespace

std::string generateSource(unsigned seed) {
    Generator g{std::mt19937(seed), {}, {}, {}};
    int cursors = pick(g, 0, 3);
    int buttons = pick(g, 0, 4);
    int menus = pick(g, 0, 4);
    if (cursors + buttons + menus == 0) menus = 1;
    // Most definitions are labelled; each label is known up front, so that
    // references can point forward.
    std::vector<std::string> labels[3];
    const char* const stems[3] = {"Cur", "Btn", "Men"};
    int counts[3] = {cursors, buttons, menus};
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = 0; i < counts[kind]; ++i) {
            labels[kind].push_back(chance(g, 85) ? stems[kind] + std::to_string(i) : "");
        }
    }
    for (const std::string& label : labels[0])
        if (!label.empty()) g.cursorLabels.push_back(label);
    for (const std::string& label : labels[1])
        if (!label.empty()) g.buttonLabels.push_back(label);
    for (const std::string& label : labels[2])
        if (!label.empty()) g.menuLabels.push_back(label);

    std::string source = "; generated source " + std::to_string(seed) + "\n";
    if (chance(g, 50))
        source += "sensitivity (" + std::to_string(pick(g, -300, 300)) +
                  (chance(g, 50) ? ", " + std::to_string(pick(g, 0, 99)) : "") + ")\n";
    if (chance(g, 50))
        source += "hysteresis (" + std::to_string(pick(g, 0, 9)) + " " + std::to_string(pick(g, 0, 9)) + ")\n";
    if (chance(g, 40)) source += "reversevideo " + flag(g) + "\n";
    if (chance(g, 30)) {
        source += "fixedmenu (yes) menucenter (" + std::to_string(pick(g, 0, 80)) + ", " +
                  std::to_string(pick(g, 0, 25)) + ")\n";
    }
    if (chance(g, 30)) source += "enablebeep " + flag(g) + "\n";
    if (chance(g, 30)) source += "enablekbdint " + flag(g) + "\n";
    for (int i = pick(g, 0, 3); i > 0; --i) source += "comment (" + (chance(g, 90) ? quoted(g, 40) : "") + ")\n";

    // The definitions in a random interleaving that keeps each kind's order,
    // with exit texts and expert mode changing between them.
    int next[3] = {0, 0, 0};
    bool expert = false;
    while (next[0] < cursors || next[1] < buttons || next[2] < menus) {
        int kind = pick(g, 0, 2);
        if (next[kind] >= counts[kind]) continue;
        const std::string& label = labels[kind][static_cast<std::size_t>(next[kind]++)];
        if (kind == 2) {
            if (chance(g, 20)) source += "exitmenu (" + (chance(g, 80) ? quoted(g, 20) : "") + ")\n";
            if (chance(g, 20)) {
                expert = !expert;
                source += std::string("expertmode (") + (expert ? "yes" : "no") + ")\n";
            }
        }
        source += kind == 0   ? cursorStatement(g, label)
                  : kind == 1 ? buttonStatement(g, label)
                              : menuStatement(g, label);
    }
    if (!expert && chance(g, 20)) source += "novicemode (yes)\n";
    if (chance(g, 70) && !(g.buttonLabels.empty() && g.cursorLabels.empty())) {
        for (int times = chance(g, 15) ? 2 : 1; times > 0; --times) {
            std::string entries;
            for (const char* which : {"left", "middle", "right"}) {
                if (!g.buttonLabels.empty() && chance(g, 60))
                    entries += std::string(" ") + which + " " + reference(g, g.buttonLabels);
            }
            if (!g.cursorLabels.empty() && (entries.empty() || chance(g, 50)))
                entries += " cursor " + reference(g, g.cursorLabels);
            if (entries.empty()) entries = " left " + reference(g, g.buttonLabels);
            source += "mouse (" + entries + ")\n";
        }
    }
    return source;
}
