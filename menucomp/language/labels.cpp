#include "menucomp/language/labels.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "menucomp/source/current_line.h"
#include "menucomp/source/diagnostics.h"
#include "menucomp/language/label_search.h"
#include "menucomp/source/reader.h"
#include "menucomp/source/scanner.h"
#include "menucomp/source/store.h"

namespace menucomp {

// Label names are read as identifiers, and both keep the same characters.
static_assert(maxLabelName == maxIdentifier);

namespace {

unsigned char fold(unsigned char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

// Names are compared with A-Z folded to a-z; the index hashes that fold.
std::size_t hashName(const char* name) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (; *name != 0; ++name) hash = (hash ^ fold(static_cast<unsigned char>(*name))) * 1099511628211u;
    return static_cast<std::size_t>(hash ^ hash >> 32);
}

bool sameName(const char* a, const char* b) {
    for (; fold(static_cast<unsigned char>(*a)) == fold(static_cast<unsigned char>(*b)); ++a, ++b) {
        if (*a == 0) return true;
    }
    return false;
}

std::uint8_t tagOf(std::size_t hash) { return static_cast<std::uint8_t>(hash >> (8 * sizeof hash - 8)); }

// The slot that holds the entry named `name`, or the free slot where it
// belongs. The probes step 1, 2, 3 ... slots on, which in a power of two of
// slots visits every slot.
std::size_t findSlot(const LabelIndex& index, const char* name, std::size_t hash) {
    std::size_t mask = index.slots.size() - 1;
    std::uint8_t tag = tagOf(hash);
    for (std::size_t at = hash & mask, step = 1;; at = (at + step++) & mask) {
        const LabelEntry* entry = index.slots[at];
        if (entry == nullptr || (index.tags[at] == tag && sameName(entry->name, name))) return at;
    }
}

void putInSlot(LabelIndex& index, std::size_t at, LabelEntry* entry, std::size_t hash) {
    index.slots[at] = entry;
    index.tags[at] = tagOf(hash);
}

// Doubles the slots (16 at first) before more than three quarters of them
// would be in use. The old slots are let go first and the entries placed
// again from the label list, so the index never needs twice its room.
void makeRoom(Definitions& d) {
    LabelIndex& index = d.labelIndex;
    if (4 * (index.count + 1) <= 3 * index.slots.size()) return;
    std::size_t size = index.slots.empty() ? 16 : 2 * index.slots.size();
    std::vector<LabelEntry*>().swap(index.slots);
    std::vector<std::uint8_t>().swap(index.tags);
    index.slots.assign(size, nullptr);
    index.tags.assign(size, 0);
    for (LabelEntry* entry = d.labels.head; entry != nullptr; entry = entry->next) {
        std::size_t hash = hashName(entry->name);
        putInSlot(index, findSlot(index, entry->name, hash), entry, hash);
    }
}

// Keeps `place` as the place of `entry`, in its slot or in a new one.
void keepPlace(LabelPlaces& places, LabelEntry* entry, SourcePlace place) {
    if (entry->placeSlot == 0) {
        if (!places.freeSlots.empty()) {
            entry->placeSlot = places.freeSlots.back();
            places.freeSlots.pop_back();
        } else if (places.slots.size() <= std::numeric_limits<std::uint32_t>::max()) {
            entry->placeSlot = static_cast<std::uint32_t>(places.slots.size());
            places.slots.emplace_back();
        } else {
            return;  // past four billion waiting labels the reports go without a place
        }
    }
    places.slots[entry->placeSlot] = place;
}

// Gives the slot of a label that no late report can concern back.
void dropPlace(LabelPlaces& places, LabelEntry* entry) {
    if (entry->placeSlot == 0) return;
    places.freeSlots.push_back(entry->placeSlot);
    entry->placeSlot = 0;
}

// Notes to "Label defined multiple times": where the first definition
// stands, and, when the two names differ after the characters compared,
// that they are one label to the compiler. The source up to the second
// definition is read again for both places.
void noteFirstDefinition(ParseState& c, const LabelEntry* entry) {
    if (!c.diagnostics.lastReportShown || c.errors == nullptr) return;
    const SourcePlace second = c.definitions.pendingPlace;
    const std::unordered_set<std::string> wanted = {comparedLabelName(entry->name)};
    std::vector<LabelPrefix> prefixes = findLabelPrefixes(c, &wanted, second.line);
    const LabelPrefix* first = nullptr;
    const LabelPrefix* again = nullptr;
    for (const LabelPrefix& prefix : prefixes) {
        bool here = prefix.place.line == second.line && prefix.place.column == second.column;
        if (here) again = &prefix;
        if (!here && first == nullptr) first = &prefix;
    }
    if (first == nullptr) return;
    noteOnReport(c, first->place, "the first definition of %s is here", first->spelling.c_str());
    auto folded = [](const std::string& text) {
        std::string result;
        for (char ch : text) result += static_cast<char>(fold(static_cast<unsigned char>(ch)));
        return result;
    };
    if (again != nullptr && folded(first->spelling) != folded(again->spelling)) {
        noteOnReport(c, second,
                     "%s and %s are one label: labels are told apart by their first %d characters only, "
                     "so make them differ within those",
                     first->spelling.c_str(), again->spelling.c_str(), maxLabelName);
    }
}

}  // namespace

LabelEntry* findOrCreateLabel(ParseState& c) {
    char name[maxLabelName + 1];
    skipBlanks(c);  // as readIdentifier does, so that the place is the name's
    SourcePlace place = currentPlace(c);
    if (!readIdentifier(c, name)) {
        reportError(c, "Required label not found");
        return nullptr;
    }
    Definitions& d = c.definitions;
    makeRoom(d);
    std::size_t hash = hashName(name);
    std::size_t at = findSlot(d.labelIndex, name, hash);
    if (d.labelIndex.slots[at] != nullptr) return d.labelIndex.slots[at];
    LabelEntry* entry = newLastingRecord<LabelEntry>(c.storage, labelEntryCharge);
    std::memcpy(entry->name, name, sizeof name);
    keepPlace(d.labelPlaces, entry, place);
    appendToList(d.labels, entry);
    putInSlot(d.labelIndex, at, entry, hash);
    ++d.labelIndex.count;
    return entry;
}

void labelPrefix(ParseState& c) {
    skipBlanks(c);
    SourcePlace place = currentPlace(c);
    c.definitions.pendingLabel = findOrCreateLabel(c);
    c.definitions.pendingPlace = place;
    if (c.definitions.pendingLabel != nullptr) c.definitions.pendingLabel->prefixed = true;
    expect(c, ":");
}

void defineLabel(ParseState& c, LabelKind kind) {
    Definitions& d = c.definitions;
    LabelEntry* entry = d.pendingLabel;
    if (entry->defined) {
        reportError(c, "Label defined multiple times");
        noteFirstDefinition(c, entry);
    } else if (entry->refCount == 0) {
        keepPlace(d.labelPlaces, entry, d.pendingPlace);  // the first definition is where "not referenced" points
    } else {
        dropPlace(d.labelPlaces, entry);
    }
    if (entry->kind != LK_NONE && entry->kind != kind) reportError(c, "Label definition different from reference");
    entry->kind = kind;
    entry->defined = true;
    d.pendingLabel = nullptr;
}

LabelEntry* referenceLabel(ParseState& c, LabelKind kind) {
    expect(c, "(");
    LabelEntry* entry = findOrCreateLabel(c);
    if (entry != nullptr) {
        if (entry->kind != LK_NONE && entry->kind != kind) reportError(c, "Label references different items");
        entry->kind = kind;
        // Only "referenced or not" is ever asked, so the count stops at its top.
        if (entry->refCount != std::numeric_limits<std::uint16_t>::max()) ++entry->refCount;
        if (entry->defined) dropPlace(c.definitions.labelPlaces, entry);
    }
    expect(c, ")");
    return entry;
}

namespace {

// Where the labels that are used but never defined are written in front of
// a statement that the compiler never took: statements that the error
// recovery skipped. A label that stood in front of a statement the compiler
// did take is left out (that statement defines no label). One reading of
// the source serves them all; an empty map when none is undefined.
std::unordered_map<std::string, LabelPrefix> skippedDefinitions(ParseState& c) {
    std::unordered_set<std::string> wanted;
    for (const LabelEntry* entry = c.definitions.labels.head; entry != nullptr; entry = entry->next) {
        if (!entry->defined && !entry->prefixed) wanted.insert(comparedLabelName(entry->name));
    }
    std::unordered_map<std::string, LabelPrefix> skipped;
    if (c.diagnostics.errorCount == 0 || c.errors == nullptr) return skipped;  // without an error nothing was skipped
    for (LabelPrefix& prefix : findLabelPrefixes(c, &wanted, 0)) skipped.emplace(prefix.name, std::move(prefix));
    return skipped;
}

}  // namespace

void checkLabels(ParseState& c) {
    std::unordered_map<std::string, LabelPrefix> skipped = skippedDefinitions(c);
    for (LabelEntry* entry = c.definitions.labels.head; entry != nullptr; entry = entry->next) {
        // Each report points at the label's definition, or at its first
        // appearance when it has none: the place kept for it.
        c.diagnostics.latePlace = c.definitions.labelPlaces.slots[entry->placeSlot];
        if (entry->refCount == 0) {
            c.diagnostics.recovering = false;
            reportLateWarning(c, "Label %s is not referenced", entry->name);
        }
        if (!entry->defined) {
            c.diagnostics.recovering = false;
            reportLateError(c, "Label %s is not defined", entry->name);
            auto found = skipped.find(comparedLabelName(entry->name));
            if (found != skipped.end()) {
                noteOnReport(c, found->second.place,
                             "%s is defined here, but this definition was skipped while recovering from an "
                             "earlier error; correct that error and the label is defined",
                             found->second.spelling.c_str());
            }
        }
        c.diagnostics.latePlace = SourcePlace{};
    }
}

void noteSkippedLabelPrefix(ParseState& c) {
    const Diagnostics& d = c.diagnostics;
    if (!d.lastReportShown || c.errors == nullptr || !d.statementAfterError) return;
    const SourcePlace statement = d.statementPlace;
    const LabelPrefix* before = nullptr;
    std::vector<LabelPrefix> prefixes = findLabelPrefixes(c, nullptr, statement.line);
    for (const LabelPrefix& prefix : prefixes) {
        // Only the label right in front of the statement was its own.
        if (prefix.next.line == statement.line && prefix.next.column == statement.column) before = &prefix;
    }
    if (before == nullptr) return;
    noteOnReport(c, before->place,
                 "the label %s in front of it was skipped while recovering from an earlier error; correct that "
                 "error and the label names this definition",
                 before->spelling.c_str());
}

void endRecovery(ParseState& c) {
    c.diagnostics.recovering = false;
    if (c.reader.skippedLines > 1) {
        reportWarning(c, "Compilation continued after skipping %d lines", c.reader.skippedLines);
    }
    c.reader.skippedLines = 0;
}

}  // namespace menucomp
