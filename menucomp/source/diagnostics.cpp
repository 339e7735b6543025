#include "menucomp/source/diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// AddressSanitizer builds check the record store block by block (see carve).
#if defined(__SANITIZE_ADDRESS__)
#define MENUCOMP_CHECKED_STORE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MENUCOMP_CHECKED_STORE 1
#endif
#endif
#ifdef MENUCOMP_CHECKED_STORE
#include <sanitizer/asan_interface.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "menucomp/source/reader.h"
#include "text/escape.h"

void writeConsole(Compilation& c, const char* text, std::size_t length) {
    if (!c.muted && c.console != nullptr) c.console->write(text, static_cast<std::streamsize>(length));
}

namespace {

std::string formatText(const char* format, std::va_list args) {
    std::va_list sizing;
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void writeText(Compilation& c, const std::string& text) { writeConsole(c, text.data(), text.size()); }

enum ReportKind { RK_ERROR, RK_WARNING };

// Adds one to a report count; it stays at maxReportCount once there.
void countReport(std::int16_t& count) {
    if (count < maxReportCount) count = static_cast<std::int16_t>(count + 1);
}

// Where a report points on standard error. A report with an echo points at
// its caret. A late report points at the place it concerns when the
// compiler knows one (a label's definition, an unclosed parenthesis), else,
// while the source goes on, at the statement it ends; an echoed report after
// the end of the source points at the statement that ran off the end.
SourcePlace placeOfReport(const Compilation& c, bool echo) {
    const Diagnostics& d = c.diagnostics;
    if (echo && !c.reader.endOfSource) return currentPlace(c);
    if (d.latePlace.line != 0) return d.latePlace;
    if (echo || !c.reader.endOfSource) return d.statementPlace;
    return SourcePlace{};
}

// "path:line:column", or the path alone where `place` has no line: where a
// line on standard error points.
std::string placeText(const Compilation& c, SourcePlace place) {
    std::string text = text::shown(c.source.path, text::Encoding::utf8);
    if (place.line != 0) text += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    return text;
}

// The same report for editors and build tools, on standard error, in the
// form Vim's and Emacs's compile modes read:
//     menus/edit.pud:12:15: error: Invalid Flag - `Yes' or `No' expected
// or, where no line concerns it, "menus/edit.pud: error: message".
// Standard error is usually a terminal, so the path and the message are shown
// through text::shown: source text quoted in a message is code page 437 (a
// --utf8 source is converted before it is compiled), a host path UTF-8. A
// message that quotes a string running to its line end ends with that line
// end, which is dropped; those tools take one report per line, and any other
// control byte is escaped.
void writeGnuReport(Compilation& c, ReportKind kind, bool echo, const std::string& message,
                    text::Encoding messageEncoding) {
    std::string line = placeText(c, placeOfReport(c, echo));
    line += kind == RK_ERROR ? ": error: " : ": warning: ";
    std::size_t textEnd = message.find_last_not_of('\n') + 1;  // 0 when all of it is line ends
    line += text::shown(std::string_view(message).substr(0, textEnd), messageEncoding);
    line += '\n';
    c.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Prints one report. With an echo, the shape is
//      12.\tbutton (keys(x) menu())
//          \t                      ^
//     ****** Error: Required label not found  ******
// The echo line is left out when the listing has already shown the line, and
// echo and caret both are left out once the source has ended. The caret line
// repeats every tab of the source line before the position, so the caret
// stands under the current character at any tab width. The line is shown as
// the user wrote it (under --utf8 in UTF-8, one blank of the caret line for
// each character).
void report(Compilation& c, ReportKind kind, bool echo, const char* format, std::va_list args,
            text::Encoding messageEncoding = text::Encoding::cp437) {
    Diagnostics& d = c.diagnostics;
    d.lastReportShown = false;
    if (d.recovering) return;
    SourceReader& r = c.reader;
    std::string message = formatText(format, args);
    std::string out;
    if (echo && !r.endOfSource) {
        if (!c.listing) {
            char number[16];
            std::snprintf(number, sizeof number, "%4d.\t", r.lineNumber);
            out += number;
            out += shownLine(c);
            out += '\n';
        }
        out += "    \t";
        for (std::uint16_t i = 0; i < r.scanPosition && r.sourceLine[i] != 0; ++i) {
            out += shownTab(c, i) ? '\t' : ' ';
        }
        out += "^\n";
    }
    if (!echo) out += '\n';
    out += kind == RK_ERROR ? "****** Error: " : "****** Warning: ";
    out += message;
    out += "  ******\n";
    writeText(c, out);
    if (c.gnuDiagnostics && c.errors != nullptr && !c.muted) writeGnuReport(c, kind, echo, message, messageEncoding);
    d.lastReportShown = !c.muted;
    if (kind == RK_ERROR) {
        countReport(d.errorCount);
        d.recovering = true;
        // A byte order mark reads, without --utf8, as the characters "o;?":
        // the first line becomes a letter and a comment, and the first error
        // follows from it wherever it is reported.
        if (c.source.byteOrderMark && !d.byteOrderMarkNoted) {
            d.byteOrderMarkNoted = true;
            noteOnReport(c, SourcePlace{1, 1},
                         "the source begins with a UTF-8 byte order mark, read as code page 437 text; "
                         "give --utf8 to read the source as UTF-8");
        }
    } else {
        countReport(d.warningCount);
    }
}

void writeErrorLine(Compilation& c, const std::string& line) {
    if (c.errors == nullptr) return;
    // The console may be the same terminal: what it holds comes first.
    if (c.console != nullptr) c.console->flush();
    c.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

void printConsole(Compilation& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeText(c, formatText(format, args));
    va_end(args);
}

void noteOnReport(Compilation& c, SourcePlace place, const char* format, ...) {
    if (!c.diagnostics.lastReportShown || c.errors == nullptr) return;
    std::va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    writeErrorLine(c, placeText(c, place) + ": note: " + text + "\n");
}

void hostWarning(Compilation& c, const std::string& text) {
    if (c.gnuDiagnostics) {
        writeErrorLine(c, c.source.path + ": warning: " + text + "\n");
    } else {
        writeErrorLine(c, "menucomp: warning: " + c.source.path + ": " + text + "\n");
    }
}

void hostError(Compilation& c, const std::string& path, const std::string& text, bool always) {
    if (c.gnuDiagnostics) {
        writeErrorLine(c, path + ": error: " + text + "\n");
    } else if (always) {
        writeErrorLine(c, "menucomp: " + path + ": " + text + "\n");
    }
}

void reportError(Compilation& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_ERROR, true, format, args);
    va_end(args);
}

void reportWarning(Compilation& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_WARNING, true, format, args);
    va_end(args);
}

void reportLateError(Compilation& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_ERROR, false, format, args);
    va_end(args);
}

void reportLateWarning(Compilation& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_WARNING, false, format, args);
    va_end(args);
}

