// Positions in UTF-16 units, edits, and what the quick reading of a source
// finds: the labels and what may be written at a place.
#include <gtest/gtest.h>

#include "lsp/document.h"

namespace {

using lsp::Position;

TEST(Document, PositionsCountUtf16UnitsAndClamp) {
    // "é" is two bytes and one unit, "𝄞" four bytes and two units.
    const std::string text =
        "a\xC3\xA9\xF0\x9D\x84\x9E"
        "b\r\nxy";
    lsp::LineIndex lines = lsp::indexLines(text);
    struct Row {
        Position position;
        std::size_t offset;
    };
    const Row rows[] = {
        {{0, 0}, 0},  {{0, 1}, 1},           {{0, 2}, 3},
        {{0, 4}, 7},  {{0, 5}, 8},           {{0, 99}, 8},  // past the line's end: before its CR LF
        {{1, 1}, 11}, {{7, 0}, text.size()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.position.line) + ":" + std::to_string(row.position.character));
        EXPECT_EQ(lsp::offsetOf(text, lines, row.position), row.offset);
    }
    Position inside = lsp::positionOf(text, lines, 5);  // inside the four-byte sequence
    EXPECT_EQ(inside.line, 0u);
    EXPECT_EQ(inside.character, 2u);

    std::string edited = text;
    lsp::applyEdit(edited, lsp::Range{{0, 2}, {1, 1}}, "-");  // from after "é" to after "x"
    EXPECT_EQ(edited, "a\xC3\xA9-y");
}

TEST(Document, LabelsByKindAndSignificantLength) {
    const std::string text =
        "LongMenuName1: menu (item ('x' menu (longmenuname2))) ; Not: a label\n"
        "B: button (keys ('menu (Q)' [up])) mouse (left (B) cursor (C)) C: cursor (up ([up]))\n";
    std::vector<lsp::LabelUse> uses = lsp::labelUses(text);
    ASSERT_EQ(uses.size(), 6u);
    EXPECT_TRUE(uses[0].definition);
    EXPECT_EQ(uses[0].kind, LK_MENU);
    EXPECT_EQ(uses[1].key, uses[0].key);  // the same to the compiler: 12 characters count
    EXPECT_FALSE(uses[1].definition);
    EXPECT_EQ(uses[2].name, "B");
    EXPECT_EQ(uses[2].kind, LK_BUTTON);
    EXPECT_EQ(uses[3].kind, LK_BUTTON);  // mouse left ( ) names a button
    EXPECT_EQ(uses[4].kind, LK_CURSOR);
    EXPECT_TRUE(uses[5].definition);
    EXPECT_EQ(uses[5].kind, LK_CURSOR);
}

TEST(Document, WhatMayBeWrittenWhere) {
    struct Row {
        const char* text;  // the cursor stands at its end
        lsp::CompletionKind kind;
        LabelKind labelKind;
        const char* entries = "";  // CK_ENTRY: the words offered, separated by blanks
    };
    const Row rows[] = {
        {"", lsp::CK_STATEMENT, LK_NONE},
        {"M: men", lsp::CK_STATEMENT, LK_NONE},
        {"B: button (keys ([c-", lsp::CK_KEY_NAME, LK_NONE},
        {"B: button (menu (", lsp::CK_LABEL, LK_MENU},
        {"M: menu (item ('a' button (X", lsp::CK_LABEL, LK_BUTTON},
        {"mouse (right (", lsp::CK_LABEL, LK_BUTTON},
        {"C: cursor (left (", lsp::CK_NONE, LK_NONE},   // keystrokes, not a label
        {"M: menu (title ('[", lsp::CK_NONE, LK_NONE},  // inside quotes
        {"; menu (", lsp::CK_NONE, LK_NONE},            // inside a comment
        {"M: menu (", lsp::CK_ENTRY, LK_NONE, "title footer width item"},
        {"M: MENU (title ('a') it", lsp::CK_ENTRY, LK_NONE, "title footer width item"},
        {"M: menu (item (\"Save\", ", lsp::CK_ENTRY, LK_NONE, "keys menu cursor button"},
        {"M: menu (item (", lsp::CK_ENTRY, LK_NONE, "keys menu cursor button"},  // the text may be left out
        {"B: button (keys ([up]) ", lsp::CK_ENTRY, LK_NONE, "keys menu cursor button"},
        {"C: cursor (", lsp::CK_ENTRY, LK_NONE, "left right up down"},
        {"mouse (left (B) ", lsp::CK_ENTRY, LK_NONE, "left middle right cursor"},
        {"novicemode (", lsp::CK_ENTRY, LK_NONE, "yes no"},
        {"M: menu (width (", lsp::CK_NONE, LK_NONE},  // a number
        {"sensitivity (", lsp::CK_NONE, LK_NONE},
        {"M: menu (item ('a' keys (", lsp::CK_NONE, LK_NONE},  // keystrokes
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        lsp::CompletionPlace place = lsp::completionPlace(text, text.size());
        EXPECT_EQ(place.kind, row.kind);
        EXPECT_EQ(place.labelKind, row.labelKind);
        std::string entries;
        for (const char* name : place.entryNames) entries += std::string(entries.empty() ? "" : " ") + name;
        EXPECT_EQ(entries, row.entries);
    }
}

TEST(Document, MenuStatementsAndTheirTexts) {
    const std::string text =
        "Edit: menu (title ('T') item ('a''b' keys ('q')))\n"
        "comment ('not a box')\n"
        "menu (footer (\"F\") item ()) Open: button (menu (Edit))\n"
        "Half: menu (item ('z";
    std::vector<lsp::MenuStatement> menus = lsp::menuStatements(text);
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].label, "Edit");
    EXPECT_EQ(text.substr(menus[0].begin, menus[0].end - menus[0].begin),
              "Edit: menu (title ('T') item ('a''b' keys ('q')))");
    EXPECT_EQ(menus[1].label, "");
    EXPECT_EQ(text.substr(menus[1].begin, menus[1].end - menus[1].begin), "menu (footer (\"F\") item ())");
    EXPECT_EQ(menus[2].label, "Half");  // never opened: it runs to the text's end
    EXPECT_EQ(menus[2].end, text.size());

    struct Row {
        const char* at;  // the cursor stands on the first occurrence of this
        bool found;
        const char* entry;
        const char* text;
        std::size_t menu;
    };
    const Row rows[] = {
        {"'T'", true, "title", "T", 0},  {"b' keys", true, "item", "a'b", 0}, {"'q'", false, "", "", 0},
        {"not a box", false, "", "", 0}, {"\"F\"", true, "footer", "F", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        lsp::BoxText box;
        ASSERT_EQ(lsp::boxTextAt(text, text.find(row.at), box), row.found);
        if (!row.found) continue;
        EXPECT_EQ(box.entry, row.entry);
        EXPECT_EQ(box.text, row.text);
        EXPECT_EQ(box.menuIndex, row.menu);
    }
}

}  // namespace
