#include "lsp/document.h"

#include <algorithm>
#include <cctype>

namespace lsp {

std::string lowerCase(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

namespace {

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The byte length of the UTF-8 sequence that begins with `lead`; a stray
// byte counts as one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool isNameStart(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0 || ch == '_'; }
bool isNameChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_'; }

constexpr std::size_t noDefinition = static_cast<std::size_t>(-1);
constexpr std::size_t endNotRead = static_cast<std::size_t>(-1);  // a menu statement whose end is still to come

// One parenthesis still open where the reading stands.
struct Opener {
    std::string name;                   // the word in front of it, in lower case; empty when none
    LabelKind referenceKind = LK_NONE;  // the kind of label a name inside names; LK_NONE: not a reference
};

// The reading of a source from its start: comments, quoted texts, [key]
// references and parentheses, enough to know what a name stands for.
struct ShapeReader {
    explicit ShapeReader(const std::string& source) : text(source) {}

    const std::string& text;                       // the source
    std::size_t position = 0;                      // next byte to read
    std::vector<Opener> openers;                   // parentheses open, outermost first
    std::string lastName;                          // the name just read (lower case), for the parenthesis after it
    std::vector<LabelUse>* uses = nullptr;         // where label uses go; null when not collected
    std::size_t pendingDefinition = noDefinition;  // index in `uses` of a definition whose keyword is to come
    std::size_t bracketBegin = 0;                  // byte after the [ of a key reference being read
    bool inBracket = false;                        // the reading stopped inside [ ]
    bool inQuiet = false;                          // the reading stopped inside a comment or quoted text
    std::size_t statementLabel = noDefinition;     // byte offset of a label whose statement is to come
    std::string statementLabelName;                // that label as written
    std::size_t menuCount = 0;                     // menu statements begun so far
    std::vector<MenuStatement>* menus = nullptr;   // where menu statements go; null when not collected
    std::vector<BoxText>* boxTexts = nullptr;      // where the texts of menu boxes go; null when not collected
};

// What may stand in a statement's own parentheses: its entries, or yes and
// no for a flag. A statement not listed takes numbers or a string.
struct StatementEntries {
    const char* statement;             // the statement's keyword
    std::vector<const char*> entries;  // what may stand in its parentheses
};

// The entries of an action block: a button statement's and a menu item's.
const std::vector<const char*> actionEntries = {"keys", "menu", "cursor", "button"};
const std::vector<const char*> flagValues = {"yes", "no"};

const StatementEntries statementEntries[] = {
    {"cursor", {"left", "right", "up", "down"}},
    {"button", actionEntries},
    {"mouse", {"left", "middle", "right", "cursor"}},
    {"menu", {"title", "footer", "width", "item"}},
    {"reversevideo", flagValues},
    {"fixedmenu", flagValues},
    {"enablebeep", flagValues},
    {"enablekbdint", flagValues},
    {"novicemode", flagValues},
    {"expertmode", flagValues},
};

// The words that may stand where the reading stands; empty when none.
std::vector<const char*> entriesAt(const ShapeReader& r) {
    if (r.openers.size() == 1) {
        for (const StatementEntries& row : statementEntries) {
            if (r.openers[0].name == row.statement) return row.entries;
        }
    }
    if (r.openers.size() == 2 && r.openers[0].name == "menu" && r.openers[1].name == "item") return actionEntries;
    return {};
}

constexpr const char* boxEntries[] = {"title", "footer", "item"};  // the entries of a menu whose text the box shows

// A menu statement's end, where its end is still open: the statement ends
// at `offset`.
void endOpenMenu(ShapeReader& r, std::size_t offset) {
    if (r.menus != nullptr && !r.menus->empty() && r.menus->back().end == endNotRead) r.menus->back().end = offset;
}

LabelKind kindOfStatement(const std::string& keyword) {
    if (keyword == "cursor") return LK_CURSOR;
    if (keyword == "button") return LK_BUTTON;
    if (keyword == "menu") return LK_MENU;
    return LK_NONE;
}

// The kind a name inside a parenthesis opened after `name` refers to, at
// `depth` (0: the statement's own parenthesis).
LabelKind referenceKindOf(const ShapeReader& r, const std::string& name) {
    if (r.openers.empty()) return LK_NONE;  // a statement's own parentheses hold its entries
    LabelKind kind = kindOfStatement(name);
    if (kind != LK_NONE) return kind;
    // mouse ( left ( label ) middle ( label ) right ( label ) cursor ( label ) )
    if (r.openers.size() == 1 && r.openers[0].name == "mouse" &&
        (name == "left" || name == "middle" || name == "right")) {
        return LK_BUTTON;
    }
    return LK_NONE;
}

void readName(ShapeReader& r) {
    std::size_t begin = r.position;
    while (r.position < r.text.size() && isNameChar(r.text[r.position])) ++r.position;
    std::string name = r.text.substr(begin, r.position - begin);
    bool colonAfter = r.position < r.text.size() && r.text[r.position] == ':';
    if (r.openers.empty() && colonAfter) {
        if (r.uses != nullptr) {
            r.pendingDefinition = r.uses->size();
            r.uses->push_back(LabelUse{name, labelKey(name), begin, r.position, true, LK_NONE});
        }
        endOpenMenu(r, begin);
        r.statementLabel = begin;
        r.statementLabelName = name;
        ++r.position;
        r.lastName.clear();
        return;
    }
    if (!r.openers.empty() && r.openers.back().referenceKind != LK_NONE) {
        if (r.uses != nullptr) {
            r.uses->push_back(LabelUse{name, labelKey(name), begin, r.position, false, r.openers.back().referenceKind});
        }
        r.lastName.clear();
        return;
    }
    r.lastName = lowerCase(name);
    if (r.openers.empty() && r.pendingDefinition != noDefinition) {
        (*r.uses)[r.pendingDefinition].kind = kindOfStatement(r.lastName);
        r.pendingDefinition = noDefinition;
    }
    if (r.openers.empty()) {
        // A word outside parentheses begins a statement, and so ends a menu
        // statement that never opened its parentheses.
        bool labelled = r.statementLabel != noDefinition;
        endOpenMenu(r, labelled ? r.statementLabel : begin);
        if (r.lastName == "menu") {
            ++r.menuCount;
            if (r.menus != nullptr) {
                r.menus->push_back(MenuStatement{labelled ? r.statementLabel : begin, endNotRead,
                                                 labelled ? r.statementLabelName : std::string()});
            }
        }
        r.statementLabel = noDefinition;
        r.statementLabelName.clear();
    }
}

// The quoted text that begins at r.position, read to its end: as a box text
// when it stands in a menu's title, footer or item.
void readQuoted(ShapeReader& r, std::size_t limit) {
    const std::string& text = r.text;
    const char quote = text[r.position];
    BoxText box;
    box.begin = r.position;
    ++r.position;
    // A quoted text ends at its quote (written twice it stands for itself)
    // or at its line's end.
    bool closed = false;
    for (;;) {
        if (r.position >= limit) {
            r.inQuiet = true;
            return;
        }
        char inside = text[r.position];
        if (inside == '\n') break;
        ++r.position;
        if (inside == quote) {
            if (r.position < text.size() && text[r.position] == quote) {
                ++r.position;
            } else {
                closed = true;
                break;
            }
        }
        box.text += inside;
    }
    if (!closed && !box.text.empty() && box.text.back() == '\r') box.text.pop_back();  // the CR of a CR LF
    r.lastName.clear();
    if (r.boxTexts == nullptr || r.openers.size() != 2 || r.openers[0].name != "menu" || r.menuCount == 0) return;
    for (const char* entry : boxEntries) {
        if (r.openers[1].name != entry) continue;
        box.end = r.position;
        box.entry = entry;
        box.menuIndex = r.menuCount - 1;
        r.boxTexts->push_back(box);
    }
}

// Reads up to byte `limit` (or the end); stops early nowhere.
void readShape(ShapeReader& r, std::size_t limit) {
    const std::string& text = r.text;
    limit = std::min(limit, text.size());
    while (r.position < limit) {
        char ch = text[r.position];
        if (ch == ';') {
            std::size_t end = text.find('\n', r.position);
            if (end == std::string::npos || end >= limit) {
                r.inQuiet = true;
                r.position = limit;
                return;
            }
            r.position = end;
        } else if (ch == '"' || ch == '\'') {
            readQuoted(r, limit);
            if (r.inQuiet) return;
            continue;
        } else if (ch == '[') {
            ++r.position;
            r.bracketBegin = r.position;
            while (r.position < limit && text[r.position] != ']' && text[r.position] != '\n') ++r.position;
            if (r.position >= limit) {
                r.inBracket = true;
                return;
            }
            r.lastName.clear();
        } else if (isNameStart(ch)) {
            readName(r);
            continue;
        } else if (ch == '(') {
            Opener opener;
            opener.name = r.lastName;
            opener.referenceKind = referenceKindOf(r, r.lastName);
            r.openers.push_back(opener);
            r.lastName.clear();
            r.pendingDefinition = noDefinition;
        } else if (ch == ')') {
            if (!r.openers.empty()) r.openers.pop_back();
            if (r.openers.empty()) endOpenMenu(r, r.position + 1);
            r.lastName.clear();
        } else if (std::isspace(static_cast<unsigned char>(ch)) == 0) {
            // Digits, signs, commas and the rest: a name before them is no
            // longer the word of a parenthesis.
            if (isNameChar(ch)) {
                while (r.position < limit && isNameChar(text[r.position])) ++r.position;
                r.lastName.clear();
                continue;
            }
            r.lastName.clear();
        }
        ++r.position;
    }
}

}  // namespace

LineIndex indexLines(const std::string& text) {
    LineIndex lines;
    lines.starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lines.starts.push_back(i + 1);
    }
    return lines;
}

std::size_t utf16Length(const std::string& text, std::size_t bytes) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < bytes && i < text.size()) {
        std::size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

// The byte where line `line` ends: at its LF, or at the CR before it.
std::size_t lineEnd(const std::string& text, const LineIndex& lines, std::size_t line) {
    std::size_t end = line + 1 < lines.starts.size() ? lines.starts[line + 1] - 1 : text.size();
    if (end > lines.starts[line] && text[end - 1] == '\r' && end < text.size()) --end;
    return end;
}

std::size_t offsetOf(const std::string& text, const LineIndex& lines, Position position) {
    if (position.line >= lines.starts.size()) return text.size();
    std::size_t offset = lines.starts[position.line];
    std::size_t end = lineEnd(text, lines, position.line);
    std::size_t units = 0;
    while (offset < end && units < position.character) {
        std::size_t length = sequenceLength(static_cast<unsigned char>(text[offset]));
        units += length == 4 ? 2 : 1;
        offset = std::min(offset + length, end);
    }
    return offset;
}

Position positionOf(const std::string& text, const LineIndex& lines, std::size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && isContinuationByte(static_cast<unsigned char>(text[offset]))) --offset;
    auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
    std::size_t line = static_cast<std::size_t>(after - lines.starts.begin()) - 1;
    std::size_t start = lines.starts[line];
    return Position{line, utf16Length(text.substr(start, offset - start), offset - start)};
}

