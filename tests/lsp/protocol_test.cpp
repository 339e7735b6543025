// The real menucomp-lsp fed raw JSON-RPC: each reply checked byte for byte.
#include <gtest/gtest.h>

#include "tests/lsp/session.h"

namespace {

// Feeds the language server whole sessions and compares what it writes with JSON built here as
// text. A test joins its messages into one string, runSession() gives that to a fresh server
// process, and the replies come back as a list in the order written. When a session starts with
// initialize() and didOpen(), bodies[0] is the initialize reply and bodies[1] the diagnostics of
// the opened text, so the request with id 2 is usually answered in bodies[2]. Since the comparison
// is of text, the helpers that build expected JSON must write object keys in the server's order,
// which is alphabetical.
const std::string initializeReply =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"codeLensProvider":{"resolveProvider":false},)"
    R"("completionProvider":{"triggerCharacters":["[","("]},)"
    R"("definitionProvider":true,"documentSymbolProvider":true,)"
    R"("executeCommandProvider":{"commands":["menucomp.preview"]},"hoverProvider":true,"referencesProvider":true,)"
    R"("renameProvider":true,)"
    R"("textDocumentSync":{"change":2,"openClose":true}},"serverInfo":{"name":"menucomp-lsp","version":"1.0.0"}}})";
// The id must stay the one that ending() in session.h gives its shutdown request.
const std::string shutdownReply = R"({"id":99,"jsonrpc":"2.0","result":null})";

// A range within one line, counted from 0, with the end exclusive: in "Quit: button (keys
// ([alt-f4]))" the key name is range(0, 21, 27) and the bracket after it range(0, 27, 28). "end"
// comes before "start", and "character" before "line", to keep the keys alphabetical.
std::string range(int line, int start, int end) {
    return R"({"end":{"character":)" + std::to_string(end) + R"(,"line":)" + std::to_string(line) +
           R"(},"start":{"character":)" + std::to_string(start) + R"(,"line":)" + std::to_string(line) + "}}";
}

// Severity is the protocol's number: 1 is an error, 3 an information. The message goes through
// quoted(), so it is passed as plain text, not as JSON.
std::string diagnostic(int line, int start, int end, int severity, const std::string& message) {
    return R"({"message":)" + quoted(message) + R"(,"range":)" + range(line, start, end) + R"(,"severity":)" +
           std::to_string(severity) + R"(,"source":"menucomp"})";
}

// The comma goes in only once the list holds something, so an empty vector gives "diagnostics":[],
// which is what the tests expect for a text without mistakes and for a closed document.
std::string published(const std::vector<std::string>& diagnostics) {
    std::string list;
    for (const std::string& d : diagnostics) list += (list.empty() ? "" : ",") + d;
    return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" + list +
           R"(],"uri":")" + testUri + R"("}})";
}

// Takes its URI from testUri, so it can describe only places in the document that didOpen()
// opened.
std::string location(int line, int start, int end) {
    return R"({"range":)" + range(line, start, end) + R"(,"uri":")" + testUri + R"("})";
}

// The json is inserted as it is: pass "null" for a null result, and put plain text through
// quoted() first.
std::string result(int id, const std::string& json) {
    return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":)" + json + "}";
}

// The id is text inserted without quotes, because a message whose id could not be read is answered
// with null; a numbered request passes its number, such as "7".
std::string error(const std::string& id, int code, const std::string& message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":)" + quoted(message) + R"(},"id":)" + id +
           R"(,"jsonrpc":"2.0"})";
}

TEST(Protocol, LifecycleAndExitStatus) {
    // The "initialized" notification has no id and gets no reply, so only initialize and shutdown
    // appear in the list.
    SessionResult clean = runSession(initialize() + notification("initialized") + ending());
    EXPECT_EQ(clean.bodies, (std::vector<std::string>{initializeReply, shutdownReply}));
    EXPECT_EQ(clean.status, 0);

    // exit without shutdown, and input that just ends, are failures.
    EXPECT_EQ(runSession(initialize() + notification("exit")).status, 1);
    // The initialize reply must be written even though the input ends right after it; only the
    // exit status tells that the session was cut short.
    SessionResult ended = runSession(initialize());
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.bodies, (std::vector<std::string>{initializeReply}));
}

// The key name alt-f4 is wrong on purpose, and close enough to a-f4 to bring a suggestion with the
// error.
const std::string mistake =
    "Quit: button (keys ([alt-f4]))\n"
    "mouse (left (Quit))\n";

TEST(Protocol, DiagnosticsOnOpenWithTheirNotes) {
    SessionResult run = runSession(initialize() + didOpen(mistake) + ending());
    ASSERT_EQ(run.bodies.size(), 3u);
    // The error stands on the "]" at column 27, just after the name, while the note covers the
    // name itself, columns 21 to 27. Both come in one publication, the error first.
    EXPECT_EQ(run.bodies[1], published({diagnostic(0, 27, 28, 1, "Invalid keyname alt-f4"),
                                        diagnostic(0, 21, 27, 3, "did you mean [a-f4]?")}));
}

TEST(Protocol, IncrementalEditsInUtf16Units) {
    // "é" is one UTF-16 unit, "𝄞" two; the edit after them must land on the
    // right bytes. The first edit spells the key right, the second breaks
    // the flag on the second line after a tab.
    const std::string source =
        "comment ('\xC3\xA9\xF0\x9D\x84\x9E') Quit: button (keys ([alt-f4]))\n"
        "\treversevideo (yes)\nmouse (left (Quit))\n";
    // Both edits travel in one didChange. The first replaces "alt", columns 37 to 40 in UTF-16
    // units; in bytes it starts at 40, because the two characters before it take six bytes but
    // only three units. The second replaces "yes" on the next line, where the tab counts as one
    // unit, and the first edit does not move it.
    std::string changes = notification(
        "textDocument/didChange", std::string(R"({"textDocument":{"uri":")") + testUri +
                                      R"(","version":2},"contentChanges":[{"range":{"start":{"line":0,"character":37},)"
                                      R"("end":{"line":0,"character":40}},"text":"a"},)"
                                      R"({"range":{"start":{"line":1,"character":15},"end":{"line":1,"character":18}},)"
                                      R"("text":"maybe"}]})");
    // Four messages are expected, not five: the two edits of one notification lead to a single
    // publication.
    SessionResult run = runSession(initialize() + didOpen(source) + changes + ending());
    ASSERT_EQ(run.bodies.size(), 4u);
    // The published columns are UTF-16 units too: the name starts at 37, not at its byte offset
    // 40.
    EXPECT_EQ(run.bodies[1], published({diagnostic(0, 43, 44, 1, "Invalid keyname alt-f4"),
                                        diagnostic(0, 37, 43, 3, "did you mean [a-f4]?")}));
    // The key error is gone, which shows that the first edit hit the right bytes, and the new
    // error covers the five letters of "maybe", columns 15 to 20.
    EXPECT_EQ(run.bodies[2], published({diagnostic(1, 15, 20, 1, "Invalid Flag - `Yes' or `No' expected")}));
}

TEST(Protocol, FullChangeAndClose) {
    // A content change without a range replaces the whole text, unlike the edits of the test
    // above.
    std::string change = notification("textDocument/didChange",
                                      std::string(R"({"textDocument":{"uri":")") + testUri +
                                          R"(","version":2},"contentChanges":[{"text":"mouse (left (B))\n"}]})");
    std::string close =
        notification("textDocument/didClose", std::string(R"({"textDocument":{"uri":")") + testUri + R"("}})");
    SessionResult run = runSession(initialize() + didOpen("") + change + close + ending());
    ASSERT_EQ(run.bodies.size(), 5u);
    // An empty text is itself a mistake, reported with an empty range at the very start.
    EXPECT_EQ(run.bodies[1], published({diagnostic(0, 0, 0, 1, "Invalid statement")}));
    EXPECT_EQ(run.bodies[2], published({diagnostic(0, 13, 14, 1, "Label B is not defined")}));
    // Closing publishes an empty list, so that an editor drops the marks it still shows for the
    // document.
    EXPECT_EQ(run.bodies[3], published({}));
}

TEST(Protocol, Utf8Setting) {
    // The three bytes of the euro sign are one UTF-16 unit, hence the range 10 to 11 in the
    // diagnostic below.
    const std::string source = "comment ('\xE2\x82\xAC')\n";  // the euro sign: code page 437 has none
    SessionResult asCp437 = runSession(initialize() + didOpen(source) + ending());
    // The same source is opened in two separate sessions, since the setting is given in the
    // initialize request.
    SessionResult asUtf8 = runSession(initialize(R"({"utf8":true})") + didOpen(source) + ending());
    ASSERT_EQ(asCp437.bodies.size(), 3u);
    ASSERT_EQ(asUtf8.bodies.size(), 3u);
    EXPECT_EQ(asCp437.bodies[1], published({}));
    EXPECT_EQ(asUtf8.bodies[1], published({diagnostic(0, 10, 11, 1, "Character U+20AC has no code page 437 form")}));
}

const std::string labelled =
    "Quit: button (keys ([a-f4]))\n"
    "Main: menu (item ('Quit' button (Quit)) item ('Again' menu ( )))\n"
    "Move: cursor (up ([up]))\n"
    "mouse (left (Quit) right (Quit) cursor (Move))\n";

TEST(Protocol, CompletionOfKeysStatementsAndLabels) {
    // The four cursors stand after the "a" of [a-f4], in the empty parentheses of the last menu
    // entry, on the empty line after the final newline, and inside the title 'Quit'.
    SessionResult run =
        runSession(initialize() + didOpen(labelled) + request(2, "textDocument/completion", at(0, 22)) +
                   request(3, "textDocument/completion", at(1, 60)) + request(4, "textDocument/completion", at(4, 0)) +
                   request(5, "textDocument/completion", at(1, 20)) + ending());
    ASSERT_EQ(run.bodies.size(), 7u);
    // The edit replaces only what stands before the cursor, column 21 to 22, and not the rest of
    // the key name after it.
    const std::string keyItem =
        R"({"detail":"scan code 6Bh, character 00h","kind":21,"label":"a-f4","textEdit":{"newText":"a-f4","range":)" +
        range(0, 21, 22) + "}}";
    // Only this item is looked for, not the whole list, so other keys may be offered beside it.
    EXPECT_NE(run.bodies[2].find(keyItem), std::string::npos) << run.bodies[2];
    // A menu ( entry offers the menu labels only.
    EXPECT_EQ(run.bodies[3],
              result(3, R"({"isIncomplete":false,"items":[{"detail":"menu","kind":18,"label":"Main","textEdit":)"
                        R"({"newText":"Main","range":)" +
                            range(1, 60, 60) + "}}]}"));
    // At the start of a line statement names are offered; two of them stand for the list.
    EXPECT_NE(run.bodies[4].find(R"("label":"menucenter")"), std::string::npos);
    EXPECT_NE(run.bodies[4].find(R"("label":"mouse")"), std::string::npos);
    // Inside a quoted title nothing is offered.
    EXPECT_EQ(run.bodies[5], result(5, R"({"isIncomplete":false,"items":[]})"));
}

TEST(Protocol, CompletionOfEntriesInAnItem) {
    // Both lines break off with parentheses open, as while typing, and the places must still be
    // recognised. The cursors stand at the end of each line, after "ke" and after "(right (".
    const std::string source = "M: menu (item ('Save', ke\nmouse (right (";
    SessionResult run = runSession(initialize() + didOpen(source) + request(2, "textDocument/completion", at(0, 25)) +
                                   request(3, "textDocument/completion", at(1, 14)) + ending());
    ASSERT_EQ(run.bodies.size(), 5u);
    std::string items;
    // The list is not narrowed to the typed "ke": all four entries are expected, in this order,
    // each with an edit that replaces columns 23 to 25. Choosing among them is left to the editor.
    for (const char* name : {"keys", "menu", "cursor", "button"}) {
        items += std::string(items.empty() ? "" : ",") + R"({"kind":14,"label":")" + name +
                 R"(","textEdit":{"newText":")" + name + R"(","range":)" + range(0, 23, 25) + "}}";
    }
    EXPECT_EQ(run.bodies[2], result(2, R"({"isIncomplete":false,"items":[)" + items + "]}"));
    // Inside a reference's parentheses: labels, not entries (here none is defined).
    EXPECT_EQ(run.bodies[3], result(3, R"({"isIncomplete":false,"items":[]})"));
}

