/*
 * Turns keystroke text into a stored list of 16-bit key codes. readKeySequence drives the work: it
 * collects codes from plain characters, quoted text and bracketed references in a fixed-size
 * KeyBuffer on the stack, then copies them into one record allocated from c.storage and linked
 * into c.definitions. The helpers share the reading position in the ParseState, and each leaves it
 * where its caller goes on, so the reference readers stop before the "]" that readKeySequence then
 * expects. Bad input is reported and reading continues, so a record is built even after errors.
 */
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

using contract::KeyName;
using contract::KeyNameTable;
using contract::maxKeystrokes;
using contract::ScanCodeTable;

namespace menucomp {

namespace {

constexpr int maxKeyNameQuoted = 80;  // an invalid key name is quoted through the 80-character string buffer

// Only the first `count` entries of `codes` are set; the rest are uninitialised.
struct KeyBuffer {
    std::uint16_t codes[maxKeystrokes];  // codes held so far
    int count = 0;                       // how many
};

// A code that finds the buffer full is reported and dropped, so `count` stays within maxKeystrokes
// and the later copies stay in bounds.
void storeKeyCode(ParseState& c, KeyBuffer& buffer, std::uint16_t code) {
    if (buffer.count < maxKeystrokes) {
        buffer.codes[buffer.count++] = code;
    } else {
        reportError(c, "Maximum number of keystrokes exceeded");
    }
}

// Stops before "]" or at the end of the text. A character that is no digit is reported and
// skipped, so 1x2 gives 12; no digits give 0.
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

// Works like readDecimalCode but in base 16, folding letters to upper case first: 1c0d gives
// 0x1C0D, and a wrong "g" is reported as "G".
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
        // At a doubled quote the first is taken here and the second is stored below as a key, so
        // 'it''s' gives the four keys i, t, ' and s.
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
    // A scan code of 0x1E with "a" (0x61) gives 0x1E61.
    return static_cast<std::uint16_t>(scan << 8 | ch);
}

std::uint16_t readKeyReference(ParseState& c) {
    if (accept(c, "&d")) return readDecimalCode(c);
    if (accept(c, "&h")) return readHexadecimalCode(c);
    // The names are lower case, so only those that begin with the folded
    // character here can match; the first of them in table order wins, as if
    // every name were tried.
    unsigned char first = skipBlanks(c);
    // Noted before any name is tried, so that the notes below point at the start of the name.
    const SourcePlace namePlace = currentPlace(c);
    if (first >= 'A' && first <= 'Z') first = static_cast<unsigned char>(first - 'A' + 'a');
    for (const KeyName& key : KeyNameTable) {
        if (static_cast<unsigned char>(key.name[0]) == first && acceptKeyword(c, key.name)) return key.code;
    }
    char name[maxKeyNameQuoted + 1];
    int length = 0;
    for (unsigned char ch; (ch = currentChar(c)) != 0 && ch != ']'; takeChar(c)) {
        // Characters beyond the limit are still taken, which brings the reader to the "]".
        if (length < maxKeyNameQuoted) name[length++] = static_cast<char>(ch);
    }
    name[length] = 0;
    reportError(c, "Invalid keyname %s", name);
    // The notes belong to the error just reported, so they are added only if that was shown.
    if (c.diagnostics.lastReportShown) {
        KeyNameAdvice advice = adviseKeyName(name);
        if (!advice.reason.empty()) noteOnReport(c, namePlace, "%s", advice.reason.c_str());
        // Tests whether the suggestion begins with "[", which marks a key name; the character
        // itself is suggested as '[' in quotes and so goes to the last branch.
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
        // The ")" and "[" tests come before the plain character, so either of these can be a key
        // only inside quotes.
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
    // The first inlineKeyCodes codes go into the record itself and the others directly behind it,
    // in the same allocation. If the record held 4, a sequence of 10 would need 6 * 2 = 12 bytes
    // behind it.
    int inRecord = std::min(buffer.count, inlineKeyCodes);
    std::size_t behind = sizeof(std::uint16_t) * static_cast<std::size_t>(buffer.count - inRecord);
    // The codes behind the record start at sequence + 1, which must be aligned for 16-bit values.
    static_assert(sizeof(KeySequence) % alignof(std::uint16_t) == 0);
    auto* sequence = static_cast<KeySequence*>(allocateOrStop(c.storage, sizeof(KeySequence) + behind));
    appendToList(c.definitions.keySequences, sequence);
    // Two bytes for the count and two for each code: three keys count as 8 bytes.
    countImageBytes(c.definitions, static_cast<std::uint32_t>(2 + 2 * buffer.count));
    sequence->count = static_cast<std::uint16_t>(buffer.count);
    std::copy(buffer.codes, buffer.codes + inRecord, sequence->firstCodes);
    std::memcpy(sequence + 1, buffer.codes + inRecord, behind);
    return sequence;
}

}  // namespace menucomp
