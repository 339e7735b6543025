#include "menucomp/language/keystrokes.h"

#include <algorithm>
#include <cstring>

#include "menucomp/language/parse_state.h"
#include "menucomp/source/current_line.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/language/key_advice.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/scanner.h"
#include "menucomp/source/store.h"
#include "contract/key_table.h"

<<<<<<< HEAD:menucomp/source/keystrokes.cpp
using contract::maxKeystrokes;

// The key names that may stand between [ and ], with their BIOS key codes.
// Where one name begins another ("f1" and "f10"), the whole-word rule keeps
// the shorter from matching the longer, so the order never changes a result.
// The tables keep their rows as laid out.
// clang-format off
const KeyName KeyNameTable[keyNameCount] = {
    {"s-tab", 0x0F00},
    // Alt with a letter, by keyboard row
    {"a-q", 0x1000}, {"a-w", 0x1100}, {"a-e", 0x1200}, {"a-r", 0x1300}, {"a-t", 0x1400},
    {"a-y", 0x1500}, {"a-u", 0x1600}, {"a-i", 0x1700}, {"a-o", 0x1800}, {"a-p", 0x1900},
    {"a-a", 0x1E00}, {"a-s", 0x1F00}, {"a-d", 0x2000}, {"a-f", 0x2100}, {"a-g", 0x2200},
    {"a-h", 0x2300}, {"a-j", 0x2400}, {"a-k", 0x2500}, {"a-l", 0x2600},
    {"a-z", 0x2C00}, {"a-x", 0x2D00}, {"a-c", 0x2E00}, {"a-v", 0x2F00}, {"a-b", 0x3000},
    {"a-n", 0x3100}, {"a-m", 0x3200},
    // function keys
    {"f1", 0x3B00}, {"f2", 0x3C00}, {"f3", 0x3D00}, {"f4", 0x3E00}, {"f5", 0x3F00},
    {"f6", 0x4000}, {"f7", 0x4100}, {"f8", 0x4200}, {"f9", 0x4300}, {"f10", 0x4400},
    // cursor and editing keys
    {"home", 0x4700}, {"up", 0x4800}, {"pgup", 0x4900}, {"left", 0x4B00}, {"right", 0x4D00},
    {"end", 0x4F00}, {"down", 0x5000}, {"pgdn", 0x5100}, {"ins", 0x5200}, {"del", 0x5300},
    // Shift, Ctrl and Alt with a function key
    {"s-f1", 0x5400}, {"s-f2", 0x5500}, {"s-f3", 0x5600}, {"s-f4", 0x5700}, {"s-f5", 0x5800},
    {"s-f6", 0x5900}, {"s-f7", 0x5A00}, {"s-f8", 0x5B00}, {"s-f9", 0x5C00}, {"s-f10", 0x5D00},
    {"c-f1", 0x5E00}, {"c-f2", 0x5F00}, {"c-f3", 0x6000}, {"c-f4", 0x6100}, {"c-f5", 0x6200},
    {"c-f6", 0x6300}, {"c-f7", 0x6400}, {"c-f8", 0x6500}, {"c-f9", 0x6600}, {"c-f10", 0x6700},
    {"a-f1", 0x6800}, {"a-f2", 0x6900}, {"a-f3", 0x6A00}, {"a-f4", 0x6B00}, {"a-f5", 0x6C00},
    {"a-f6", 0x6D00}, {"a-f7", 0x6E00}, {"a-f8", 0x6F00}, {"a-f9", 0x7000}, {"a-f10", 0x7100},
    // Ctrl with PrtSc and cursor keys
    {"c-prtsc", 0x7200}, {"c-left", 0x7300}, {"c-right", 0x7400}, {"c-end", 0x7500},
    {"c-pgdn", 0x7600}, {"c-home", 0x7700},
    // Alt with a digit, minus or equals
    {"a-1", 0x7800}, {"a-2", 0x7900}, {"a-3", 0x7A00}, {"a-4", 0x7B00}, {"a-5", 0x7C00},
    {"a-6", 0x7D00}, {"a-7", 0x7E00}, {"a-8", 0x7F00}, {"a-9", 0x8000}, {"a-0", 0x8100},
    {"a--", 0x8200}, {"a-=", 0x8300},
    {"c-pgup", 0x8400},
    {"c-2", 0x0300},
    // Ctrl with a letter: the letter's place in the alphabet, with its key's scan code
    {"c-a", 0x1E01}, {"c-b", 0x3002}, {"c-c", 0x2E03}, {"c-d", 0x2004}, {"c-e", 0x1205},
    {"c-f", 0x2106}, {"c-g", 0x2207}, {"c-h", 0x2308}, {"c-i", 0x1709}, {"c-j", 0x240A},
    {"c-k", 0x250B}, {"c-l", 0x260C}, {"c-m", 0x320D}, {"c-n", 0x310E}, {"c-o", 0x180F},
    {"c-p", 0x1910}, {"c-q", 0x1011}, {"c-r", 0x1312}, {"c-s", 0x1F13}, {"c-t", 0x1414},
    {"c-u", 0x1615}, {"c-v", 0x2F16}, {"c-w", 0x1117}, {"c-x", 0x2D18}, {"c-y", 0x1519},
    {"c-z", 0x2C1A},
    // Ctrl with punctuation and 6
    {"c-[", 0x1A1B}, {"c-\\", 0x2B1C}, {"c-]", 0x1B1D}, {"c-6", 0x071E}, {"c--", 0x0C1F},
    // named single keys
    {"esc", 0x011B}, {"enter", 0x1C0D}, {"tab", 0x0F09}, {"c-enter", 0x1C0A},
    {"backspace", 0x0E08}, {"c-backspace", 0x0E7F}, {"backtab", 0x0F00}, {"plus", 0x4E2B},
    {"minus", 0x4A2D},
};
static_assert(sizeof KeyNameTable / sizeof KeyNameTable[0] == keyNameCount);
=======
using contract::KeyName;
using contract::KeyNameTable;
using contract::ScanCodeTable;
>>>>>>> menucomp:menucomp/language/keystrokes.cpp