// The width a menu's text takes and the width of its box, as the compiler
// makes it: every row's cursor stands on the quoted text of line 1.
TEST(Protocol, HoverOnAMenuText) {
    // Five characters more than the 80 that a string keeps, so the last row sees both the
    // shortening and a box wider than the screen.
    const std::string longText(85, 'x');
    struct Row {
        const char* name;
        std::string source;
        int character;
        std::string expected;
    };
    // Without a width entry the box is four columns wider than its widest text: 9 gives 13 for the
    // title, 23 gives 27 for the long exit text, and 80 gives 84. The menu with only 'b' still
    // gets 15, as the exit item "Exit Pop-up" takes 11 columns. A width entry gives the width of
    // the box itself, so 40 stays 40.
    const Row rows[] = {
        {"a character of two bytes is one column; the exit item counts too",
         "exitmenu ('Close')\nEdit: menu (title ('Caf\xC3\xA9 menu') item ('Cut'))\n", 20,
         "'Caf\xC3\xA9 menu': 9 columns in the box (code page 437 characters)\n"
         "the box of menu Edit: 13 columns, frame included; this text sets its width"},
        {"a doubled quote is one column; the exit text is wider",
         "exitmenu ('A much longer exit text')\nM: menu (item ('It''s'))\n", 16,
         "'It''s': 4 columns in the box (code page 437 characters)\n"
         "the box of menu M: 27 columns, frame included"},
        {"a width entry widens an unlabelled menu's box", "expertmode (yes)\nmenu (width (40) footer (\"x\"))\n", 26,
         "\"x\": 1 column in the box (code page 437 characters)\nthe box of this menu: 40 columns, frame included"},
        {"the second menu's box, not the first's", "A: menu (item ('wide enough'))\nB: menu (item ('b'))\n", 16,
         "'b': 1 column in the box (code page 437 characters)\nthe box of menu B: 15 columns, frame included"},
        {"a string keeps 80 characters; the box is then too wide",
         "expertmode (yes)\nM: menu (item ('" + longText + "'))\n", 16,
         "'" + longText +
             "': 85 characters, of which a string keeps the first 80: 80 columns in the box (code page 437 "
             "characters)\nthe box of menu M: 84 columns, frame included; this text sets its width; wider than the "
             "screen's 80 columns"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionResult run = runSession(initialize() + didOpen(row.source) +
                                       request(2, "textDocument/hover", at(1, row.character)) + ending());
        ASSERT_EQ(run.bodies.size(), 4u);
        // Looks for the hover's text only; the range that comes with it is not compared here.
        EXPECT_NE(run.bodies[2].find(R"("value":)" + quoted(row.expected)), std::string::npos) << run.bodies[2];
    }
}

// Has a labelled and an unlabelled menu, to show both forms of the lens title, and a button that
// refers to a menu without being a menu statement. The item 'Open' and the label Open are separate
// things.
const std::string twoMenus =
    "File: menu (title ('File') item ('Open' keys ([f3])) item ('Quit' button (Quit)))\n"
    "menu (item ('x'))\n"
    "Quit: button (keys ([a-x]))\n"
    "Open: button (menu (File))\n"
    "mouse (right (Open))\n";

// Builds the params the client sends: the document's URI and a position, as the two arguments of
// the command. These are input to the server, so their key order does not matter.
std::string command(int line, int character) {
    return R"({"command":"menucomp.preview","arguments":[")" + std::string(testUri) + R"(",{"line":)" +
           std::to_string(line) + R"(,"character":)" + std::to_string(character) + "}]}";
}

TEST(Protocol, PreviewByCodeLensAndCommand) {
    SessionResult run = runSession(
        initialize() + didOpen(twoMenus) +
        request(2, "textDocument/codeLens", std::string(R"({"textDocument":{"uri":")") + testUri + R"("}})") +
        request(3, "workspace/executeCommand", command(0, 40)) + ending());
    // The command accounts for two of the six messages, a showMessage notification and then its
    // own result.
    ASSERT_EQ(run.bodies.size(), 6u);
    // The lens carries the command ready to run, with column 0 of the menu's line as its position.
    auto lens = [](int line, int end, const std::string& title) {
        return R"({"command":{"arguments":[")" + std::string(testUri) + R"(",{"character":0,"line":)" +
               std::to_string(line) + R"(}],"command":"menucomp.preview","title":")" + title + R"("},"range":)" +
               range(line, 0, end) + "}";
    };
    // The ranges cover the first word of each statement, the label File or, where there is no
    // label, the keyword menu; both happen to be four letters long.
    EXPECT_EQ(run.bodies[2],
              result(2, "[" + lens(0, 4, "Preview menu File") + "," + lens(1, 4, "Preview this menu") + "]"));
    // menuview's own drawing of the menu: as a message, and as the result.
    const std::string drawing =
        "Menu File  (3 items, 15 x 5)\n"
        "  ┌─── File ────┐\n"
        "  │    Open     │  keys([f3])\n"
        "  │    Quit     │  button(Quit)\n"
        "  │ Exit Pop-up │\n"
        "  └─────────────┘\n";
    // The message comes before the result of the command, and type 3 marks it as information. In
    // the drawing the exit item counts as the third item, and its 11 columns plus 4 give the width
    // of 15.
    EXPECT_EQ(run.bodies[3], R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":)" +
                                 quoted(drawing) + R"(,"type":3}})");
    EXPECT_EQ(run.bodies[4], result(3, quoted(drawing)));
}

TEST(Protocol, PreviewRefusals) {
    const std::string broken = "M: menu (item ('x' keys ([nokey]))) mouse (right (M))\n";
    const std::string noArguments = R"({"command":"menucomp.preview"})";
    struct Row {
        const char* name;
        std::string source;
        std::string params;
        int code;
        std::string message;
    };
    // The first two rows have proper arguments but no menu can be drawn, which is code -32803,
    // request failed. The last two are wrong in the params themselves, code -32602.
    const Row rows[] = {
        {"outside any menu", twoMenus, command(3, 2), -32803, "there is no menu statement here to preview"},
        {"a source that does not compile", broken, command(0, 3), -32803,
         "the source does not compile yet; the preview needs its menus"},
        {"no arguments", twoMenus, noArguments, -32602,
         "menucomp.preview takes the document's URI and a position in a menu statement"},
        {"another command", twoMenus, R"({"command":"menucomp.other","arguments":[]})", -32602,
         "unknown command menucomp.other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionResult run = runSession(initialize() + didOpen(row.source) +
                                       request(2, "workspace/executeCommand", row.params) + ending());
        // A refusal is a single error reply: no showMessage comes with it, or there would be five
        // messages.
        ASSERT_EQ(run.bodies.size(), 4u);
        EXPECT_EQ(run.bodies[2], error("2", row.code, row.message));
    }
}

TEST(Protocol, DefinitionReferencesAndSymbols) {
    // The second and third requests differ only in includeDeclaration, and both start from the
    // definition of Quit. The definition request with id 5 points at the keyword cursor, which is
    // no label.
    SessionResult run = runSession(
        initialize() + didOpen(labelled) + request(2, "textDocument/definition", at(3, 14)) +
        request(3, "textDocument/references", at(0, 2, R"(,"context":{"includeDeclaration":true})")) +
        request(4, "textDocument/references", at(0, 2, R"(,"context":{"includeDeclaration":false})")) +
        request(5, "textDocument/definition", at(2, 10)) +
        request(6, "textDocument/documentSymbol", std::string(R"({"textDocument":{"uri":")") + testUri + R"("}})") +
        ending());
    ASSERT_EQ(run.bodies.size(), 8u);
    EXPECT_EQ(run.bodies[2], result(2, "[" + location(0, 0, 4) + "]"));
    EXPECT_EQ(run.bodies[3], result(3, "[" + location(0, 0, 4) + "," + location(1, 33, 37) + "," + location(3, 13, 17) +
                                           "," + location(3, 26, 30) + "]"));
    EXPECT_EQ(run.bodies[4],
              result(4, "[" + location(1, 33, 37) + "," + location(3, 13, 17) + "," + location(3, 26, 30) + "]"));
    // A place without a label gives a null result, not an error.
    EXPECT_EQ(run.bodies[5], result(5, "null"));
    // Both ranges are the label's name, which ends at column 4 for all three labels. The kinds are
    // the protocol's symbol numbers, used to give each sort of statement its own look: 12 for a
    // button, 2 for a menu, 5 for a cursor.
    auto symbol = [](const std::string& name, const std::string& detail, int kind, int line) {
        return R"({"detail":")" + detail + R"(","kind":)" + std::to_string(kind) + R"(,"name":")" + name +
               R"(","range":)" + range(line, 0, 4) + R"(,"selectionRange":)" + range(line, 0, 4) + "}";
    };
    EXPECT_EQ(run.bodies[6], result(6, "[" + symbol("Quit", "button", 12, 0) + "," + symbol("Main", "menu", 2, 1) +
                                           "," + symbol("Move", "cursor", 5, 2) + "]"));
}

