/*
 * Answers an editor's JSON-RPC messages about open menu sources, one message at a time. runServer
 * reads a frame, handleMessage parses it and passes it to handleRequest, which replies, or to
 * handleNotification, which changes the stored documents and publishes diagnostics. The Server
 * object carries the state between messages: the text of each open document by URI, the utf8
 * choice made at initialize, and the initialized and shutDown flags that decide what is accepted.
 * Features work on the stored text through the quick reading in lsp/document.h; hover on box
 * texts, the preview and the diagnostics also compile it in memory.
 */
#include "lsp/server.h"

#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "lsp/checks.h"
#include "lsp/document.h"
#include "lsp/protocol.h"
#include "contract/image_layout.h"
#include "menucomp/language/statements.h"
#include "menucomp/source/scanner.h"
#include "menuview/image_reader.h"
#include "menuview/show.h"
#include "menuview/source_text.h"
#include "version/project_version.h"
#include "contract/key_table.h"

using contract::KeyName;
using contract::KeyNameTable;
using contract::maxMenuWidth;
using contract::menuFrameColumns;
using menucomp::maxStringText;
using menucomp::MemoryCompilation;
using menucomp::statementKeywordNames;
using menuview::MenuImage;
using menuview::nameDefinitions;
using menuview::readMenuImage;
using menuview::showMenu;
using menuview::ShowOptions;

