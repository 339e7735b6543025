#include "menucomp/image/generator.h"

#include <cstring>

#include "hostfile/replace.h"
#include "contract/image_layout.h"
#include "loader/loader_stub.h"
#include "menucomp/language/parse_state.h"
#include "menucomp/source/diagnostics.h"

using enum contract::ActionBlockWord;
using enum contract::CursorBlockWord;
using enum contract::HeaderWord;
using enum contract::MenuBlockWord;
using contract::commentLineEnd;
using contract::commentTextEnd;
using contract::maxMemoryRequirement;
using contract::menuBlockMarker;
using contract::menuFrameRows;
using contract::workAreaBytesPerCell;

namespace menucomp {

namespace {

struct Walk {
    ParseState& c;
    GeneratorState& g;
    std::uint32_t extent = 0;  // image bytes so far without the 16-bit wrap, to catch an oversized image
};

void emitBytes(Walk& w, const void* bytes, std::size_t length) {
    w.g.position = static_cast<std::uint16_t>(w.g.position + length);
    w.extent += static_cast<std::uint32_t>(length);
    if (w.g.pass != GP_WRITING || length == 0) return;
    if (w.g.outputBytes != nullptr) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        w.g.outputBytes->insert(w.g.outputBytes->end(), first, first + length);
    } else if (!w.g.output->write(bytes, length)) {
        w.g.writeFailed = true;
    }
}

void emitWord(Walk& w, std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    emitBytes(w, bytes, sizeof bytes);
}

// A reference is the image offset of its target, 0 when the entry is absent.
template <typename Target>
std::uint16_t referenceTo(const Target* target) {
    return target == nullptr ? 0 : target->imageOffset;
}

// Words are filled in by their layout index and written in index order, so
// the image layout alone decides where each one goes.
template <std::size_t count>
void emitWords(Walk& w, const std::uint16_t (&words)[count]) {
    for (std::uint16_t word : words) emitWord(w, word);
}

// The action block of a button or an item.
void emitActions(Walk& w, const KeySequence* keys, const LabelEntry* menu, const LabelEntry* button,
                 const LabelEntry* cursor) {
    std::uint16_t block[AB_COUNT];
    block[AB_KEYS] = referenceTo(keys);
    block[AB_MENU] = referenceTo(menu);
    block[AB_BUTTON] = referenceTo(button);
    block[AB_CURSOR] = referenceTo(cursor);
    emitWords(w, block);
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
    if (g.pass == GP_WRITING) emitBytes(w, loader::LoaderStub.data(), loader::LoaderStub.size());
    g.position = 0;
    w.extent = 0;

    std::uint16_t header[HW_COUNT];
    for (int i = 0; i < SW_COUNT; ++i) header[i] = static_cast<std::uint16_t>(d.settings.words[i]);
    header[HW_MEMORY_REQUIREMENT] = g.memoryRequirement;
    header[HW_COMMENT_TEXT] = referenceTo(d.comments.head);
    header[HW_IMAGE_LENGTH] = g.imageLength;
    const MouseDef* mouse = d.mouse;
    header[HW_MOUSE_CURSOR] = referenceTo(mouse ? mouse->cursor : nullptr);
    header[HW_MOUSE_LEFT] = referenceTo(mouse ? mouse->left : nullptr);
    header[HW_MOUSE_MIDDLE] = referenceTo(mouse ? mouse->middle : nullptr);
    header[HW_MOUSE_RIGHT] = referenceTo(mouse ? mouse->right : nullptr);
    emitWords(w, header);

    for (CursorDef* cursor = d.cursors.head; cursor != nullptr; cursor = cursor->next) {
        placeRecord(w, cursor->label);
        std::uint16_t block[CB_COUNT];
        block[CB_UP] = referenceTo(cursor->up);
        block[CB_DOWN] = referenceTo(cursor->down);
        block[CB_LEFT] = referenceTo(cursor->left);
        block[CB_RIGHT] = referenceTo(cursor->right);
        emitWords(w, block);
    }
    for (ButtonDef* button = d.buttons.head; button != nullptr; button = button->next) {
        placeRecord(w, button->label);
        emitActions(w, button->keys, button->menu, button->button, button->cursor);
    }
    for (MenuDef* menu = d.menus.head; menu != nullptr; menu = menu->next) {
        placeRecord(w, menu->label);
        std::uint16_t block[MB_COUNT];
        block[MB_ITEM_COUNT] = static_cast<std::uint16_t>(menu->itemCount);
        block[MB_MARKER] = menuBlockMarker;
        block[MB_ACTION_TABLE] = referenceTo(menu);
        block[MB_HEIGHT] = static_cast<std::uint16_t>(menu->itemCount + menuFrameRows);
        block[MB_WIDTH] = static_cast<std::uint16_t>(menu->width);
        emitWords(w, block);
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
        for (int i = 0; i < keys->count; ++i) emitWord(w, keyCode(keys, i));
    }
    placeRecord(w, d.comments.head);
    for (CommentLine* line = d.comments.head; line != nullptr; line = line->next) {
        if (line->text != nullptr) emitText(w, line->text);
        emitText(w, commentLineEnd);
    }
    emitBytes(w, &commentTextEnd, 1);
}

}  // namespace

void generateProgram(ParseState& c, GeneratorState& g) {
    if (c.diagnostics.errorCount != 0) return;
    if (imageTooLarge(c.definitions)) {
        // The blocks counted while reading already exceed the limit (their
        // records may be let go): the sizing pass would end the same way.
        reportLateError(c, "Menu data exceeds 32767 bytes");
        return;
    }
    Walk walk{c, g};

    g.pass = GP_SIZING;
    generatorPass(walk);
    g.imageLength = g.position;
    g.memoryRequirement = static_cast<std::uint16_t>(workAreaBytesPerCell * c.definitions.maxMenuCells + g.position);
    if (walk.extent + std::uint32_t{workAreaBytesPerCell} * c.definitions.maxMenuCells > maxMemoryRequirement) {
        reportLateError(c, "Menu data exceeds 32767 bytes");
        return;
    }

    g.pass = GP_WRITING;
    generatorPass(walk);
    g.generated = true;
}

}  // namespace menucomp