TEST(Protocol, HoverOnKeysAndLabels) {
    SessionResult run =
        runSession(initialize() + didOpen(labelled) + request(2, "textDocument/hover", at(0, 22)) +
                   request(3, "textDocument/hover", at(3, 14)) + request(4, "textDocument/hover", at(2, 19)) +
                   request(5, "textDocument/hover", at(0, 8)) + ending());
    ASSERT_EQ(run.bodies.size(), 7u);
    auto hover = [](int id, const std::string& text, const std::string& where) {
        return result(id, R"({"contents":{"kind":"plaintext","value":)" + quoted(text) + R"(},"range":)" + where + "}");
    };
    // The hover covers the whole key name, columns 21 to 25, wherever in it the cursor stands; the
    // completion at the same position covers only the part before it.
    EXPECT_EQ(run.bodies[2],
              hover(2, "[a-f4]: scan code 6Bh, character 00h, types no character (an extended key)", range(0, 21, 25)));
    EXPECT_EQ(run.bodies[3],
              hover(3, "button Quit, defined on line 1:\nQuit: button (keys ([a-f4]))", range(3, 13, 17)));
    EXPECT_EQ(run.bodies[4],
              hover(4, "[up]: scan code 48h, character 00h, types no character (an extended key)", range(2, 19, 21)));
    EXPECT_EQ(run.bodies[5], result(5, "null"));
}

