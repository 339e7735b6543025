#include "menucomp/language/definitions.h"

#include "menucomp/source/store.h"

#include <limits>

using enum contract::HeaderWord;
using contract::imageSignature;
using contract::imageVersion;
using contract::maxMemoryRequirement;

namespace menucomp {

namespace {

const char* const defaultExitText = "Exit Pop-up";  // text of the automatic exit item until an exitmenu statement

}  // namespace

void initialiseDefinitions(Definitions& d) {
    d = Definitions{};
    std::int16_t* words = d.settings.words;
    words[SW_SIGNATURE] = static_cast<std::int16_t>(imageSignature);
    words[SW_VERSION] = static_cast<std::int16_t>(imageVersion);
    words[SW_SENSITIVITY_1] = 10;
    words[SW_SENSITIVITY_2] = 10;
    words[SW_HYSTERESIS_1] = 2;
    words[SW_HYSTERESIS_2] = 2;
    words[SW_REVERSE_VIDEO] = 1;
    d.exitText = defaultExitText;
}

void countImageBytes(Definitions& d, std::uint32_t bytes) {
    std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - d.imageExtentAtLeast;
    // Adds at most the room left: with 5 left, 9 more bytes add 5. A wrapped sum would look small
    // and pass the size check again.
    d.imageExtentAtLeast += bytes < room ? bytes : room;
}

bool imageTooLarge(const Definitions& d) { return d.imageExtentAtLeast > maxMemoryRequirement; }

namespace {

template <typename Record>
void standIn(RecordList<Record>& list, Record& record) {
    // An empty list stays empty, so tests of its head still answer the same.
    if (list.head == nullptr) return;
    record.next = nullptr;
    list.head = &record;
    list.tail = &record;
}

}  // namespace

void forgetFinishedRecords(Definitions& d, Storage& s) {
    standIn(d.cursors, d.standIns.cursor);
    standIn(d.buttons, d.standIns.button);
    standIn(d.menus, d.standIns.menu);
    standIn(d.comments, d.standIns.comment);
    standIn(d.keySequences, d.standIns.keys);
    if (d.mouse != nullptr) d.mouse = &d.standIns.mouse;
    if (!d.recordsForgotten && d.exitText != nullptr) {
        // The exit text may lie among the records let go; menus read later still take it.
        d.lastingExitText = d.exitText;
        d.exitText = d.lastingExitText.c_str();
    }
    d.recordsForgotten = true;
    // Comes last, since the exit text must be copied before its room is reused.
    restartTransientRecords(s);
}

}  // namespace menucomp
