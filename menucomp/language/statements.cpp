#include "menucomp/language/statements.h"

#include <cstring>

#include "menucomp/language/handlers.h"
#include "menucomp/language/labels.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/scanner.h"
#include "menucomp/source/store.h"

namespace menucomp {

using enum contract::HeaderWord;
using contract::commentLineEnd;
using contract::SettingsWord;

namespace {

std::int16_t& settingsWord(ParseState& c, SettingsWord word) { return c.definitions.settings.words[word]; }

// Closes a settings, exitmenu or comment statement: a label prefix in front of
// one of them names nothing.
void endSettingsStatement(ParseState& c) {
    expect(c, ")");
    c.definitions.pendingLabel = nullptr;
}

// sensitivity ( [number] [,] [number] ) and hysteresis ( [number] [,] [number] )
// A number left out is reset to its default, whatever an earlier statement set.
void pairStatement(ParseState& c, SettingsWord first, std::int16_t byDefault) {
    endRecovery(c);
    expect(c, "(");
    if (!readNumber(c, settingsWord(c, first))) settingsWord(c, first) = byDefault;
    accept(c, ",");
    SettingsWord second = static_cast<SettingsWord>(first + 1);
    if (!readNumber(c, settingsWord(c, second))) settingsWord(c, second) = byDefault;
    endSettingsStatement(c);
}

// reversevideo ( yes | no ), and likewise fixedmenu, enablebeep, enablekbdint,
// novicemode and expertmode.
void flagStatement(ParseState& c, SettingsWord flag) {
    endRecovery(c);
    expect(c, "(");
    if (acceptKeyword(c, "yes")) {
        settingsWord(c, flag) = 1;
    } else if (acceptKeyword(c, "no")) {
        settingsWord(c, flag) = 0;
    } else {
        reportError(c, "Invalid Flag - `Yes' or `No' expected");
    }
    endSettingsStatement(c);
}

// menucenter ( number [,] number )
// The values are checked at the end of the source, against fixedmenu.
void menucenterStatement(ParseState& c) {
    endRecovery(c);
    expect(c, "(");
    if (!readNumber(c, settingsWord(c, SW_MENU_CENTER_COLUMN))) reportError(c, "No column definition");
    accept(c, ",");
    if (!readNumber(c, settingsWord(c, SW_MENU_CENTER_ROW))) reportError(c, "No row definition");
    endSettingsStatement(c);
}

// exitmenu ( [string] )
// Menus read after it end with this text; without a string the text is empty.
void exitmenuStatement(ParseState& c) {
    endRecovery(c);
    expect(c, "(");
    char* text = readString(c);
    Definitions& d = c.definitions;
    d.exitText = text != nullptr ? text : "";
    if (d.recordsForgotten) {
        // The text lies among the records the next statement lets go.
        d.lastingExitText = d.exitText;
        d.exitText = d.lastingExitText.c_str();
    }
    endSettingsStatement(c);
}

// comment ( [string] )
// The comment lines form the message the menu program prints once loaded.
void commentStatement(ParseState& c) {
    endRecovery(c);
    expect(c, "(");
    if (char* text = readString(c)) {
        CommentLine* line = newRecord<CommentLine>(c.storage);
        line->text = text;
        appendToList(c.definitions.comments, line);
        countImageBytes(c.definitions, static_cast<std::uint32_t>(std::strlen(text) + std::strlen(commentLineEnd)));
    }
    endSettingsStatement(c);
}

enum StatementKind {
    SK_PAIR,
    SK_FLAG,
    SK_MENUCENTER,
    SK_EXITMENU,
    SK_COMMENT,
    SK_CURSOR,
    SK_BUTTON,
    SK_MENU,
    SK_MOUSE
};

struct StatementKeyword {
    const char* keyword;     // whole word, any case
    StatementKind kind;      // which handler runs
    SettingsWord word;       // the settings word it sets, for the settings statements
    std::int16_t byDefault;  // the value of a number left out, for the pair statements
};

// Keywords in the order they are tried; "menu" comes before "mouse" and
// "menucenter" is tried long before "menu", and the whole-word rule keeps
// them apart in any case.
const StatementKeyword statementKeywords[] = {
    {"sensitivity", SK_PAIR, SW_SENSITIVITY_1, 10},
    {"hysteresis", SK_PAIR, SW_HYSTERESIS_1, 2},
    {"reversevideo", SK_FLAG, SW_REVERSE_VIDEO, 0},
    {"fixedmenu", SK_FLAG, SW_FIXED_MENU, 0},
    {"menucenter", SK_MENUCENTER, SW_MENU_CENTER_COLUMN, 0},
    {"enablebeep", SK_FLAG, SW_ENABLE_BEEP, 0},
    {"enablekbdint", SK_FLAG, SW_ENABLE_KBD_INT, 0},
    {"novicemode", SK_FLAG, SW_NOVICE_MODE, 0},
    {"expertmode", SK_FLAG, SW_EXPERT_MODE, 0},
    {"exitmenu", SK_EXITMENU, SW_SIGNATURE, 0},
    {"comment", SK_COMMENT, SW_SIGNATURE, 0},
    {"cursor", SK_CURSOR, SW_SIGNATURE, 0},
    {"button", SK_BUTTON, SW_SIGNATURE, 0},
    {"menu", SK_MENU, SW_SIGNATURE, 0},
    {"mouse", SK_MOUSE, SW_SIGNATURE, 0},
};

void runStatement(ParseState& c, const StatementKeyword& statement) {
    switch (statement.kind) {
    case SK_PAIR:
        pairStatement(c, statement.word, statement.byDefault);
        break;
    case SK_FLAG:
        flagStatement(c, statement.word);
        break;
    case SK_MENUCENTER:
        menucenterStatement(c);
        break;
    case SK_EXITMENU:
        exitmenuStatement(c);
        break;
    case SK_COMMENT:
        commentStatement(c);
        break;
    case SK_CURSOR:
        cursorStatement(c);
        break;
    case SK_BUTTON:
        buttonStatement(c);
        break;
    case SK_MENU:
        menuStatement(c);
        break;
    case SK_MOUSE:
        mouseStatement(c);
        break;
    }
}

// Row and column limits of a fixed menu's centre: the 80 by 25 text screen.
constexpr std::int16_t maxCenterRow = 25;
constexpr std::int16_t maxCenterColumn = 80;

// Reported through reportError with recovery as the last statement left it,
// so at most one of them is printed, and none after a statement that ended
// while recovering.
void checkSettings(ParseState& c) {
    if (settingsWord(c, SW_EXPERT_MODE) == 1 && settingsWord(c, SW_NOVICE_MODE) == 1) {
        reportError(c, "Expert and Novice modes cannot both be enabled");
    }
    std::int16_t column = settingsWord(c, SW_MENU_CENTER_COLUMN);
    std::int16_t row = settingsWord(c, SW_MENU_CENTER_ROW);
    if (settingsWord(c, SW_FIXED_MENU) == 1) {
        if (row < 0 || row > maxCenterRow) reportError(c, "MenuCenter Row coordinate out of range");
        if (column < 0 || column > maxCenterColumn) reportError(c, "MenuCenter Column coordinate out of range");
    } else if (settingsWord(c, SW_FIXED_MENU) == 0 && (column != 0 || row != 0)) {
        reportError(c, "Coordinates for MenuCenter not allowed");
    }
}

}  // namespace

bool dispatchStatement(ParseState& c) {
    for (;;) {
        if (currentChar(c) == 0 && c.reader.endOfSource) return false;
        for (const StatementKeyword& statement : statementKeywords) {
            if (acceptKeyword(c, statement.keyword)) {
                runStatement(c, statement);
                return true;
            }
        }
        char name[maxLabelName + 1];
        if (peekIdentifier(c, name) != ':') return false;
        labelPrefix(c);
    }
}

void finishDefinitions(ParseState& c) {
    checkSettings(c);
    checkLabels(c);
    if (c.definitions.comments.head == nullptr) {
        appendToList(c.definitions.comments, newRecord<CommentLine>(c.storage));
    }
}

std::vector<std::string> statementKeywordNames() {
    std::vector<std::string> names;
    for (const StatementKeyword& statement : statementKeywords) names.emplace_back(statement.keyword);
    return names;
}

}  // namespace menucomp
