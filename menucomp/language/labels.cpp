#include "language/labels.h"

#include <cstring>
#include <limits>

#include "source/diagnostics.h"
#include "source/reader.h"
#include "source/scanner.h"

namespace {

// Names are compared with A-Z folded to a-z; the index is keyed on that fold.
std::string foldedName(const char* name) {
  std::string key(name);
  for (char& ch : key)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return key;
}

}  // namespace

LabelEntry* findOrCreateLabel(Compilation& c) {
  char name[maxLabelName + 1];
  skipBlanks(c);  // as readIdentifier does, so that the place is the name's
  SourcePlace place = currentPlace(c);
  if (!readIdentifier(c, name)) {
    reportError(c, "Required label not found");
    return nullptr;
  }
  Definitions& d = c.definitions;
  std::string key = foldedName(name);
  auto found = d.labelIndex.find(key);
  if (found != d.labelIndex.end()) return found->second;
  LabelEntry* entry = newRecord<LabelEntry>(c);
  std::memcpy(entry->name, name, sizeof name);
  entry->firstPlace = place;
  appendToList(d.labels, entry);
  d.labelIndex.emplace(std::move(key), entry);
  return entry;
}

void labelPrefix(Compilation& c) {
  skipBlanks(c);
  SourcePlace place = currentPlace(c);
  LabelEntry* entry = findOrCreateLabel(c);
  if (entry != nullptr && entry->definition == nullptr) entry->definitionPlace = place;
  c.definitions.pendingLabel = entry;
  expect(c, ":");
}

void defineLabel(Compilation& c, LabelKind kind, void* record) {
  LabelEntry* entry = c.definitions.pendingLabel;
  if (entry->definition != nullptr) reportError(c, "Label defined multiple times");
  if (entry->kind != LK_NONE && entry->kind != kind) reportError(c, "Label definition different from reference");
  entry->kind = kind;
  entry->definition = record;
  c.definitions.pendingLabel = nullptr;
}

LabelEntry* referenceLabel(Compilation& c, LabelKind kind) {
  expect(c, "(");
  LabelEntry* entry = findOrCreateLabel(c);
  if (entry != nullptr) {
    if (entry->kind != LK_NONE && entry->kind != kind) reportError(c, "Label references different items");
    entry->kind = kind;
    // Only "referenced or not" is ever asked, so the count stops at its top.
    if (entry->refCount != std::numeric_limits<std::uint16_t>::max()) ++entry->refCount;
  }
  expect(c, ")");
  return entry;
}

void checkLabels(Compilation& c) {
  for (LabelEntry* entry = c.definitions.labels.head; entry != nullptr; entry = entry->next) {
    // Each report points at the label's definition, or at its first
    // appearance when it has none.
    if (entry->refCount == 0) {
      c.diagnostics.recovering = false;
      c.diagnostics.latePlace = entry->definition != nullptr ? entry->definitionPlace : entry->firstPlace;
      reportLateWarning(c, "Label %s is not referenced", entry->name);
    }
    if (entry->definition == nullptr) {
      c.diagnostics.recovering = false;
      c.diagnostics.latePlace = entry->firstPlace;
      reportLateError(c, "Label %s is not defined", entry->name);
    }
    c.diagnostics.latePlace = SourcePlace{};
  }
}

void endRecovery(Compilation& c) {
  c.diagnostics.recovering = false;
  if (c.reader.skippedLines > 1) {
    reportWarning(c, "Compilation continued after skipping %d lines", c.reader.skippedLines);
  }
  c.reader.skippedLines = 0;
}
