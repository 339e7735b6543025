// The state of one installation: every choice of the dialogue, the space
// figures, the store of typed texts, and the record of what the run changed
// on the destination. The dialogue (installer.h) and the steps under it
// (destination, copying, batch files) all work on this one record; they
// print through output.h.
#pragma once

#include "install/dos_services.h"
#include "install/tables.h"

#include <cstddef>
#include <cstdint>

namespace install {

// How mouse-install ends, its exit status: 0 only for a completed
// installation (or --help and --version, which install nothing).
enum ExitStatus : int {
    exitCompleted = 0,      // the installation completed
    exitFailed = 1,         // any other end of a run: a failure, a rollback, an abort, the end of input
    exitBadHostOption = 2,  // a bad host option, or a drive or release it names that cannot be used
};

// The store of every normalised text. A text that does not fit in what is
// left makes the pool forget the texts before it, except the destination
// (the only text kept for the whole run); a text longer than the whole pool
// is cut to what fits. Its options still take effect.
constexpr std::size_t textPoolSize = 256;
struct TextPool {
    char bytes[textPoolSize];  // zero-terminated texts one after another
    std::size_t fill;          // where the next text goes
};

constexpr std::size_t answerSize = 80;  // 79 typed characters and the zero

// The destination name buffer of DOS holds 30 bytes: destination text, file
// name, zero. A destination longer than this leaves no room for a name.
constexpr std::size_t destinationNameSize = 30;
constexpr std::size_t maxDestinationLength = destinationNameSize - 1 - maxDosNameLength;

// What the run did to one name on the destination, so that a rollback can
// return it exactly to its state before the run. Only the destination module
// (destination.h) reads or changes it.
struct DestinationFile {
    const char* name;                      // its name under the destination ("PE.PRO"); nullptr: untouched
    bool created;                          // this run created the file (it may be incomplete)
    bool open;                             // handle is still open for writing
    int handle;                            // the file being written, while open
    char asideName[maxDosNameLength + 1];  // the file it replaced, kept under this name; empty if none
    NameSpelling asideSpelling;            // the name that file had on the disk ("varnel.com")
    std::uint16_t renamed;                 // FE_RENAMED once the backup rename succeeded
    const char* backupName;                // the backup name it was renamed to
    NameSpelling backupSpelling;           // the name it had on the disk before that ("pe.pro")
};

// Every change of the run on the destination: one entry per row of the file
// list, then AUTOEXEC.BAT, then MOUSE.BAT, the order of the rollback.
constexpr std::size_t autoexecEntry = maxFileRows;
constexpr std::size_t mouseBatEntry = maxFileRows + 1;
struct DestinationRecord {
    DestinationFile files[maxFileRows + 2];  // rows, then autoexecEntry, then mouseBatEntry
    unsigned nextAsideNumber;                // where the search for a free keep-aside name starts
};

// The run's progress on one row of the chosen file list.
struct RowProgress {
    std::int32_t size;  // size on the release disk, a multiple of 512
};

struct InstallState {
    DosServices* dos;                   // every DOS service goes through here
    const AppEntry* application;        // the chosen application; nullptr until chosen
    const AppEntry* customApplication;  // a row besides the built-in table (--application); nullptr if none
    const char* destination;            // destination prefix such as "B:"; nullptr until chosen
    PortIndex port;                     // the row of portTable; portNone until chosen
    std::uint16_t portSelections;       // how often a port was chosen, by option or answer
    std::uint16_t noAutoexec;           // non-zero: AUTOEXEC.BAT is not written
    std::uint16_t argumentsGiven;       // non-zero once a word or an option letter was seen
    std::uint16_t applicationPrompts;   // application prompts shown; the list goes before the first
    std::uint16_t portPrompts;          // port prompts shown; the list goes before the first
    std::int32_t bytesNeeded;           // the space estimate
    std::int32_t freeBytes;             // free space on the destination
    std::uint16_t copyStatus;           // results of the copies, or-ed
    std::uint16_t menuArea;             // /C: for VARNEL in MOUSE.BAT (an own program's menus need it); 0 none
    char answer[answerSize];            // the last line typed, zero-terminated
    TextPool pool;                      // every normalised text
    RowProgress rows[maxFileRows];      // one per row of the application's file list
    DestinationRecord changes;          // what the run changed on the destination
};

}  // namespace install
