#include "image/generator.h"

#include <cstring>

#include "loader/loader_stub.h"
#include "source/compilation.h"
#include "source/diagnostics.h"

namespace {

// The loader compares the requirement with the driver's capacity as a signed
// word, so an image that needs 32768 bytes or more could never be loaded.
constexpr std::uint32_t maxMemoryRequirement = 32767;

const char* const commentLineEnd = "\r\n";  // each comment line ends with CR LF
const char* const commentEnd = "$";         // DOS prints the comment text up to "$"

struct Walk {
  Compilation& c;
  GeneratorState& g;
  std::uint32_t extent = 0;  // image bytes so far without the 16-bit wrap, to catch an oversized image
};

void emitBytes(Walk& w, const void* bytes, std::size_t length) {
  w.g.position = static_cast<std::uint16_t>(w.g.position + length);
  w.extent += static_cast<std::uint32_t>(length);
  if (w.g.pass == GP_WRITING && length != 0 && std::fwrite(bytes, 1, length, w.g.output) != length) {
    w.g.writeFailed = true;
  }
}

void emitWord(Walk& w, std::uint16_t value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
  emitBytes(w, bytes, sizeof bytes);
}

// A reference is the image offset of its target, 0 when the entry is absent.
template <typename Target>
void emitRef(Walk& w, const Target* target) {
  emitWord(w, target == nullptr ? 0 : target->imageOffset);
}

// The four actions of a button or an item, in image order.
void emitActions(Walk& w, const KeySequence* keys, const LabelEntry* menu, const LabelEntry* button,
                 const LabelEntry* cursor) {
  emitRef(w, keys);
  emitRef(w, menu);
  emitRef(w, button);
  emitRef(w, cursor);
}

void emitText(Walk& w, const char* text) { emitBytes(w, text, std::strlen(text)); }

// Records the current position as the record's image offset; an unlabelled
// definition has nothing to place.
template <typename Record>
void placeRecord(Walk& w, Record* record) {
  if (record != nullptr) record->imageOffset = w.g.position;
}

// One walk over the records; the order is the image format. Both passes walk
// the same records and count the same bytes, so the offsets placed in the
// sizing pass are the ones the writing pass reaches again.
void generatorPass(Walk& w) {
  const Definitions& d = w.c.definitions;
  GeneratorState& g = w.g;
  if (g.pass == GP_WRITING) emitBytes(w, LoaderStub.data(), LoaderStub.size());
  g.position = 0;
  w.extent = 0;

  for (std::int16_t word : d.settings.words) emitWord(w, static_cast<std::uint16_t>(word));
  emitWord(w, g.memoryRequirement);
  emitRef(w, d.comments.head);
  emitWord(w, g.imageLength);
  const MouseDef* mouse = d.mouse;
  emitRef(w, mouse ? mouse->cursor : nullptr);
  emitRef(w, mouse ? mouse->left : nullptr);
  emitRef(w, mouse ? mouse->middle : nullptr);
  emitRef(w, mouse ? mouse->right : nullptr);

  for (CursorDef* cursor = d.cursors.head; cursor != nullptr; cursor = cursor->next) {
    placeRecord(w, cursor->label);
    emitRef(w, cursor->up);
    emitRef(w, cursor->down);
    emitRef(w, cursor->left);
    emitRef(w, cursor->right);
  }
  for (ButtonDef* button = d.buttons.head; button != nullptr; button = button->next) {
    placeRecord(w, button->label);
    emitActions(w, button->keys, button->menu, button->button, button->cursor);
  }
  for (MenuDef* menu = d.menus.head; menu != nullptr; menu = menu->next) {
    placeRecord(w, menu->label);
    emitWord(w, static_cast<std::uint16_t>(menu->itemCount));
    emitWord(w, 1);
    emitRef(w, menu);
    emitWord(w, static_cast<std::uint16_t>(menu->itemCount + 2));
    emitWord(w, static_cast<std::uint16_t>(menu->width));
    emitText(w, menu->title);
    for (MenuItem* item = menu->items.head; item != nullptr; item = item->next) emitText(w, item->text);
    emitText(w, menu->footer);
    placeRecord(w, menu);
    for (MenuItem* item = menu->items.head; item != nullptr; item = item->next) {
      emitActions(w, item->keys, item->menu, item->button, item->cursor);
    }
  }
  for (KeySequence* keys = d.keySequences.head; keys != nullptr; keys = keys->next) {
    placeRecord(w, keys);
    emitWord(w, keys->count);
    for (int i = 0; i < keys->count; ++i) emitWord(w, keys->codes[i]);
  }
  placeRecord(w, d.comments.head);
  for (CommentLine* line = d.comments.head; line != nullptr; line = line->next) {
    if (line->text != nullptr) emitText(w, line->text);
    emitText(w, commentLineEnd);
  }
  emitText(w, commentEnd);
}

}  // namespace

void generateProgram(Compilation& c) {
  if (c.diagnostics.errorCount != 0) return;
  GeneratorState& g = c.generator;
  Walk walk{c, g};

  g.pass = GP_SIZING;
  generatorPass(walk);
  g.imageLength = g.position;
  g.memoryRequirement = static_cast<std::uint16_t>(2 * c.definitions.maxMenuCells + g.position);
  if (walk.extent + 2u * c.definitions.maxMenuCells > maxMemoryRequirement) {
    reportLateError(c, "Menu data exceeds 32767 bytes");
    return;
  }

  g.pass = GP_WRITING;
  generatorPass(walk);
  g.generated = true;
}
