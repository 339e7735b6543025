// The DOS file-name parser shared by the host layer and the test layer.
#include "install/dos_services.h"

#include <cstring>

namespace install {

namespace {

constexpr std::size_t nameLength = 8;       // the name part of a file control block
constexpr std::size_t extensionLength = 3;  // its extension part

// Characters at which the parser stops: they cannot stand in a DOS name.
bool isTerminator(unsigned char c) { return c < 0x20 || std::strchr(" \"/\\[]:|<>+=;,", c) != nullptr; }

// Separators the parser skips before the name.
bool isLeadingSeparator(char c) { return c != 0 && std::strchr(" \t:.;,=+", c) != nullptr; }

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Fills one part (name or extension) and steps p past its characters; a "*"
// fills the rest of the part with "?" and the characters after it are skipped.
// Characters beyond the part's length are dropped, as DOS drops them.
void parsePart(const char*& p, char* part, std::size_t length, bool& wildcard) {
    std::size_t filled = 0;
    while (*p != 0 && *p != '.' && !isTerminator(static_cast<unsigned char>(*p))) {
        char c = upperCase(*p++);
        if (c == '*') {
            while (filled < length) part[filled++] = '?';
            wildcard = true;
        } else if (filled < length) {
            if (c == '?') wildcard = true;
            part[filled++] = c;
        }
    }
    part[filled] = 0;
}

}  // namespace

int parseDosName(const char* text, DosName& name) {
    std::memset(&name, 0, sizeof name);
    const char* p = text;
    while (isLeadingSeparator(*p)) ++p;
    char letter = upperCase(p[0]);
    if (letter >= 'A' && letter <= 'Z' && p[1] == ':') {
        name.drive = static_cast<std::uint8_t>(letter - 'A' + 1);
        p += 2;
    }
    bool wildcard = false;
    parsePart(p, name.name, nameLength, wildcard);
    if (*p == '.') {
        ++p;
        parsePart(p, name.extension, extensionLength, wildcard);
    }
    if (*p != 0 || name.name[0] == 0) return NAME_INVALID;
    return wildcard ? NAME_WILDCARD : NAME_VALID;
}

void dosNameText(const DosName& name, char* text) {
    std::strcpy(text, name.name);
    if (name.extension[0] != 0) {
        std::strcat(text, ".");
        std::strcat(text, name.extension);
    }
}

}  // namespace install
