#include "menucomp/language/label_search.h"

#include <cstdio>
#include <cstring>

#include "menucomp/language/definitions.h"
#include "menucomp/source/scanner.h"

namespace menucomp {

namespace {

constexpr int tabWidth = 8;                   // tab stops of a terminal, as the diagnostics count columns
constexpr std::size_t maxSpelling = 80;       // the most of a name that a note quotes
constexpr std::size_t readChunk = 64 * 1024;  // bytes of a source file read at a time
constexpr unsigned char dosEndOfFile = 0x1A;  // Control-Z ends a DOS text file

char fold(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The search's state between the bytes of the source.
struct Search {
    Search(const std::unordered_set<std::string>* names, std::uint64_t last, bool utf8Columns)
        : wanted(names), lastLine(last), utf8(utf8Columns) {}
    const std::unordered_set<std::string>* wanted;  // compared names looked for; null for any
    std::uint64_t lastLine;                         // last file line to look at; 0 for all
    bool utf8;                                      // columns count UTF-8 characters, not bytes
    std::vector<LabelPrefix> found;                 // what was found so far
    std::uint64_t line = 1;                         // file line of the current byte
    std::uint64_t column = 0;                       // screen columns before the current byte
    unsigned char quote = 0;                        // the quote that opened quoted text; 0 outside
    bool comment = false;                           // after a ";" outside quotes
    std::string word;                               // the identifier being read
    SourcePlace wordPlace{};                        // where it began
    std::string pending;                            // an identifier that a ":" may still follow
    SourcePlace pendingPlace{};                     // where it began
    bool done = false;                              // past lastLine
    bool awaitingNext = false;                      // the last prefix found waits for the character after it
};

void endWord(Search& s) {
    if (s.word.empty()) return;
    s.pending = s.word;
    s.pendingPlace = s.wordPlace;
    s.word.clear();
}

void takeByte(Search& s, unsigned char byte) {
    if (byte == '\n') {
        endWord(s);
        s.pending.clear();
        s.awaitingNext = false;
        s.quote = 0;
        s.comment = false;
        ++s.line;
        s.column = 0;
        if (s.lastLine != 0 && s.line > s.lastLine) s.done = true;
        return;
    }
    const std::uint64_t column = s.column;
    if (byte == '\t') {
        s.column = (s.column / tabWidth + 1) * tabWidth;
    } else if (!s.utf8 || (byte & 0xC0) != 0x80) {
        ++s.column;
    }
    if (s.comment) return;
    if (s.quote != 0) {
        if (byte == s.quote) s.quote = 0;  // a doubled quote closes and opens again
        return;
    }
    unsigned char ch = byte & 0x7F;
    if (ch < 0x20) ch = ' ';
    if (isWordChar(ch) && !s.word.empty()) {
        if (s.word.size() < maxSpelling) s.word += static_cast<char>(ch);
        return;
    }
    endWord(s);
    if (ch == ' ') return;
    if (s.awaitingNext) {
        s.found.back().next = SourcePlace{s.line, column + 1};
        s.awaitingNext = false;
    }
    if (ch == ':' && !s.pending.empty()) {
        std::string name;
        for (std::size_t i = 0; i < s.pending.size() && i < static_cast<std::size_t>(maxLabelName); ++i)
            name += fold(s.pending[i]);
        if (s.wanted == nullptr || s.wanted->count(name) != 0) {
            s.found.push_back({name, s.pending, s.pendingPlace, SourcePlace{}});
            s.awaitingNext = true;
        }
    }
    s.pending.clear();
    if (isLetter(ch)) {
        s.word = static_cast<char>(ch);
        s.wordPlace = SourcePlace{s.line, column + 1};
    } else if (ch == '\'' || ch == '"') {
        s.quote = ch;
    } else if (ch == ';') {
        s.comment = true;
    }
}

// Feeds bytes as DOS text: Control-Z ends the source; a carriage return
// counts as the blank it is outside quotes, which moves nothing before it.
bool takeBytes(Search& s, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !s.done; ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == dosEndOfFile) return false;
        takeByte(s, byte);
    }
    return !s.done;
}

}  // namespace

std::string comparedLabelName(const char* name) {
    std::string compared;
    for (std::size_t i = 0; name[i] != 0 && i < static_cast<std::size_t>(maxLabelName); ++i) compared += fold(name[i]);
    return compared;
}

std::vector<LabelPrefix> findLabelPrefixes(ParseState& c, const std::unordered_set<std::string>* wanted,
                                           std::uint64_t lastLine) {
    if (c.diagnostics.lookBacks >= maxLookBacks || (wanted != nullptr && wanted->empty())) return {};
    ++c.diagnostics.lookBacks;
    Search s(wanted, lastLine, c.source.utf8);
    const char* bom = "\xEF\xBB\xBF";
    if (c.source.memoryBytes.data() != nullptr) {
        std::string_view bytes = c.source.memoryBytes;
        if (s.utf8 && bytes.substr(0, 3) == bom) bytes.remove_prefix(3);
        takeBytes(s, bytes.data(), bytes.size());
        endWord(s);
        return std::move(s.found);
    }
    std::FILE* file = std::fopen(c.source.path.c_str(), "rb");
    if (file == nullptr) return {};
    std::vector<char> buffer(readChunk);
    bool first = true;
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0; first = false) {
        const char* bytes = buffer.data();
        if (first && s.utf8 && got >= 3 && std::memcmp(bytes, bom, 3) == 0) {
            bytes += 3;
            got -= 3;
        }
        if (!takeBytes(s, bytes, got)) break;
    }
    std::fclose(file);
    return std::move(s.found);
}

}  // namespace menucomp
