// Reading the source again for the notes about labels: where a label is
// written in front of a statement, found after the compiler has passed it
// (a definition that the error recovery skipped, or the first of two).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "menucomp/language/parse_state.h"

namespace menucomp {

// The source is read again only this often in one compilation, so that a
// source full of one mistake costs no more than a few readings.
constexpr int maxLookBacks = 16;

struct LabelPrefix {
    std::string name;      // its first 12 characters in lower case: what the compiler compares
    std::string spelling;  // the whole name as written (at most 80 characters)
    SourcePlace place;     // where the name begins
    SourcePlace next;      // where the first character after its colon stands, on the same line; none when none
};

// The case-folded first 12 characters of a label name, as compared.
std::string comparedLabelName(const char* name);

// Every "name :" of the source, up to and including file line `lastLine` (0
// for all of it), whose compared name is in `wanted` (any name when it is
// null), in source order. The
// source is read again from its file, or from its bytes in memory, as the
// reader reads it: DOS text, 7-bit characters, quoted text and comments
// passed over. Counts as a look-back; empty once maxLookBacks are spent or
// when the source cannot be read again.
std::vector<LabelPrefix> findLabelPrefixes(ParseState& c, const std::unordered_set<std::string>* wanted,
                                           std::uint64_t lastLine);

}  // namespace menucomp