void reportLateHostError(Compilation& c, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    report(c, RK_ERROR, false, format, args, text::Encoding::utf8);
    va_end(args);
}

namespace {

// A chunk of the store is at first this large and doubles up to the limit; a
// block of more than a quarter of the limit has a chunk of its own. The limit
// is also the most that the unused rest of the last chunk costs.
constexpr std::size_t firstChunkSize = 64u * 1024u;
constexpr std::size_t maxChunkSize = 512u * 1024u;

// In an AddressSanitizer build every block is followed by a poisoned gap, and
// the unused rest of a chunk and the given-back texts stay poisoned, so that
// a write past a record or into a released text is caught as it would be with
// one heap block per record.
#ifdef MENUCOMP_CHECKED_STORE
constexpr std::size_t blockGap = 16;
void poison(void* block, std::size_t size) { __asan_poison_memory_region(block, size); }
void unpoison(void* block, std::size_t size) { __asan_unpoison_memory_region(block, size); }
#else
constexpr std::size_t blockGap = 0;
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

// A zero-filled chunk. Where the system can hand over all pages of a mapping
// at once, chunks are mapped that way: every block of the store is used soon
// after its chunk is made, and taking the pages one fault at a time cost a
// third of the compilation's time on large sources. Elsewhere, and in the
// checked build, calloc.
std::byte* newChunk(std::vector<std::unique_ptr<std::byte, StorageChunkFree>>& chunks, std::size_t size) {
    StorageChunkFree release{size, false};
    void* chunk = nullptr;
#if defined(MAP_POPULATE) && !defined(MENUCOMP_CHECKED_STORE)
    chunk = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (chunk == MAP_FAILED) chunk = nullptr;
    release.mapped = chunk != nullptr;
#endif
    if (chunk == nullptr) chunk = std::calloc(1, size);
    if (chunk == nullptr) {
        // Not the memory stop: the host itself has no memory left for the budget.
        std::fputs("menucomp: the host has no memory left\n", stderr);
        std::abort();
    }
    chunks.emplace_back(static_cast<std::byte*>(chunk), release);
    poison(chunk, size);
    return static_cast<std::byte*>(chunk);
}

// A block of `size` bytes, aligned, from the rest of a chunk from `unused` to
// `chunkEnd`, with the gap behind it; nullptr (nothing taken) when the rest
// is too small or there is no chunk yet. A new chunk is aligned for any block.
std::byte* takeFromChunk(std::byte*& unused, std::byte* chunkEnd, std::size_t size, std::size_t alignment) {
    if (unused == nullptr) return nullptr;
    std::size_t padding = (alignment - reinterpret_cast<std::uintptr_t>(unused) % alignment) % alignment;
    if (static_cast<std::size_t>(chunkEnd - unused) < padding + size + blockGap) return nullptr;
    std::byte* block = unused + padding;
    unused = block + size + blockGap;
    unpoison(block, size);
    return block;
}

// A block too large to share a chunk: a chunk of its own, kept in `chunks`.
std::byte* ownChunk(std::vector<std::unique_ptr<std::byte, StorageChunkFree>>& chunks, std::size_t size) {
    std::byte* block = newChunk(chunks, size + blockGap);
    unpoison(block, size);
    return block;
}

// The transient area's chunks are all this large; a block of more than a
// quarter of it has a chunk of its own, let go at the next restart.
constexpr std::size_t transientChunkSize = 64u * 1024u;

// A zero-filled block of `size` bytes from the transient area: from its
// current chunk, or the next one (made when there is none yet).
std::byte* carveTransient(TransientArea& t, std::size_t size, std::size_t alignment) {
    if (size + blockGap > transientChunkSize / 4) return ownChunk(t.largeBlocks, size);
    std::byte* block = takeFromChunk(t.unused, t.chunkEnd, size, alignment);
    if (block == nullptr) {
        std::size_t next = t.unused == nullptr ? 0 : t.current + 1;
        if (next == t.chunks.size()) newChunk(t.chunks, transientChunkSize);
        t.current = next;
        t.unused = t.chunks[next].get();
        t.chunkEnd = t.unused + transientChunkSize;
        block = takeFromChunk(t.unused, t.chunkEnd, size, alignment);
    }
    std::memset(block, 0, size);  // the chunk may hold an earlier statement's records
    return block;
}

// A block of `size` bytes from the current chunk, or from a new one; from the
// transient area when the records are transient and the block is not lasting.
std::byte* carve(Storage& s, std::size_t size, std::size_t alignment, bool lasting = false) {
    if (s.transientRecords && !lasting) return carveTransient(s.transient, size, alignment);
    if (size + blockGap > maxChunkSize / 4) return ownChunk(s.chunks, size);
    std::byte* block = takeFromChunk(s.unused, s.chunkEnd, size, alignment);
    if (block == nullptr) {
        s.nextChunkSize = s.nextChunkSize == 0 ? firstChunkSize : std::min(2 * s.nextChunkSize, maxChunkSize);
        s.unused = newChunk(s.chunks, s.nextChunkSize);
        s.chunkEnd = s.unused + s.nextChunkSize;
        block = takeFromChunk(s.unused, s.chunkEnd, size, alignment);
    }
    return block;
}

// Takes `size` bytes of the budget; the first time they are not there, the
// fatal memory stop.
void takeBudget(Compilation& c, std::size_t size) {
    Storage& s = c.storage;
    if (!s.exhausted && (size > s.budget || s.used > s.budget - size)) {
        printConsole(c, "No more memory available\nCompilation terminated\n");
        if (c.gnuDiagnostics && c.errors != nullptr) {
            std::string where = placeText(c, currentPlace(c));
            writeErrorLine(c, where + ": error: No more memory available; compilation terminated\n");
            writeErrorLine(c, where + ": note: menucomp keeps at most " + std::to_string(s.budget) +
                                  " bytes of records and texts for one source; split the source\n");
        }
        s.exhausted = true;
        c.muted = true;
        endSource(c);
    }
    s.used += size;
}

// A given-back text keeps the link to the next one of its size in its first
// bytes, so only texts that can hold a link are kept for reuse.
bool reusable(std::size_t size) { return size >= sizeof(char*) && size <= maxReusedText; }

}  // namespace