namespace lsp {

namespace {

using Json = nlohmann::json;

// Protocol numbers of the kinds shown in the editor.
constexpr int COMPLETION_KEYWORD = 14;
constexpr int COMPLETION_REFERENCE = 18;
constexpr int COMPLETION_CONSTANT = 21;
constexpr int SYMBOL_CLASS = 5;      // a cursor definition
constexpr int SYMBOL_FUNCTION = 12;  // a button definition
constexpr int SYMBOL_MODULE = 2;     // a menu definition
constexpr int SYMBOL_KEY = 20;       // a label in front of anything else
// Promises the editor that changes may come as ranges; didChange has to go on applying them in
// order for this to hold.
constexpr int SYNC_INCREMENTAL = 2;
constexpr int ERROR_REQUEST_FAILED = -32803;  // the request was understood but cannot be carried out
constexpr int MESSAGE_INFO = 3;               // window/showMessage: an information

// The command that shows a menu as menuview draws it; its arguments are the
// document's URI and a position inside the menu statement.
constexpr const char* previewCommand = "menucomp.preview";

// Every message to the client passes through here. The replace handler turns bytes that are not
// valid UTF-8 into the replacement character; the library's default would throw in the middle of
// an answer.
void send(Server& server, const Json& message) {
    writeFrame(*server.out, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void reply(Server& server, const Json& id, const Json& result) {
    send(server, Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

// `id` is null when the request's own id could not be read, as after a parse error.
void replyError(Server& server, const Json& id, int code, const std::string& message) {
    send(server, Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// A field of an object with the type asked for, or null.
const Json* field(const Json& object, const char* name, Json::value_t type) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    if (found == object.end()) return nullptr;
    if (found->type() == type) return &*found;
    // The library keeps signed and unsigned integers as different types, so a request for an
    // unsigned number also takes a signed one that is not negative. -1 and 2.0 both give null.
    if (type == Json::value_t::number_unsigned && found->is_number_integer() && found->get<long long>() >= 0) {
        return &*found;
    }
    return nullptr;
}

// Leaves `position` untouched when a field is missing, negative or not an integer. The numbers are
// not checked against a text here; offsetOf clamps them later.
bool readPosition(const Json& json, Position& position) {
    const Json* line = field(json, "line", Json::value_t::number_unsigned);
    const Json* character = field(json, "character", Json::value_t::number_unsigned);
    if (line == nullptr || character == nullptr) return false;
    position = Position{line->get<std::size_t>(), character->get<std::size_t>()};
    return true;
}

// On false `range` may be half filled, its start read and its end not, so callers use it only
// after true.
bool readRange(const Json& json, Range& range) {
    const Json* start = field(json, "start", Json::value_t::object);
    const Json* end = field(json, "end", Json::value_t::object);
    return start != nullptr && end != nullptr && readPosition(*start, range.start) && readPosition(*end, range.end);
}

Json positionJson(Position position) { return Json{{"line", position.line}, {"character", position.character}}; }

Json rangeJson(Range range) { return Json{{"start", positionJson(range.start)}, {"end", positionJson(range.end)}}; }

// Turns byte offsets, in which the readings of the source count, into the protocol's UTF-16
// positions. On a line that begins with é, byte 2 is character 1. `lines` must be the index of
// this same `text`.
Json rangeOf(const std::string& text, const LineIndex& lines, std::size_t begin, std::size_t end) {
    return rangeJson(Range{positionOf(text, lines, begin), positionOf(text, lines, end)});
}

// The URI of params.textDocument, or empty.
std::string documentUri(const Json& params) {
    // An empty result matches no open document, because didOpen refuses an empty URI; requests
    // then end in the reply that the document is not open.
    const Json* document = field(params, "textDocument", Json::value_t::object);
    const Json* uri = document == nullptr ? nullptr : field(*document, "uri", Json::value_t::string);
    return uri == nullptr ? std::string() : uri->get<std::string>();
}

// Sends the complete list for the document, which replaces the one the editor holds. An empty list
// is sent too: it is what removes the marks of errors that have been corrected. Callers store the
// new text first, since the check reads it from server.documents.
void publishDiagnostics(Server& server, const std::string& uri) {
    Json list = Json::array();
    auto found = server.documents.find(uri);
    if (found != server.documents.end()) {
        for (const Diagnostic& diagnostic : checkDocument(found->second, server.utf8)) {
            list.push_back(Json{{"range", rangeJson(diagnostic.range)},
                                {"severity", diagnostic.severity},
                                {"source", "menucomp"},
                                {"message", diagnostic.message}});
        }
    }
    send(server, Json{{"jsonrpc", "2.0"},
                      {"method", "textDocument/publishDiagnostics"},
                      {"params", {{"uri", uri}, {"diagnostics", list}}}});
}

// Each provider named here needs its branch in handleRequest, as the editor sends requests
// according to this answer. The trigger characters open completion after [ for key names and after
// ( for labels and entries.
Json capabilities() {
    return Json{{"textDocumentSync", {{"openClose", true}, {"change", SYNC_INCREMENTAL}}},
                {"completionProvider", {{"triggerCharacters", {"[", "("}}}},
                {"definitionProvider", true},
                {"referencesProvider", true},
                {"documentSymbolProvider", true},
                {"hoverProvider", true},
                {"renameProvider", true},
                {"codeLensProvider", {{"resolveProvider", false}}},
                {"executeCommandProvider", {{"commands", {previewCommand}}}}};
}

// "&h" and "&d" spell a code; the table's names are what completion offers.
std::string keyDetail(std::uint16_t code) {
    // The high byte is the scan code and the low byte the character: 3B00h gives "scan code 3Bh,
    // character 00h". The code has 16 bits, so each half prints as two digits and the text fits
    // the buffer easily.
    char text[64];
    std::snprintf(text, sizeof text, "scan code %02Xh, character %02Xh", code >> 8, code & 0xFF);
    return text;
}

// Builds the list from the kind of place the cursor stands in. A place where nothing is offered
// gives an empty list, not an error.
Json completionItems(const std::string& text, Position position) {
    LineIndex lines = indexLines(text);
    std::size_t offset = offsetOf(text, lines, position);
    CompletionPlace place = completionPlace(text, offset);
    // The part an accepted item replaces: from the start of the word to the cursor. With `me`
    // typed at bytes 10 and 11 and the cursor at 12, choosing menu replaces [10, 12); what stands
    // after the cursor is kept.
    Json range = rangeOf(text, lines, place.wordBegin, offset);
    Json items = Json::array();
    auto add = [&](const std::string& label, int kind, const std::string& detail) {
        Json item{{"label", label}, {"kind", kind}, {"textEdit", {{"range", range}, {"newText", label}}}};
        if (!detail.empty()) item["detail"] = detail;
        items.push_back(item);
    };
    if (place.kind == CK_KEY_NAME) {
        for (const KeyName& key : KeyNameTable) add(key.name, COMPLETION_CONSTANT, keyDetail(key.code));
    } else if (place.kind == CK_STATEMENT) {
        for (const std::string& name : statementKeywordNames()) add(name, COMPLETION_KEYWORD, "");
    } else if (place.kind == CK_ENTRY) {
        for (const char* name : place.entryNames) add(name, COMPLETION_KEYWORD, "");
    } else if (place.kind == CK_LABEL) {
        std::vector<std::string> seen;
        for (const LabelUse& use : labelUses(text)) {
            // A definition counts only when it names the kind of statement the reference demands,
            // so menu ( offers no button labels. A label whose keyword is not written yet has the
            // kind LK_NONE and is left out.
            if (!use.definition || use.kind != place.labelKind) continue;
            bool again = false;
            // Compared by key, as the compiler does: Main and MAIN are one label, offered once in
            // the spelling of its first definition.
            for (const std::string& key : seen) again = again || key == use.key;
            if (again) continue;
            seen.push_back(use.key);
            add(use.name, COMPLETION_REFERENCE,
                place.labelKind == LK_MENU     ? "menu"
                : place.labelKind == LK_BUTTON ? "button"
                                               : "cursor");
        }
    }
    return Json{{"isIncomplete", false}, {"items", items}};
}

// The label written at `position`, or null.
const LabelUse* labelAt(const std::vector<LabelUse>& uses, std::size_t offset) {
    // The end is included, so a cursor standing right behind the last letter still finds the
    // label. Two names cannot touch, so at most one matches. The pointer leads into `uses`, which
    // must outlive it.
    for (const LabelUse& use : uses) {
        if (offset >= use.begin && offset <= use.end) return &use;
    }
    return nullptr;
}

// Serves both go to definition (`definitions` true, where includeDefinition has no effect) and
// find references. Uses are matched by key alone, so spellings that differ in case or past the
// characters that count are found together, whatever kind each use has.
Json locationsOf(const std::string& uri, const std::string& text, const Json& params, bool definitions,
                 bool includeDefinition) {
    Position position;
    const Json* where = field(params, "position", Json::value_t::object);
    if (where == nullptr || !readPosition(*where, position)) return nullptr;
    LineIndex lines = indexLines(text);
    std::vector<LabelUse> uses = labelUses(text);
    const LabelUse* at = labelAt(uses, offsetOf(text, lines, position));
    // With no label at the cursor, a definition request gets null and a references request an
    // empty list.
    if (at == nullptr) return definitions ? Json(nullptr) : Json::array();
    Json list = Json::array();
    for (const LabelUse& use : uses) {
        if (use.key != at->key) continue;
        // For definitions the references are passed over; for references a definition is passed
        // over only when the client did not ask for it.
        if (definitions ? !use.definition : (use.definition && !includeDefinition)) continue;
        list.push_back(Json{{"uri", uri}, {"range", rangeOf(text, lines, use.begin, use.end)}});
    }
    if (definitions && list.empty()) return nullptr;
    return list;
}

const char* kindName(LabelKind kind) {
    return kind == LK_MENU ? "menu" : kind == LK_BUTTON ? "button" : kind == LK_CURSOR ? "cursor" : "label";
}

// The columns a title, footer or item text takes in its box, and the width
// the compiler gives that box: each character is one cell of code page 437
// (the text the compiler reads), the box the widest text plus the frame, or
// the menu's width entry where that is wider.
std::string boxTextHover(const Server& server, const std::string& text, const BoxText& box) {
    // Code page 437 has one byte for each character, so the byte count is the column count: é
    // takes two bytes in the document but one column. This holds whatever server.utf8 says.
    std::size_t cells = compilerBytes(box.text, false).size();
    std::string value = text.substr(box.begin, box.end - box.begin) + ": ";
    if (cells > static_cast<std::size_t>(maxStringText)) {
        value += std::to_string(cells) + " characters, of which a string keeps the first " +
                 std::to_string(maxStringText) + ": " + std::to_string(maxStringText) + " columns in the box";
        // From here on `cells` is what the box really shows; the comparison with the box's width
        // below depends on the cut length.
        cells = static_cast<std::size_t>(maxStringText);
    } else {
        value += std::to_string(cells) + (cells == 1 ? " column" : " columns") + " in the box";
    }
    value += " (code page 437 characters)\n";
    // box.menuIndex is used on this list without a range check. That holds because the reading
    // that found the box counted the menu statements of the same text in the same way; `box` must
    // not come from an earlier state of the document.
    std::vector<MenuStatement> menus = menuStatements(text);
    MemoryCompilation compiled = compileDocument(text, server.utf8);
    std::string menu = menus[box.menuIndex].label.empty() ? "this menu" : "menu " + menus[box.menuIndex].label;
    if (compiled.menuWidths.size() != menus.size()) {
        // The compiler read the statements otherwise than the quick reading
        // (a statement it skipped as broken): which box is which is unknown.
        return value + "the width of the box of " + menu + " is known once its statements are complete";
    }
    int width = compiled.menuWidths[box.menuIndex];
    value += "the box of " + menu + ": " + std::to_string(width) + " columns, frame included";
    // The width includes the frame, so the frame's columns are added to the text's before
    // comparing. When two texts are equally long and the longest, hovering over either says that
    // it sets the width.
    if (static_cast<int>(cells) + menuFrameColumns == width) value += "; this text sets its width";
    if (width > maxMenuWidth) value += "; wider than the screen's " + std::to_string(maxMenuWidth) + " columns";
    return value;
}

// On a key name: its codes and what it types; on a menu's text: the columns
// it takes and the box's width; on a label: where it is defined, and the
// line that defines it.
Json hover(const Server& server, const std::string& text, Position position) {
    // Tries the three readings in turn: box text, key reference, label. The first that matches
    // decides the answer, and null tells the editor that there is nothing to show.
    LineIndex lines = indexLines(text);
    std::size_t offset = offsetOf(text, lines, position);
    std::size_t begin = 0;
    std::size_t end = 0;
    if (BoxText box; boxTextAt(text, offset, box)) {
        return Json{{"contents", {{"kind", "plaintext"}, {"value", boxTextHover(server, text, box)}}},
                    {"range", rangeOf(text, lines, box.begin, box.end)}};
    }
    if (keyReferenceAt(text, offset, begin, end)) {
        std::string name = text.substr(begin, end - begin);
        for (const KeyName& key : KeyNameTable) {
            // Only the name from the source is put in lower case, so the names in the table must
            // be in lower case for a match.
            if (lowerCase(name) != key.name) continue;
            std::string value = "[" + std::string(key.name) + "]: " + keyDetail(key.code);
            unsigned char typed = static_cast<unsigned char>(key.code & 0xFF);
            // The low byte decides: 41h says that the key types 'A', 00h that it types no
            // character, 1Bh that it types a control character.
            if (typed >= 0x20 && typed < 0x7F) {
                value += std::string(", types '") + static_cast<char>(typed) + "'";
            } else if (typed == 0) {
                value += ", types no character (an extended key)";
            } else {
                value += ", types a control character";
            }
            return Json{{"contents", {{"kind", "plaintext"}, {"value", value}}},
                        {"range", rangeOf(text, lines, begin, end)}};
        }
        // Inside brackets a name can only be a key, so an unknown one ends the search here without
        // looking for labels.
        return nullptr;
    }
    std::vector<LabelUse> uses = labelUses(text);
    const LabelUse* at = labelAt(uses, offset);
    if (at == nullptr) return nullptr;
    std::string value;
    for (const LabelUse& use : uses) {
        // The first definition in the source is shown, even if the label is defined again further
        // down.
        if (!use.definition || use.key != at->key) continue;
        Position where = positionOf(text, lines, use.begin);
        value = std::string(kindName(use.kind)) + " " + use.name + ", defined on line " +
                std::to_string(where.line + 1) + ":\n" + lineText(text, lines, where.line);
        break;
    }
    // A definition found above always leaves some text in `value`, so an empty one means that
    // there was none.
    if (value.empty()) value = "label " + at->name + " is not defined";
    return Json{{"contents", {{"kind", "plaintext"}, {"value", value}}},
                {"range", rangeOf(text, lines, at->begin, at->end)}};
}

// A lens above each menu statement that previews the menu.
Json codeLenses(const std::string& uri, const std::string& text) {
    LineIndex lines = indexLines(text);
    Json list = Json::array();
    for (const MenuStatement& menu : menuStatements(text)) {
        // menu.begin is the label or, without one, the keyword; the scan runs to the end of that
        // word. For `Main: menu (` the lens covers Main.
        std::size_t end = menu.begin;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
            ++end;
        }
        Position where = positionOf(text, lines, menu.begin);
        std::string title = menu.label.empty() ? "Preview this menu" : "Preview menu " + menu.label;
        // The command carries a position, not a menu number: preview looks the statement up again
        // in the text as it stands when the lens is clicked. The start of the statement belongs to
        // it, so this position finds its own menu.
        list.push_back(Json{
            {"range", rangeOf(text, lines, menu.begin, end)},
            {"command", {{"title", title}, {"command", previewCommand}, {"arguments", {uri, positionJson(where)}}}}});
    }
    return list;
}

// The menu statement around the position given, drawn as menuview shows
// it: its heading, its box and each item's actions. The drawing is the
// command's result and is also shown as a message.
void preview(Server& server, const Json& id, const Json& params) {
    // Every check below sends its own error and returns, so the request gets exactly one reply.
    // Malformed arguments and unopened documents are invalid parameters; a well-formed request the
    // source cannot satisfy is a failed request.
    const Json* command = field(params, "command", Json::value_t::string);
    if (command == nullptr || *command != previewCommand) {
        replyError(server, id, ERROR_INVALID_PARAMS,
                   "unknown command " + (command == nullptr ? std::string() : command->get<std::string>()));
        return;
    }
    const Json* arguments = field(params, "arguments", Json::value_t::array);
    Position position;
    // The size is tested first, because the two elements are then indexed without further checks.
    if (arguments == nullptr || arguments->size() != 2 || !(*arguments)[0].is_string() ||
        !readPosition((*arguments)[1], position)) {
        replyError(server, id, ERROR_INVALID_PARAMS,
                   std::string(previewCommand) + " takes the document's URI and a position in a menu statement");
        return;
    }
    std::string uri = (*arguments)[0].get<std::string>();
    auto found = server.documents.find(uri);
    if (found == server.documents.end()) {
        replyError(server, id, ERROR_INVALID_PARAMS, "the document is not open: " + uri);
        return;
    }
    const std::string& text = found->second;
    std::size_t offset = offsetOf(text, indexLines(text), position);
    std::vector<MenuStatement> menus = menuStatements(text);
    // Finds the statement whose [begin, end) holds the offset; an offset right behind the closing
    // parenthesis is outside. `index` is left at menus.size() when there is none, and otherwise
    // also serves as the menu's number in the compiled image.
    std::size_t index = 0;
    while (index < menus.size() && !(offset >= menus[index].begin && offset < menus[index].end)) ++index;
    if (index == menus.size()) {
        replyError(server, id, ERROR_REQUEST_FAILED, "there is no menu statement here to preview");
        return;
    }
    MemoryCompilation compiled = compileDocument(text, server.utf8);
    // The image is read from the compiled program, so a source with errors cannot be previewed,
    // although the quick reading may well find its menus.
    if (compiled.status != menucomp::exitWritten) {
        replyError(server, id, ERROR_REQUEST_FAILED, "the source does not compile yet; the preview needs its menus");
        return;
    }
    MenuImage image;
    std::string error;
    // The order matters: readMenuImage has to succeed before image.menus is looked at. Only when
    // all three counts agree does `index`, found in the source, point at the same menu in the
    // image.
    if (compiled.menuWidths.size() != menus.size() ||
        !readMenuImage(compiled.program.data(), compiled.program.size(), image, error) ||
        image.menus.size() != menus.size()) {
        // The compiler and the quick reading count the menus of a source
        // that compiles alike; were they ever to differ, no wrong menu is shown.
        replyError(server, id, ERROR_REQUEST_FAILED, "the menu here cannot be found in the compiled program");
        return;
    }
    std::string drawing = showMenu(image, nameDefinitions(image, compiled.labels), index, ShowOptions());
    // Drops one leading line break, so that the message begins with the drawing's first line of
    // text.
    if (!drawing.empty() && drawing.front() == '\n') drawing.erase(0, 1);
    // This is a notification, so it carries no id; the reply to the request follows separately
    // with the same text.
    send(server, Json{{"jsonrpc", "2.0"},
                      {"method", "window/showMessage"},
                      {"params", {{"type", MESSAGE_INFO}, {"message", drawing}}}});
    reply(server, id, drawing);
}

// Gives a flat list in source order with one entry for each definition, repeated ones included;
// references are left out.
Json documentSymbols(const std::string& text) {
    LineIndex lines = indexLines(text);
    Json list = Json::array();
    for (const LabelUse& use : labelUses(text)) {
        if (!use.definition) continue;
        int kind = use.kind == LK_MENU     ? SYMBOL_MODULE
                   : use.kind == LK_BUTTON ? SYMBOL_FUNCTION
                   : use.kind == LK_CURSOR ? SYMBOL_CLASS
                                           : SYMBOL_KEY;
        const char* detail = kindName(use.kind);
        // Covers the name alone. The protocol wants the selection range to lie within the range,
        // which using the same one for both satisfies.
        Json range = rangeOf(text, lines, use.begin, use.end);
        list.push_back(
            Json{{"name", use.name}, {"detail", detail}, {"kind", kind}, {"range", range}, {"selectionRange", range}});
    }
    return list;
}

// Every use of the label at the position renamed to params.newName, as a
// workspace edit; refused when the name is no label name or when the
// compiler would take it for another label of the source.
void rename(Server& server, const Json& id, const std::string& uri, const std::string& text, Position position,
            const Json& params) {
    const Json* newName = field(params, "newName", Json::value_t::string);
    if (newName == nullptr) {
        replyError(server, id, ERROR_INVALID_PARAMS, "the request has no newName");
        return;
    }
    std::string name = newName->get<std::string>();
    LineIndex lines = indexLines(text);
    std::vector<LabelUse> uses = labelUses(text);
    const LabelUse* at = labelAt(uses, offsetOf(text, lines, position));
    if (at == nullptr) {
        replyError(server, id, ERROR_REQUEST_FAILED, "there is no label here to rename");
        return;
    }
    if (!isLabelName(name)) {
        replyError(server, id, ERROR_REQUEST_FAILED,
                   name + " is not a label name: a letter or _, then letters, digits and _");
        return;
    }
    std::string key = labelKey(name);
    for (const LabelUse& use : uses) {
        // With 12 characters counting, CustomerMenuOne and CustomerMenuTwo share the key
        // customermenu, so another label cannot be renamed to one while the other is in use. A new
        // name with the label's own key passes, which allows a change of case or of the characters
        // that do not count. References without a definition are protected as well.
        if (use.key == key && use.key != at->key) {
            replyError(server, id, ERROR_REQUEST_FAILED,
                       name + " would be the same label as " + use.name + " (only the first " +
                           std::to_string(maxLabelName) + " characters count, in any case)");
            return;
        }
    }
    Json edits = Json::array();
    // All ranges are measured in the unchanged text, as the protocol expects of edits sent
    // together. Uses spelled differently all receive the one new spelling.
    for (const LabelUse& use : uses) {
        if (use.key == at->key)
            edits.push_back(Json{{"range", rangeOf(text, lines, use.begin, use.end)}, {"newText", name}});
    }
    reply(server, id, Json{{"changes", {{uri, edits}}}});
}

// Brings the stored copy in step with the editor. A notification has no reply, so a document that
// is not open or a missing change list is passed over in silence.
void didChange(Server& server, const Json& params, const std::string& uri) {
    auto found = server.documents.find(uri);
    const Json* changes = field(params, "contentChanges", Json::value_t::array);
    if (found == server.documents.end() || changes == nullptr) return;
    // The order must be kept: each range refers to the text as the change before it left it, which
    // is why applyEdit indexes the lines anew each time.
    for (const Json& change : *changes) {
        const Json* text = field(change, "text", Json::value_t::string);
        if (text == nullptr) continue;
        const Json* range = field(change, "range", Json::value_t::object);
        Range edit;
        // A change without a range carries the whole new text.
        if (range == nullptr) {
            found->second = text->get<std::string>();
        } else if (readRange(*range, edit)) {
            applyEdit(found->second, edit, text->get<std::string>());
        }
    }
    // Once, after the last change: the states in between are not compiled.
    publishDiagnostics(server, uri);
}

void handleNotification(Server& server, const std::string& method, const Json& params) {
    if (!server.initialized || server.shutDown) return;  // only exit, handled before
    std::string uri = documentUri(params);
    if (method == "textDocument/didOpen") {
        const Json* document = field(params, "textDocument", Json::value_t::object);
        const Json* text = document == nullptr ? nullptr : field(*document, "text", Json::value_t::string);
        if (uri.empty() || text == nullptr) return;
        // Opening a URI that is already stored replaces its text.
        server.documents[uri] = text->get<std::string>();
        publishDiagnostics(server, uri);
    } else if (method == "textDocument/didChange") {
        didChange(server, params, uri);
    } else if (method == "textDocument/didClose") {
        // erase gives 0 for a document that was not open, and then nothing is sent. Otherwise the
        // empty list takes the closed document's marks off the editor.
        if (server.documents.erase(uri) != 0) {
            send(server, Json{{"jsonrpc", "2.0"},
                              {"method", "textDocument/publishDiagnostics"},
                              {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
        }
    }
    // initialized, $/ notifications and any other are passed over, as the protocol asks.
}

// The tests of state come first and in this order. initialize has to be handled before the test
// for an uninitialized server, which would otherwise refuse it too. `initialized` stays set after
// shutdown, so a second initialize is refused at any time.
void handleRequest(Server& server, const Json& id, const std::string& method, const Json& params) {
    if (method == "initialize") {
        if (server.initialized) {
            replyError(server, id, ERROR_INVALID_REQUEST, "initialize was already received");
            return;
        }
        const Json* options = field(params, "initializationOptions", Json::value_t::object);
        const Json* utf8 = options == nullptr ? nullptr : field(*options, "utf8", Json::value_t::boolean);
        // Fixed here for the whole session; a missing or non-boolean option means false, and the
        // source is then compiled as code page 437.
        server.utf8 = utf8 != nullptr && utf8->get<bool>();
        server.initialized = true;
        reply(server, id,
              Json{{"capabilities", capabilities()},
                   {"serverInfo", {{"name", "menucomp-lsp"}, {"version", version::projectVersion}}}});
        return;
    }
    if (!server.initialized) {
        replyError(server, id, ERROR_SERVER_NOT_INITIALIZED, "the server is not initialized");
        return;
    }
    if (server.shutDown) {
        replyError(server, id, ERROR_INVALID_REQUEST, "the server is shut down; only exit is awaited");
        return;
    }
    if (method == "shutdown") {
        server.shutDown = true;
        reply(server, id, nullptr);
        return;
    }
    // Handled apart from the document requests because its parameters have no textDocument; the
    // URI is among the command's arguments.
    if (method == "workspace/executeCommand") {
        preview(server, id, params);
        return;
    }
    // Tested before the document is looked up, so an unknown method is reported as such and not as
    // an unopened document. A method added here needs a branch below as well: the last else
    // answers whatever is left as textDocument/references.
    bool known = method == "textDocument/completion" || method == "textDocument/definition" ||
                 method == "textDocument/references" || method == "textDocument/documentSymbol" ||
                 method == "textDocument/hover" || method == "textDocument/rename" || method == "textDocument/codeLens";
    if (!known) {
        replyError(server, id, ERROR_METHOD_NOT_FOUND, "unknown method " + method);
        return;
    }
    std::string uri = documentUri(params);
    auto found = server.documents.find(uri);
    if (found == server.documents.end()) {
        replyError(server, id, ERROR_INVALID_PARAMS, "the document is not open: " + uri);
        return;
    }
    // A reference into server.documents, not a copy. It stays valid because none of the handlers
    // called below changes the map.
    const std::string& text = found->second;
    // This request and codeLens concern the whole document and carry no position, so they are
    // answered before the position is demanded.
    if (method == "textDocument/documentSymbol") {
        reply(server, id, documentSymbols(text));
        return;
    }
    if (method == "textDocument/codeLens") {
        reply(server, id, codeLenses(uri, text));
        return;
    }
    Position position;
    const Json* where = field(params, "position", Json::value_t::object);
    if (where == nullptr || !readPosition(*where, position)) {
        replyError(server, id, ERROR_INVALID_PARAMS, "the request has no position");
        return;
    }
    if (method == "textDocument/completion") {
        reply(server, id, completionItems(text, position));
    } else if (method == "textDocument/hover") {
        reply(server, id, hover(server, text, position));
    } else if (method == "textDocument/rename") {
        rename(server, id, uri, text, position, params);
    } else if (method == "textDocument/definition") {
        reply(server, id, locationsOf(uri, text, params, true, true));
    } else {
        const Json* context = field(params, "context", Json::value_t::object);
        const Json* include =
            context == nullptr ? nullptr : field(*context, "includeDeclaration", Json::value_t::boolean);
        // Without a usable includeDeclaration the definitions are listed along with the
        // references.
        reply(server, id, locationsOf(uri, text, params, false, include == nullptr || include->get<bool>()));
    }
}

}  // namespace

// Gives true when the server is to end, which only exit causes; errors are answered and the loop
// goes on.
bool handleMessage(Server& server, const std::string& body) {
    // With exceptions turned off, broken JSON comes back as a discarded value instead of a throw.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        replyError(server, nullptr, ERROR_PARSE, "the message is not JSON");
        return false;
    }
    // `field` gives null for anything but an object, so an array of messages is answered as an
    // invalid request.
    const Json* method = field(message, "method", Json::value_t::string);
    bool hasId = message.is_object() && message.contains("id");
    Json id = hasId ? message["id"] : Json(nullptr);
    // An id that is null, a fraction or an object counts as invalid, and the error then goes out
    // with a null id.
    bool idValid = id.is_string() || id.is_number_integer();
    if (method == nullptr || (hasId && !idValid)) {
        // A reply from the client (id without method) needs no answer.
        if (method == nullptr && hasId && idValid && (message.contains("result") || message.contains("error"))) {
            return false;
        }
        replyError(server, idValid ? id : Json(nullptr), ERROR_INVALID_REQUEST, "the message is not a request");
        return false;
    }
    std::string name = method->get<std::string>();
    // Taken before any test of state, so exit also ends a server that was not initialized or is
    // already shut down.
    if (name == "exit") return true;
    // A named object, so that `params` below can refer to it for as long as the handlers run;
    // messages without params then look like messages with no fields.
    const Json emptyParams = Json::object();
    const Json& params = message.contains("params") ? message["params"] : emptyParams;
    if (hasId) {
        handleRequest(server, id, name, params);
    } else {
        handleNotification(server, name, params);
    }
    return false;
}

// Runs until exit arrives or the input ends. The result is 0 only when shutdown came before exit;
// input that ends without exit gives 1.
int runServer(std::istream& in, std::ostream& out) {
    Server server;
    server.out = &out;
    for (;;) {
        Frame frame = readFrame(in);
        if (frame.result == FR_END) return 1;
        if (frame.result == FR_BAD_HEADER) {
            replyError(server, nullptr, ERROR_PARSE, "the header has no valid Content-Length");
            // The bad header block has been read already, so the next frame is looked for right
            // behind it.
            continue;
        }
        if (frame.result == FR_TOO_LARGE) {
            replyError(server, nullptr, ERROR_PARSE, "the message is larger than the server takes");
            // Must come before the next readFrame: the refused body is still in the stream.
            skipBody(in, frame);
            continue;
        }
        if (handleMessage(server, frame.body)) return server.shutDown ? 0 : 1;
    }
}

}  // namespace lsp
