#include "language/labels.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "source/diagnostics.h"
#include "source/scanner.h"

namespace {

unsigned char fold(unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch - 'A' + 'a') : ch; }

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

// The slot that holds the entry named `name`, or the free slot where it belongs.
LabelEntry*& findSlot(LabelIndex& index, const char* name) {
  std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = hashName(name) & mask;; at = (at + 1) & mask) {
    LabelEntry*& slot = index.slots[at];
    if (slot == nullptr || sameName(slot->name, name)) return slot;
  }
}

// Doubles the slots (16 at first) once half of them are in use, so that a
// free slot is always near.
void makeRoom(LabelIndex& index) {
  if (2 * (index.count + 1) <= index.slots.size()) return;
  std::vector<LabelEntry*> old(index.slots.empty() ? 16 : 2 * index.slots.size(), nullptr);
  old.swap(index.slots);
  for (LabelEntry* entry : old) {
    if (entry != nullptr) findSlot(index, entry->name) = entry;
  }
}

}  // namespace

LabelEntry* findOrCreateLabel(Compilation& c) {
  char name[maxLabelName + 1];
  if (!readIdentifier(c, name)) {
    reportError(c, "Required label not found");
    return nullptr;
  }
  Definitions& d = c.definitions;
  makeRoom(d.labelIndex);
  LabelEntry*& slot = findSlot(d.labelIndex, name);
  if (slot != nullptr) return slot;
  LabelEntry* entry = newRecord<LabelEntry>(c);
  std::memcpy(entry->name, name, sizeof name);
  appendToList(d.labels, entry);
  slot = entry;
  ++d.labelIndex.count;
  return entry;
}

void labelPrefix(Compilation& c) {
  c.definitions.pendingLabel = findOrCreateLabel(c);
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
    if (entry->refCount == 0) {
      c.diagnostics.recovering = false;
      reportLateWarning(c, "Label %s is not referenced", entry->name);
    }
    if (entry->definition == nullptr) {
      c.diagnostics.recovering = false;
      reportLateError(c, "Label %s is not defined", entry->name);
    }
  }
}

void endRecovery(Compilation& c) {
  c.diagnostics.recovering = false;
  if (c.reader.skippedLines > 1) {
    reportWarning(c, "Compilation continued after skipping %d lines", c.reader.skippedLines);
  }
  c.reader.skippedLines = 0;
}