void StorageChunkFree::operator()(std::byte* chunk) const {
#if defined(MAP_POPULATE) && !defined(MENUCOMP_CHECKED_STORE)
    if (mapped) {
        munmap(chunk, size);
        return;
    }
#endif
    std::free(chunk);
}

void* allocateOrStop(Compilation& c, std::size_t size, bool lasting, std::size_t charge) {
    takeBudget(c, charge != 0 ? charge : size);
    return carve(c.storage, size == 0 ? 1 : size, recordAlignment, lasting);
}

void restartTransientRecords(Compilation& c) {
    Storage& s = c.storage;
    TransientArea& t = s.transient;
    s.transientRecords = true;
    for (const auto& chunk : t.chunks) poison(chunk.get(), transientChunkSize);
    t.largeBlocks.clear();
    t.current = 0;
    t.unused = nullptr;
    t.chunkEnd = nullptr;
    // A given-back text may lie in the transient area; the budget does not
    // depend on which storage serves the next text.
    for (char*& text : s.givenBackTexts) text = nullptr;
}

char* allocateText(Compilation& c, std::size_t length) {
    std::size_t size = length + 1;
    takeBudget(c, size);
    Storage& s = c.storage;
    if (reusable(size) && s.givenBackTexts[size] != nullptr) {
        char* text = s.givenBackTexts[size];
        unpoison(text, size);
        std::memcpy(&s.givenBackTexts[size], text, sizeof(char*));
        std::memset(text, 0, size);
        return text;
    }
    return reinterpret_cast<char*>(carve(s, size, 1));
}

void releaseText(Compilation& c, char* text) {
    if (text == nullptr) return;
    Storage& s = c.storage;
    std::size_t size = std::strlen(text) + 1;
    s.used = size > s.used ? 0 : s.used - size;
    if (reusable(size)) {
        std::memcpy(text, &s.givenBackTexts[size], sizeof(char*));
        s.givenBackTexts[size] = text;
        poison(text, size);
    }
}

char* storeText(Compilation& c, const char* text, std::size_t length) {
    char* copy = allocateText(c, length);
    std::memcpy(copy, text, length);
    return copy;
}
