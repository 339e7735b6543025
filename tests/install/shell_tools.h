// The disk tools (mtools, mkfs.fat, fsck.fat) run through the shell by the
// image tests and the image fuzzer.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

struct ToolResult {
    int status;          // exit status; -1 when the tool did not end normally
    std::string output;  // standard output, with standard error after it when asked for
};

// A path as one shell word.
inline std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Runs a shell command; its standard error joins the output, or is dropped.
inline ToolResult runTool(const std::string& command, bool withErrors = true) {
    ToolResult result{-1, ""};
    FILE* pipe = ::popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
    int raw = ::pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}