std::string lineText(const std::string& text, const LineIndex& lines, std::size_t line) {
    if (line >= lines.starts.size()) return std::string();
    std::size_t start = lines.starts[line];
    return text.substr(start, lineEnd(text, lines, line) - start);
}

void applyEdit(std::string& text, Range range, const std::string& replacement) {
    LineIndex lines = indexLines(text);
    std::size_t begin = offsetOf(text, lines, range.start);
    std::size_t end = std::max(begin, offsetOf(text, lines, range.end));
    text.replace(begin, end - begin, replacement);
}

std::string labelKey(const std::string& name) { return lowerCase(name.substr(0, maxLabelName)); }

std::vector<LabelUse> labelUses(const std::string& text) {
    std::vector<LabelUse> uses;
    ShapeReader r(text);
    r.uses = &uses;
    readShape(r, text.size());
    return uses;
}

CompletionPlace completionPlace(const std::string& text, std::size_t offset) {
    CompletionPlace place;
    offset = std::min(offset, text.size());
    std::size_t wordBegin = offset;
    while (wordBegin > 0 && isNameChar(text[wordBegin - 1])) --wordBegin;
    place.wordBegin = wordBegin;
    ShapeReader r(text);
    readShape(r, wordBegin);
    if (r.inBracket) {
        place.kind = CK_KEY_NAME;
        place.wordBegin = r.bracketBegin;
        return place;
    }
    if (r.inQuiet) return place;
    if (wordBegin < offset && r.position < wordBegin) return place;  // inside a word the reading went past
    if (r.openers.empty()) {
        place.kind = CK_STATEMENT;
    } else if (r.openers.back().referenceKind != LK_NONE) {
        place.kind = CK_LABEL;
        place.labelKind = r.openers.back().referenceKind;
    } else {
        place.entryNames = entriesAt(r);
        if (!place.entryNames.empty()) place.kind = CK_ENTRY;
    }
    return place;
}

