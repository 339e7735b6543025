// A session with the real menucomp-lsp: the messages are written to a file,
// the program reads them from its standard input to the end, and the replies
// it wrote are split into their bodies.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct SessionResult {
    std::vector<std::string> bodies;  // the bodies of the messages written, in order
    std::string output;               // everything written on standard output
    int status = -1;                  // the exit status
};

// One message with its header.
inline std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string request(int id, const std::string& method, const std::string& params = "{}") {
    return framed(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" +
                  params + "}");
}

inline std::string notification(const std::string& method, const std::string& params = "{}") {
    return framed(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
}

inline std::string initialize(const std::string& options = "") {
    return request(
        1, "initialize",
        options.empty() ? R"({"capabilities":{}})" : R"({"capabilities":{},"initializationOptions":)" + options + "}");
}

// Splits output into bodies; a broken frame ends the list with "BROKEN: rest".
inline std::vector<std::string> splitFrames(const std::string& output) {
    std::vector<std::string> bodies;
    std::size_t at = 0;
    const std::string header = "Content-Length: ";
    while (at < output.size()) {
        std::size_t end = output.find("\r\n\r\n", at);
        if (output.compare(at, header.size(), header) != 0 || end == std::string::npos) {
            bodies.push_back("BROKEN: " + output.substr(at));
            break;
        }
        std::size_t length = std::stoul(output.substr(at + header.size(), end - at - header.size()));
        bodies.push_back(output.substr(end + 4, length));
        at = end + 4 + length;
    }
    return bodies;
}

inline SessionResult runSession(const std::string& input) {
    static int counter = 0;
    std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                      ("lsp_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(directory);
    std::filesystem::path in = directory / "in";
    std::filesystem::path out = directory / "out";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = std::string("'") + LSP_PROGRAM + "' < '" + in.string() + "' > '" + out.string() + "'";
    int raw = std::system(command.c_str());
    SessionResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream text;
    text << std::ifstream(out, std::ios::binary).rdbuf();
    result.output = text.str();
    result.bodies = splitFrames(result.output);
    std::filesystem::remove_all(directory);
    return result;
}

// JSON text of a string value (quotes and escapes), for building params.
inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

constexpr const char* testUri = "file:///menus/test.pud";

inline std::string didOpen(const std::string& text) {
    return notification("textDocument/didOpen", std::string(R"({"textDocument":{"uri":")") + testUri +
                                                    R"(","languageId":"pud","version":1,"text":)" + quoted(text) +
                                                    "}}");
}

// params of a request at a position of the test document.
inline std::string at(int line, int character, const std::string& extra = "") {
    return std::string(R"({"textDocument":{"uri":")") + testUri + R"("},"position":{"line":)" + std::to_string(line) +
           R"(,"character":)" + std::to_string(character) + "}" + extra + "}";
}

inline std::string ending() { return request(99, "shutdown", "null") + notification("exit", "null"); }
