/*
 * Maps positions in the line being compiled back to the text as written: currentPlace takes its
 * column from screenColumn, which asks shownTab about each character before the position.
 */
#include "menucomp/source/current_line.h"

namespace menucomp {

namespace {

constexpr int tabWidth = 8;  // tab stops of a terminal, for the columns of the diagnostics

}  // namespace

const char* shownLine(const SourceState& c) { return c.source.utf8 ? c.reader.writtenLine : c.reader.sourceLine; }

bool shownTab(const SourceState& c, std::uint16_t index) {
    const SourceReader& r = c.reader;
    // A UTF-8 character can take several bytes, so `index` must go through writtenOffset before it
    // can address writtenLine.
    return (c.source.utf8 ? r.writtenLine[r.writtenOffset[index]] : r.sourceLine[index]) == '\t';
}

SourcePlace currentPlace(const SourceState& c) {
    const SourceReader& r = c.reader;
    if (r.endOfSource || r.fileLine == 0) return SourcePlace{};
    return SourcePlace{r.fileLine, screenColumn(c, r.scanPosition) + 1};
}

std::uint64_t screenColumn(const SourceState& c, std::uint16_t index) {
    std::uint64_t column = c.reader.pieceColumn;
    for (std::uint16_t i = 0; i < index && c.reader.sourceLine[i] != 0; ++i) {
        // From column 5 a tab gives (5 / 8 + 1) * 8 = 8; from column 8, already a stop, it gives
        // 16.
        column = shownTab(c, i) ? (column / tabWidth + 1) * tabWidth : column + 1;
    }
    return column;
}

}  // namespace menucomp