namespace menucomp {

namespace {

constexpr int maxKeyNameQuoted = 80;  // an invalid key name is quoted through the 80-character string buffer

struct KeyBuffer {
    std::uint16_t codes[maxKeystrokes];  // codes held so far
    int count = 0;                       // how many
};

void storeKeyCode(ParseState& c, KeyBuffer& buffer, std::uint16_t code) {
    if (buffer.count < maxKeystrokes) {
        buffer.codes[buffer.count++] = code;
    } else {
        reportError(c, "Maximum number of keystrokes exceeded");
    }
}

std::uint16_t readDecimalCode(ParseState& c) {
    std::uint16_t value = 0;
    for (unsigned char ch; (ch = currentChar(c)) != 0 && ch != ']'; takeChar(c)) {
        if (ch >= '0' && ch <= '9') {
            value = static_cast<std::uint16_t>(value * 10 + (ch - '0'));
        } else {
            reportError(c, "Invalid decimal digit %c", ch);
        }
    }
    return value;
}

std::uint16_t readHexadecimalCode(ParseState& c) {
    std::uint16_t value = 0;
    for (;; takeChar(c)) {
        unsigned char ch = currentChar(c);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
        if (ch == 0 || ch == ']') return value;
        if (ch >= 'A' && ch <= 'F') {
            value = static_cast<std::uint16_t>(value * 16 + (ch - 'A' + 10));
        } else if (ch >= '0' && ch <= '9') {
            value = static_cast<std::uint16_t>(value * 16 + (ch - '0'));
        } else {
            reportError(c, "Invalid hexidecimal digit %c", ch);
        }
    }
}

// Quoted keystrokes: every character up to the closing quote is a key,
// the quote written twice standing for itself.
void readQuotedKeys(ParseState& c, KeyBuffer& buffer) {
    unsigned char quote = takeChar(c);
    for (;;) {
        unsigned char ch = currentChar(c);
        if (ch == 0) {
            reportError(c, "String terminated incorrectly");
            return;
        }
        if (ch == quote) {
            if (followingChar(c) != quote) {
                takeChar(c);
                return;
            }
            takeChar(c);
        }
        storeKeyCode(c, buffer, keyCodeOfChar(takeChar(c)));
    }
}

}  // namespace

std::uint16_t keyCodeOfChar(unsigned char ch) {
    // Characters 128 to 255 (only possible inside quotes) have no key of their own.
    std::uint16_t scan = ch < 128 ? ScanCodeTable[ch] : 0;
    return static_cast<std::uint16_t>(scan << 8 | ch);
}

std::uint16_t readKeyReference(ParseState& c) {
    if (accept(c, "&d")) return readDecimalCode(c);
    if (accept(c, "&h")) return readHexadecimalCode(c);
    // The names are lower case, so only those that begin with the folded
    // character here can match; the first of them in table order wins, as if
    // every name were tried.
    unsigned char first = skipBlanks(c);
    const SourcePlace namePlace = currentPlace(c);
    if (first >= 'A' && first <= 'Z') first = static_cast<unsigned char>(first - 'A' + 'a');
    for (const KeyName& key : KeyNameTable) {
        if (static_cast<unsigned char>(key.name[0]) == first && acceptKeyword(c, key.name)) return key.code;
    }
    char name[maxKeyNameQuoted + 1];
    int length = 0;
    for (unsigned char ch; (ch = currentChar(c)) != 0 && ch != ']'; takeChar(c)) {
        if (length < maxKeyNameQuoted) name[length++] = static_cast<char>(ch);
    }
    name[length] = 0;
    reportError(c, "Invalid keyname %s", name);
    if (c.diagnostics.lastReportShown) {
        KeyNameAdvice advice = adviseKeyName(name);
        if (!advice.reason.empty()) noteOnReport(c, namePlace, "%s", advice.reason.c_str());
        if (advice.suggestion.rfind('[', 0) == 0) {
            noteOnReport(c, namePlace, "did you mean %s?", advice.suggestion.c_str());
        } else if (advice.suggestion == "' '") {
            noteOnReport(c, namePlace, "did you mean ' '? a blank is written in quotes");
        } else if (!advice.suggestion.empty()) {
            noteOnReport(c, namePlace, "did you mean %s? a character is written as itself, without brackets",
                         advice.suggestion.c_str());
        }
    }
    return 0;
}

KeySequence* readKeySequence(ParseState& c) {
    expect(c, "(");
    KeyBuffer buffer;
    for (;;) {
        if (lookFor(c, ")")) break;
        if (accept(c, "[")) {
            storeKeyCode(c, buffer, readKeyReference(c));
            expect(c, "]");
            continue;
        }
        unsigned char ch = currentChar(c);
        if (ch == '\'' || ch == '"') {
            readQuotedKeys(c, buffer);
            continue;
        }
        ch = takeChar(c);
        if (ch == 0) {
            reportError(c, "Text terminated incorrectly");
            break;
        }
        storeKeyCode(c, buffer, keyCodeOfChar(ch));
    }
    expect(c, ")");
    int inRecord = std::min(buffer.count, inlineKeyCodes);
    std::size_t behind = sizeof(std::uint16_t) * static_cast<std::size_t>(buffer.count - inRecord);
    static_assert(sizeof(KeySequence) % alignof(std::uint16_t) == 0);
    auto* sequence = static_cast<KeySequence*>(allocateOrStop(c.storage, sizeof(KeySequence) + behind));
    appendToList(c.definitions.keySequences, sequence);
    countImageBytes(c.definitions, static_cast<std::uint32_t>(2 + 2 * buffer.count));
    sequence->count = static_cast<std::uint16_t>(buffer.count);
    std::copy(buffer.codes, buffer.codes + inRecord, sequence->firstCodes);
    std::memcpy(sequence + 1, buffer.codes + inRecord, behind);
    return sequence;
}

}  // namespace menucomp