std::vector<MenuStatement> menuStatements(const std::string& text) {
    std::vector<MenuStatement> menus;
    ShapeReader r(text);
    r.menus = &menus;
    readShape(r, text.size());
    endOpenMenu(r, text.size());
    return menus;
}

bool boxTextAt(const std::string& text, std::size_t offset, BoxText& found) {
    std::vector<BoxText> texts;
    ShapeReader r(text);
    r.boxTexts = &texts;
    readShape(r, text.size());
    for (const BoxText& box : texts) {
        if (offset >= box.begin && offset < box.end) {
            found = box;
            return true;
        }
    }
    return false;
}

}  // namespace lsp

namespace lsp {

bool keyReferenceAt(const std::string& text, std::size_t offset, std::size_t& begin, std::size_t& end) {
    offset = std::min(offset, text.size());
    // On the [ itself the reference is the one it opens.
    std::size_t probe = offset < text.size() && text[offset] == '[' ? offset + 1 : offset;
    ShapeReader r(text);
    readShape(r, probe);
    if (!r.inBracket) return false;
    begin = r.bracketBegin;
    end = begin;
    while (end < text.size() && text[end] != ']' && text[end] != '\n') ++end;
    return true;
}

bool isLabelName(const std::string& name) {
    if (name.empty() || !isNameStart(name[0])) return false;
    return std::all_of(name.begin(), name.end(), isNameChar);
}

}  // namespace lsp