TEST(Protocol, RenameEveryUseOrRefuseACollision) {
    // The new name is added through the extra argument of at(), which puts it beside the position
    // in the params.
    auto renameTo = [](int id, int line, int character, const std::string& name) {
        return request(id, "textDocument/rename", at(line, character, R"(,"newName":)" + quoted(name)));
    };
    // The server only returns the edits and leaves applying them to the client, so the later
    // requests still see the old names and can be sent in the same session.
    SessionResult run =
        runSession(initialize() + didOpen(labelled) + renameTo(2, 3, 14, "Leave") + renameTo(3, 0, 0, "MOVE") +
                   renameTo(4, 0, 0, "9lives") + renameTo(5, 0, 5, "Leave") + ending());
    ASSERT_EQ(run.bodies.size(), 7u);
    // Has the new name built in, so it fits only the rename to "Leave".
    auto edit = [](int line, int start, int end) {
        return R"({"newText":"Leave","range":)" + range(line, start, end) + "}";
    };
    // The definition and the three uses are all in one list of edits, so that the client changes
    // them together and no reference loses its label.
    EXPECT_EQ(run.bodies[2], result(2, R"({"changes":{")" + std::string(testUri) + R"(":[)" + edit(0, 0, 4) + "," +
                                           edit(1, 33, 37) + "," + edit(3, 13, 17) + "," + edit(3, 26, 30) + "]}}"));
    // MOVE differs from the existing Move only in case; renaming Quit to it would leave two
    // definitions of one label.
    EXPECT_EQ(
        run.bodies[3],
        error("3", -32803, "MOVE would be the same label as Move (only the first 12 characters count, in any case)"));
    EXPECT_EQ(run.bodies[4],
              error("4", -32803, "9lives is not a label name: a letter or _, then letters, digits and _"));
    // Column 5 is the space after "Quit:", just past the label and its colon.
    EXPECT_EQ(run.bodies[5], error("5", -32803, "there is no label here to rename"));
}

