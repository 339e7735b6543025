// Large generated sources for the benchmark and the memory test: one mix like
// a real source, and mixes made mostly of one statement kind, since the
// compiler's memory per source byte differs by kind.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct SourceMix {
    const char* name;                                   // what the benchmark and the test call it
    const char* contents;                               // what it is made of, for the printout
    void (*writeRound)(std::ostream& out, long round);  // one round of statements; refers to round + 1
    void (*writeEnd)(std::ostream& out, long rounds);   // what the last round refers to, and the mouse
};

// Every mix, the one like a real source first.
const std::vector<SourceMix>& sourceMixes();

// Writes a source of `mix` to `path`, of at least `bytes` bytes (whole rounds),
// that compiles without a warning; gives its shape ("137000 rounds").
std::string writeMixSource(const std::filesystem::path& path, const SourceMix& mix, long long bytes);
