// An open menu source as the editor holds it: its text in UTF-8, positions
// in the protocol's terms (0-based lines, UTF-16 code units), edits, and a
// quick reading of its labels and of what may be written at a place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "menucomp/language/definitions.h"

using menucomp::LabelKind;
using menucomp::maxLabelName;
using enum menucomp::LabelKind;

namespace lsp {

struct Position {
    std::size_t line = 0;       // line from 0
    std::size_t character = 0;  // UTF-16 code units from the line's start
};

struct Range {
    Position start;  // first character
    Position end;    // one past the last
};

// Where the lines of a text begin; a line ends at LF (a CR before it belongs
// to the line end).
struct LineIndex {
    std::vector<std::size_t> starts;  // byte offset of each line's first byte
};

LineIndex indexLines(const std::string& text);
// The byte offset of `position`, a character past the line's end taken as
// its end and a line past the text's end as the text's end.
std::size_t offsetOf(const std::string& text, const LineIndex& lines, Position position);
// The position of byte `offset` (inside a UTF-8 sequence: of that sequence).
Position positionOf(const std::string& text, const LineIndex& lines, std::size_t offset);
// The bytes of line `line` without its line end; empty past the last line.
std::string lineText(const std::string& text, const LineIndex& lines, std::size_t line);
// Replaces `range` of `text` by `replacement`.
void applyEdit(std::string& text, Range range, const std::string& replacement);
// The UTF-16 length of the first `bytes` bytes of UTF-8 `text`.
std::size_t utf16Length(const std::string& text, std::size_t bytes);

// A label written in the source: its definition (name: in front of a
// statement) or a reference (menu (Name), a mouse statement's left (Name)...).
struct LabelUse {
    std::string name;          // as written
    std::string key;           // what the compiler compares: the first 12 characters in lower case
    std::size_t begin = 0;     // byte offset of the name
    std::size_t end = 0;       // byte offset past it
    bool definition = false;   // a definition, not a reference
    LabelKind kind = LK_NONE;  // a definition: the statement it names; a reference: the kind it demands
};

// The labels of a source, in the order written. A quick reading of the
// source's shape (comments, quotes, brackets, parentheses), not a
// compilation: it serves the editor also while the source has errors.
std::vector<LabelUse> labelUses(const std::string& text);

// ASCII letters of `text` in lower case, as the compiler compares words.
std::string lowerCase(std::string text);

// The key of a label name: its first maxLabelName characters in lower case.
std::string labelKey(const std::string& name);

enum CompletionKind {
    CK_NONE,       // in a comment or a quoted text, or where nothing is offered
    CK_KEY_NAME,   // after an open [
    CK_STATEMENT,  // where a statement may begin
    CK_LABEL,      // in the parentheses of a reference
    CK_ENTRY       // in a statement's or an item's parentheses, where an entry (or yes, no) may stand
};

// What may be written at byte `offset` and where the word being written begins.
struct CompletionPlace {
    CompletionKind kind = CK_NONE;        // what is offered
    LabelKind labelKind = LK_NONE;        // CK_LABEL: the kind of label the reference demands
    std::vector<const char*> entryNames;  // CK_ENTRY: the words that may stand there, in the language's order
    std::size_t wordBegin = 0;            // byte offset where the word being written begins
};

CompletionPlace completionPlace(const std::string& text, std::size_t offset);

// The bytes between [ and ] around byte `offset`, as [begin, end) offsets;
// false when `offset` is not inside a key reference.
bool keyReferenceAt(const std::string& text, std::size_t offset, std::size_t& begin, std::size_t& end);

// A menu statement of the source: from its label (or its keyword) to its
// closing parenthesis.
struct MenuStatement {
    std::size_t begin = 0;  // byte offset of its label, or of the keyword when it has none
    std::size_t end = 0;    // byte offset past its closing parenthesis; the text's end when it has none
    std::string label;      // its label as written; empty when it has none
};

// The menu statements in the order written: the compiler makes one menu of
// each, in this order, so the n-th is the n-th menu of the program.
std::vector<MenuStatement> menuStatements(const std::string& text);

// A quoted text that a menu's box shows: a title, footer or item text.
struct BoxText {
    std::size_t begin = 0;      // byte offset of its opening quote
    std::size_t end = 0;        // byte offset past its closing quote (or its line's end)
    std::string entry;          // title, footer or item, in lower case
    std::string text;           // what it stands for: the bytes between the quotes, a doubled quote once
    std::size_t menuIndex = 0;  // the menu statement that holds it, an index into menuStatements
};

// The box text written around byte `offset`; false when there is none.
bool boxTextAt(const std::string& text, std::size_t offset, BoxText& found);

// A label name as the compiler reads one: a letter or _, then letters, digits and _.
bool isLabelName(const std::string& name);

}  // namespace lsp
