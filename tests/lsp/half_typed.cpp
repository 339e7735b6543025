// Every half-typed state of every seed source, fed to the server as an
// editor feeds it: each source is typed into an empty document by
// incremental edits (every prefix is a state), and then, whole, has one
// character taken out and put back at every position. At each state the
// server is asked for everything it offers at the cursor. Nothing may crash
// or hang (the sanitizer build runs this), every request gets its one reply
// (a result; an error only where the request may be refused), the held text
// must be the text the edits make, and every diagnostic must point inside it.
//   lsp_half_typed [--stride N] [--progress] PATH...
// PATH is a .pud file or a directory of them (code page 437 bytes, read as
// an editor reads them); --stride N visits only every N-th position of each
// source (CI takes a slice; the full run is --stride 1); --progress prints
// a line after each source, for a long run. Sources above
// maxSeedSize are passed over: the compiler's tests make a few of megabytes
// to test its limits, which typed a character at a time would take days.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/protocol.h"
#include "lsp/server.h"
#include "contract/cp437.h"

namespace {

using Json = nlohmann::json;

constexpr const char* uri = "file:///seed.pud";
constexpr int ERROR_REQUEST_FAILED = -32803;   // a rename or preview the document does not allow
constexpr std::uintmax_t maxSeedSize = 16384;  // as the compiler's fuzz target's longest input

struct Run {
    lsp::Server server;      // the server under test
    std::ostringstream out;  // what it wrote since the last look
    std::string expected;    // the text the edits so far make
    std::string source;      // the seed being fed, for the report of a finding
    long nextId = 1;         // id of the next request
    long states = 0;         // states visited
    long requests = 0;       // requests answered
    bool failed = false;     // a finding was reported
};

void fail(Run& run, const std::string& what) {
    if (run.failed) return;
    run.failed = true;
    std::fprintf(stderr, "FINDING: %s\n  in the state (%zu bytes):\n%s\n", what.c_str(), run.expected.size(),
                 run.expected.c_str());
}

// The messages the server wrote since the last call.
std::vector<Json> written(Run& run) {
    std::istringstream in(run.out.str());
    run.out.str("");
    std::vector<Json> messages;
    for (;;) {
        lsp::Frame frame = lsp::readFrame(in);
        if (frame.result == lsp::FR_END) break;
        Json message = Json::parse(frame.body, nullptr, false);
        if (frame.result != lsp::FR_MESSAGE || message.is_discarded()) {
            fail(run, "the server wrote a broken message");
            break;
        }
        messages.push_back(message);
    }
    return messages;
}

// Every diagnostic must lie inside the held text.
void checkDiagnostics(Run& run, const Json& message) {
    lsp::LineIndex lines = lsp::indexLines(run.expected);
    for (const Json& diagnostic : message["params"]["diagnostics"]) {
        for (const char* end : {"start", "end"}) {
            std::size_t line = diagnostic["range"][end]["line"].get<std::size_t>();
            std::size_t character = diagnostic["range"][end]["character"].get<std::size_t>();
            std::string text = lsp::lineText(run.expected, lines, line);
            if (line >= lines.starts.size() || character > lsp::utf16Length(text, text.size())) {
                fail(run, "a diagnostic points outside the text: " + diagnostic.dump());
            }
        }
    }
}

// A notification; `holdsText`: the document is open after it.
void notify(Run& run, const std::string& method, const Json& params, bool holdsText = true) {
    lsp::handleMessage(run.server, Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
    for (const Json& message : written(run)) {
        if (message.value("method", "") == "textDocument/publishDiagnostics") {
            checkDiagnostics(run, message);
        } else {
            fail(run, "a notification was answered: " + message.dump());
        }
    }
    auto held = run.server.documents.find(uri);
    if (holdsText && (held == run.server.documents.end() || held->second != run.expected)) {
        fail(run, "the server holds another text than the edits make");
    }
}

void ask(Run& run, const std::string& method, const Json& params, bool mayRefuse) {
    long id = run.nextId++;
    lsp::handleMessage(run.server, Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
    int replies = 0;
    for (const Json& message : written(run)) {
        if (message.value("method", "") == "window/showMessage") continue;  // the preview's drawing
        if (!message.contains("id") || message["id"] != id) {
            fail(run, method + ": an unexpected message: " + message.dump());
            continue;
        }
        ++replies;
        bool refused = message.contains("error") && message["error"].value("code", 0) == ERROR_REQUEST_FAILED;
        if (!message.contains("result") && !(mayRefuse && refused)) fail(run, method + ": " + message.dump());
    }
    if (replies != 1) fail(run, method + ": " + std::to_string(replies) + " replies");
    ++run.requests;
}

Json positionJson(lsp::Position position) { return Json{{"line", position.line}, {"character", position.character}}; }

// Everything the server offers, asked at byte `offset` of the held text.
void askEverything(Run& run, std::size_t offset) {
    ++run.states;
    lsp::Position position = lsp::positionOf(run.expected, lsp::indexLines(run.expected), offset);
    Json at{{"textDocument", {{"uri", uri}}}, {"position", positionJson(position)}};
    for (const char* method : {"textDocument/completion", "textDocument/hover", "textDocument/definition"}) {
        ask(run, method, at, false);
    }
    Json references = at;
    references["context"] = {{"includeDeclaration", true}};
    ask(run, "textDocument/references", references, false);
    Json rename = at;
    rename["newName"] = "Renamed";
    ask(run, "textDocument/rename", rename, true);
    ask(run, "textDocument/documentSymbol", Json{{"textDocument", {{"uri", uri}}}}, false);
    ask(run, "textDocument/codeLens", Json{{"textDocument", {{"uri", uri}}}}, false);
    ask(run, "workspace/executeCommand",
        Json{{"command", "menucomp.preview"}, {"arguments", {uri, positionJson(position)}}}, true);
}

// Replaces bytes [begin, end) of the held text by `text` with one incremental change.
void edit(Run& run, std::size_t begin, std::size_t end, const std::string& text) {
    lsp::LineIndex lines = lsp::indexLines(run.expected);
    Json range{{"start", positionJson(lsp::positionOf(run.expected, lines, begin))},
               {"end", positionJson(lsp::positionOf(run.expected, lines, end))}};
    run.expected.replace(begin, end - begin, text);
    notify(run, "textDocument/didChange",
           Json{{"textDocument", {{"uri", uri}, {"version", run.states}}},
                {"contentChanges", {{{"range", range}, {"text", text}}}}});
}

// Code page 437 bytes as an editor reads them into UTF-8: ASCII as it is
// (line ends and tabs stay controls), the rest as its glyph.
std::string editorText(const std::string& bytes) {
    std::string text;
    for (char byte : bytes) {
        unsigned char code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            text += byte;
        } else {
            contract::appendUtf8(text, contract::cp437ToUnicode(code));
        }
    }
    return text;
}

// The byte offsets where the UTF-8 characters of `text` begin, and its end.
// A CR LF is one line end, as the protocol counts it: no position lies
// between its two bytes.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        bool afterCr = i > 0 && text[i] == '\n' && text[i - 1] == '\r';
        if (!continuation && !afterCr) starts.push_back(i);
    }
    starts.push_back(text.size());
    return starts;
}