// One broken input and the single error it must bring. The input is raw text with its own header,
// because some cases break the header and not the body.
struct MalformedCase {
    const char* name;      // what is wrong
    std::string input;     // sent after initialize
    std::string expected;  // the one reply
};

TEST(Protocol, MalformedMessagesGetTheirErrors) {
    // The codes are those of JSON-RPC: -32700 for what cannot be parsed, -32600 for JSON that is
    // no request, -32601 for an unknown method and -32602 for unusable params. The error carries
    // the request's id once that could be read, and null otherwise; an object is not a valid id,
    // so that case gets null too.
    const MalformedCase cases[] = {
        {"no Content-Length", "Content-Type: x\r\n\r\n",
         error("null", -32700, "the header has no valid Content-Length")},
        {"length not a number", "Content-Length: 12x\r\n\r\n",
         error("null", -32700, "the header has no valid Content-Length")},
        {"not a header line", "hello\r\n\r\n", error("null", -32700, "the header has no valid Content-Length")},
        {"bad JSON", framed("{\"jsonrpc\":"), error("null", -32700, "the message is not JSON")},
        {"not an object", framed("[1,2]"), error("null", -32600, "the message is not a request")},
        {"bad id", framed(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"),
         error("null", -32600, "the message is not a request")},
        {"unknown method", request(7, "textDocument/frobnicate"),
         error("7", -32601, "unknown method textDocument/frobnicate")},
        {"no position",
         request(8, "textDocument/completion", std::string(R"({"textDocument":{"uri":")") + testUri + R"("}})"),
         error("8", -32602, "the request has no position")},
        {"closed document",
         request(9, "textDocument/definition",
                 R"({"textDocument":{"uri":"file:///x"},"position":{"line":0,"character":0}})"),
         error("9", -32602, "the document is not open: file:///x")},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening an empty document puts its diagnostics in bodies[1], so the reply to the broken
        // input is always bodies[2]. The proper ending after it shows whether the server found the
        // start of the next message again.
        SessionResult run = runSession(initialize() + didOpen("") + c.input + ending());
        ASSERT_EQ(run.bodies.size(), 4u) << run.output;
        EXPECT_EQ(run.bodies[2], c.expected);
        EXPECT_EQ(run.bodies[3], shutdownReply);  // the server goes on
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Protocol, TooLargeABodyIsRefusedUnread) {
    // The announced length reaches far beyond the input, so the shutdown and exit that follow
    // count as part of the refused body and are never acted on.
    SessionResult run = runSession(initialize() + "Content-Length: 999999999999\r\n\r\n{}" + ending());
    // The whole list is compared, which also shows that no shutdown reply was written.
    EXPECT_EQ(run.bodies, (std::vector<std::string>{
                              initializeReply, error("null", -32700, "the message is larger than the server takes")}));
    EXPECT_EQ(run.status, 1);  // the rest of the input was its body
}

TEST(Protocol, RequestsBeforeInitializeAndAfterShutdown) {
    // The didOpen before initialize is dropped without an answer: as a notification it cannot get
    // an error, and no diagnostics may appear for it. The second initialize repeats id 1 after the
    // shutdown.
    SessionResult run = runSession(request(2, "textDocument/completion", at(0, 0)) + didOpen("x") + initialize() +
                                   request(3, "shutdown") + request(4, "textDocument/documentSymbol") + initialize() +
                                   notification("exit"));
    // After the shutdown a repeated initialize still gets its own message, not the one that other
    // requests get.
    EXPECT_EQ(run.bodies, (std::vector<std::string>{error("2", -32002, "the server is not initialized"),
                                                    initializeReply, result(3, "null"),
                                                    error("4", -32600, "the server is shut down; only exit is awaited"),
                                                    error("1", -32600, "initialize was already received")}));
    // The refused requests do not spoil the status: a shutdown came before the exit, and that is
    // what counts.
    EXPECT_EQ(run.status, 0);
}

}  // namespace
