#include "menucomp/source/scanner.h"

#include "menucomp/source/current_line.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/store.h"

namespace menucomp {

namespace {

unsigned char fold(unsigned char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

const char* scanHere(const SourceState& c) { return c.reader.scanLine + c.reader.scanPosition; }

void advance(SourceState& c, int count) {
    for (int i = 0; i < count; ++i) takeChar(c);
}

bool isQuote(unsigned char ch) { return ch == '\'' || ch == '"'; }

// Consumes a quoted text whose opening quote is current: up to the same quote
// that is not doubled, or to the end of the line.
void skipQuoted(SourceState& c) {
    unsigned char quote = takeChar(c);
    for (;;) {
        unsigned char ch = currentChar(c);
        if (ch == 0) return;
        if (ch == quote) {
            if (followingChar(c) != quote) {
                takeChar(c);
                return;
            }
            takeChar(c);
        }
        takeChar(c);
    }
}

}  // namespace

bool isLetter(unsigned char ch) {
    ch &= 0x7F;
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

bool isDigit(unsigned char ch) {
    ch &= 0x7F;
    return ch >= '0' && ch <= '9';
}

bool isWordChar(unsigned char ch) { return isLetter(ch) || isDigit(ch); }

int matchText(const char* source, const char* text) {
    int length = 0;
    for (; text[length] != 0; ++length) {
        if (fold(static_cast<unsigned char>(source[length])) != fold(static_cast<unsigned char>(text[length])))
            return 0;
    }
    return length;
}

int matchWord(const char* source, const char* word) {
    int length = 0;
    for (; word[length] != 0; ++length) {
        if (fold(static_cast<unsigned char>(source[length])) != fold(static_cast<unsigned char>(word[length])))
            return 0;
    }
    if (isWordChar(static_cast<unsigned char>(source[length]))) return 0;
    return length;
}

int lookFor(SourceState& c, const char* text) {
    skipBlanks(c);
    return matchText(scanHere(c), text);
}

bool accept(SourceState& c, const char* text) {
    int length = lookFor(c, text);
    advance(c, length);
    return length != 0;
}

bool acceptKeyword(SourceState& c, const char* word) {
    skipBlanks(c);
    int length = matchWord(scanHere(c), word);
    advance(c, length);
    return length != 0;
}

void expect(SourceState& c, const char* text) {
    if (accept(c, text)) return;
    reportError(c, "Missing required %s", text);
    skipItem(c);
}

bool readIdentifier(SourceState& c, char (&name)[maxIdentifier + 1]) {
    if (!isLetter(skipBlanks(c))) return false;
    int length = 0;
    while (isWordChar(currentChar(c))) {
        unsigned char ch = takeChar(c);
        if (length < maxIdentifier) name[length++] = static_cast<char>(ch);
    }
    name[length] = 0;
    return true;
}

unsigned char peekIdentifier(SourceState& c, char (&name)[maxIdentifier + 1]) {
    skipBlanks(c);  // blanks before the identifier are consumed, as by every operation
    std::uint16_t start = c.reader.scanPosition;
    if (!readIdentifier(c, name)) return 0;
    unsigned char after = currentChar(c);
    c.reader.scanPosition = start;
    return after;
}

bool readNumber(SourceState& c, std::int16_t& destination) {
    bool negative = false;
    for (bool sign = true; sign;) {
        sign = false;
        if (accept(c, "+")) sign = true;
        if (accept(c, "-")) {
            negative = !negative;
            sign = true;
        }
    }
    if (!isDigit(currentChar(c))) return false;
    std::uint16_t value = 0;
    while (isDigit(currentChar(c))) {
        value = static_cast<std::uint16_t>(value * 10 + (takeChar(c) & 0x7F) - '0');
    }
    destination = static_cast<std::int16_t>(negative ? -value : value);
    return true;
}

char* readString(SourceState& c) {
    unsigned char quote = skipBlanks(c);
    if (!isQuote(quote)) return nullptr;
    takeChar(c);
    char text[maxStringText + 1];
    int length = 0;
    for (;;) {
        unsigned char ch = currentChar(c);
        if (ch == 0) {
            reportError(c, "String terminated incorrectly");
            break;
        }
        if (ch == quote) {
            if (followingChar(c) != quote) break;
            takeChar(c);
            ch = currentChar(c);
        }
        if (length == maxStringText) {
            // The text is kept as the 80 characters already read; the rest of the
            // string is passed over up to its quote.
            reportError(c, "String space exhausted");
            while (currentChar(c) != 0 && currentChar(c) != quote) takeChar(c);
            break;
        }
        text[length++] = static_cast<char>(takeChar(c));
    }
    if (currentChar(c) == quote) takeChar(c);
    return storeText(c.storage, text, static_cast<std::size_t>(length));
}

void skipItem(SourceState& c) {
    unsigned char ch = skipBlanks(c);
    if (isWordChar(ch)) {
        while (isWordChar(currentChar(c))) takeChar(c);
    } else if (isQuote(ch)) {
        skipQuoted(c);
    } else if (SourcePlace opening = currentPlace(c); accept(c, "(")) {
        for (int depth = 1;;) {
            if (c.reader.endOfSource) {
                // The report concerns the parenthesis that was never closed.
                c.diagnostics.recovering = false;
                c.diagnostics.latePlace = opening;
                reportLateError(c, "Eof Encountered - %d Lines Ignored", c.reader.skippedLines);
                c.diagnostics.latePlace = SourcePlace{};
                break;
            }
            if (accept(c, "(")) {
                ++depth;
            } else if (accept(c, ")")) {
                if (--depth == 0) break;
            } else {
                skipItem(c);
            }
        }
    } else {
        takeChar(c);
    }
    skipBlanks(c);
}

}  // namespace menucomp