void feed(Run& run, const std::string& source, std::size_t stride) {
    run.source = source;
    run.expected.clear();
    notify(run, "textDocument/didOpen",
           Json{{"textDocument", {{"uri", uri}, {"languageId", "pud"}, {"version", 0}, {"text", ""}}}});
    std::vector<std::size_t> starts = characterStarts(source);
    // The cuts visited: every stride-th position, placed so that a source
    // shorter than the stride is cut in its middle rather than at its start.
    std::size_t first = (starts.size() / 2) % stride;
    // Typed from the start: each step appends the characters up to the next cut.
    std::size_t typed = 0;
    for (std::size_t k = first; k < starts.size() && !run.failed; k += stride) {
        edit(run, typed, typed, source.substr(typed, starts[k] - typed));
        typed = starts[k];
        askEverything(run, typed);
    }
    if (typed != source.size()) edit(run, typed, typed, source.substr(typed));
    // Whole, with one character taken out at each cut and put back.
    for (std::size_t k = first; k + 1 < starts.size() && !run.failed; k += stride) {
        // Taking out the one character between a CR and an LF would make
        // them a line end, and its place to put it back a position between
        // the two bytes, which the protocol cannot name.
        bool joinsLineEnd = starts[k] > 0 && source[starts[k] - 1] == '\r' && source[starts[k + 1]] == '\n';
        if (joinsLineEnd) continue;
        std::string character = source.substr(starts[k], starts[k + 1] - starts[k]);
        edit(run, starts[k], starts[k + 1], "");
        askEverything(run, starts[k]);
        edit(run, starts[k], starts[k], character);
    }
    notify(run, "textDocument/didClose", Json{{"textDocument", {{"uri", uri}}}}, false);
    if (run.server.documents.count(uri) != 0) fail(run, "the document is still held after its close");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t stride = 1;
    bool progress = false;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--stride" && i + 1 < argc) {
            stride = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        } else if (word == "--progress") {
            progress = true;
        } else if (std::filesystem::is_directory(word)) {
            for (const auto& entry : std::filesystem::directory_iterator(word)) {
                std::string extension = entry.path().extension().string();
                if (extension == ".pud" || extension == ".PUD") files.push_back(entry.path());
            }
        } else {
            files.emplace_back(word);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: lsp_half_typed [--stride N] PATH...\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    std::size_t passedOver = 0;
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const std::filesystem::path& file) {
                                   bool large = std::filesystem::file_size(file) > maxSeedSize;
                                   passedOver += large ? 1 : 0;
                                   return large;
                               }),
                files.end());
    Run run;
    run.server.out = &run.out;
    lsp::handleMessage(run.server, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    written(run);
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        feed(run, editorText(bytes.str()), stride);
        if (run.failed) {
            std::fprintf(stderr, "  seed: %s\n", file.string().c_str());
            return 1;
        }
        if (progress) {
            std::printf("%s: %ld states so far\n", file.string().c_str(), run.states);
            std::fflush(stdout);
        }
    }
    std::printf("%zu sources (%zu larger passed over), %ld states, %ld requests answered, nothing found (stride %zu)\n",
                files.size(), passedOver, run.states, run.requests, stride);
    return 0;
}
