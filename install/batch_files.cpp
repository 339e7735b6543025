// Renames, restores and deletes on the destination, the batch files, and
// the rollback.
//
// Nothing that existed on the destination before the run is lost when the
// run fails: the backups of AUTOEXEC.BAT and the FE_BACKUP rows are renamed
// back, and every other file that the run replaces (a copy over an existing
// file, an AUTOEXEC.BAT whose AUTOEXEC.OLD was already there, a PE.PRO whose
// OLDPE.PRO was already there, MOUSE.BAT) is first renamed aside to a
// temporary name on the same drive, which takes no room; those files are
// renamed back by the rollback or deleted once the installation completed.
#include "batch_files.h"

#include "copying.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr unsigned maxAsideNames = 100;          // INSTAL00.$$$ to INSTAL99.$$$
constexpr const char* asideNameFormat = "INSTAL%02u.$$$";
constexpr char endOfFile = 0x1A;                 // ends every batch file

static_assert(sizeof "INSTAL00.$$$" - 1 <= maxDosNameLength);

// Whether a file of that full name may be there: only "not found" counts as
// absent, so a query that fails errs on the safe side.
bool mayExist(InstallState& state, const char* fullName) { return queryFileSize(state, fullName) != -2; }

bool mayExistOnDestination(InstallState& state, const char* name) {
    return mayExist(state, destinationName(state, name).text);
}

// Where a rename on the destination puts a file: a rename keeps the drive of
// the old name and takes no drive in the new one, so the file lands on the
// destination's drive under the plain name ("C:OLDPE.PRO"), also when the
// destination carries a name part ("C:ANY").
DestinationName onDestinationDrive(const InstallState& state, const char* name) {
    DestinationName full{};
    std::snprintf(full.text, sizeof full.text, "%.2s%s", state.destination, name);
    return full;
}

// The new name that renames a file back to destinationName(name): the
// destination's name part, if any ("ANY" of "C:ANY"), then the name.
std::string renameTarget(const InstallState& state, const char* name) {
    std::string_view destination = state.destination;
    return std::string(destination.substr(std::min<std::size_t>(2, destination.size()))) + name;
}

// Whether two full names are one file to DOS (both cut to 8.3 the same way).
bool sameDosFile(InstallState& state, const char* a, const char* b) {
    DosName first{};
    DosName second{};
    if (state.dos->parseName(a, first) != NAME_VALID || state.dos->parseName(b, second) != NAME_VALID) return false;
    return first.drive == second.drive && std::strcmp(first.name, second.name) == 0 &&
           std::strcmp(first.extension, second.extension) == 0;
}

// Whether the file of that full name is one this run has created.
bool createdByThisRun(InstallState& state, const char* fullName) {
    const AppEntry& app = *state.application;
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        if (state.rows[i].file.created &&
            sameDosFile(state, fullName, destinationName(state, rowDestinationName(app.fileList[i])).text)) {
            return true;
        }
    }
    return (state.autoexecBat.created && sameDosFile(state, fullName, destinationName(state, "AUTOEXEC.BAT").text)) ||
           (state.mouseBat.created && sameDosFile(state, fullName, destinationName(state, "MOUSE.BAT").text));
}

// Renames a kept-aside file back to its own name, silently; when that is not
// possible the user is told where the old contents are.
void putBack(InstallState& state, DestinationFile& file, const char* name) {
    if (file.asideName[0] == 0) return;
    DestinationName aside = onDestinationDrive(state, file.asideName);
    if (renameFile(state, aside.text, renameTarget(state, name).c_str()) != 0) {
        printOut(state, "Previous %s kept as %s\n", destinationName(state, name).text, aside.text);
    }
}

// The batch files are text files: each line feed is stored as CR LF.
std::string dosText(std::string_view text) {
    std::string stored;
    for (char c : text) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored;
}

// Creates a batch file, keeping an existing one aside; the handle, or -1.
int createBatchFile(InstallState& state, const char* name, DestinationFile& file) {
    if (!keepAside(state, name, file)) return -1;
    int handle = state.dos->createFile(destinationName(state, name).text);
    if (handle >= 0) file.created = true;
    return handle;
}

// The buffered text stream writes its contents when it is closed, so a full
// disk shows as a failed close.
bool writeAndClose(InstallState& state, int handle, const std::string& contents) {
    uint32_t count = static_cast<uint32_t>(contents.size());
    int64_t stored = state.dos->writeFile(handle, contents.data(), count);
    int closed = state.dos->closeFile(handle);
    return stored == count && closed == 0;
}

// The first driver row's name up to its first period: "ALTDRIVE".
std::string driverCommand(const AppEntry& app) {
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        const FileEntry& row = app.fileList[i];
        if ((row.flags & FE_DRIVER) == 0) continue;
        std::string_view name = rowDestinationName(row);
        return std::string(name.substr(0, name.find('.')));
    }
    return {};
}

}  // namespace

int renameFile(InstallState& state, const char* existingName, const char* newName) {
    DosName from;
    DosName to;
    if (state.dos->parseName(existingName, from) != NAME_VALID) return -1;
    if (state.dos->parseName(newName, to) != NAME_VALID) return -2;
    if (state.dos->renameFile(from, to) != 0) return -3;
    return 0;
}

uint16_t renameOnDestination(InstallState& state, const char* name, const char* backupName) {
    DestinationName full = destinationName(state, name);
    if (renameFile(state, full.text, backupName) != 0) return 0;
    printOut(state, "%s renamed to %s\n", full.text, backupName);
    return FE_RENAMED;
}

int backUpOnDestination(InstallState& state, const char* name, const char* backupName) {
    uint16_t renamed = renameOnDestination(state, name, backupName);
    if (renamed != 0) return renamed;
    // Not there, or an older backup holds the name: the file is then
    // replaced (and kept aside until the run succeeds).
    if (!mayExistOnDestination(state, name) || mayExist(state, onDestinationDrive(state, backupName).text)) return 0;
    printOut(state, "\nUnable to rename %s to %s\n", destinationName(state, name).text, backupName);
    return -1;
}

// The backup is renamed back from where renameOnDestination put it, to the
// name the file had (with the destination's name part, if any).
void restoreOnDestination(InstallState& state, const char* backupName, const char* name) {
    DestinationName full = onDestinationDrive(state, backupName);
    if (renameFile(state, full.text, renameTarget(state, name).c_str()) != 0) return;
    printOut(state, "%s restored to %s\n", full.text, name);
}

void deleteOnDestination(InstallState& state, const char* name) {
    DestinationName full = destinationName(state, name);
    if (state.dos->deleteFile(full.text) != 0) return;
    printOut(state, "%s deleted\n", full.text);
}

bool keepAside(InstallState& state, const char* name, DestinationFile& file) {
    DestinationName full = destinationName(state, name);
    // A file this run made under another name that DOS cuts to the same 8.3
    // name (a long destination name part) was not there before: replacing it
    // loses nothing, and the rollback deletes it.
    if (createdByThisRun(state, full.text)) return true;
    while (state.nextAsideNumber < maxAsideNames) {
        char aside[maxDosNameLength + 1];
        std::snprintf(aside, sizeof aside, asideNameFormat, state.nextAsideNumber);
        int result = renameFile(state, full.text, aside);
        if (result == 0) {
            std::memcpy(file.asideName, aside, sizeof aside);
            ++state.nextAsideNumber;
            return true;
        }
        if (result == -1) return false;  // DOS does not take the name at all
        if (!mayExistOnDestination(state, name)) return true;  // nothing to keep
        ++state.nextAsideNumber;  // that temporary name is taken: try the next
    }
    return false;
}

void discardKeptAside(InstallState& state) {
    auto discard = [&state](DestinationFile& file, const char* name) {
        if (file.asideName[0] == 0) return;
        DestinationName aside = onDestinationDrive(state, file.asideName);
        if (state.dos->deleteFile(aside.text) != 0) {
            printOut(state, "Previous %s kept as %s\n", destinationName(state, name).text, aside.text);
        }
        file.asideName[0] = 0;
    };
    const AppEntry& app = *state.application;
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        discard(state.rows[i].file, rowDestinationName(app.fileList[i]));
    }
    discard(state.autoexecBat, "AUTOEXEC.BAT");
    discard(state.mouseBat, "MOUSE.BAT");
}

// AUTOEXEC.BAT: DATE, TIME, then MOUSE and the batch name, or the driver
// with the port's option letter:
//   DATE<CR LF>TIME<CR LF>MOUSE LOTUS<1Ah>
int writeAutoexec(InstallState& state) {
    const AppEntry& app = *state.application;
    printConsole(state, "Creating AUTOEXEC.BAT on drive %s ", state.destination);
    int handle = createBatchFile(state, "AUTOEXEC.BAT", state.autoexecBat);
    if (handle < 0) return rollBack(state);
    printConsole(state, ". ");
    std::string contents = "DATE\nTIME\n";
    if (app.batchName != nullptr) {
        contents += "MOUSE ";
        contents += app.batchName;
    } else {
        contents += driverCommand(app) + " /" + portTable[state.port].optionLetter;
    }
    contents += endOfFile;
    printConsole(state, ". ");
    if (!writeAndClose(state, handle, dosText(contents))) return rollBack(state);
    printOut(state, " Completed\n");
    return 0;
}

// MOUSE.BAT starts the driver on the port, the menu program P_%1, then the
// application with its parameter:
//   VARNEL /1<CR LF>P_%1<CR LF>%1 %2<1Ah>
int writeMouseBat(InstallState& state) {
    printConsole(state, "Creating MOUSE.BAT on drive %s ", state.destination);
    int handle = createBatchFile(state, "MOUSE.BAT", state.mouseBat);
    if (handle < 0) return rollBack(state);
    printConsole(state, ". ");
    std::string contents = std::string("VARNEL /") + portTable[state.port].optionLetter + "\n";
    contents += "P_%1\n";
    contents += "%1 %2";
    contents += endOfFile;
    printConsole(state, ". ");
    if (!writeAndClose(state, handle, dosText(contents))) return rollBack(state);
    printOut(state, " Completed\n");
    return 0;
}

// Deleting comes before restoring, so a renamed file always gets its own
// name back. Every step is tried; only what was done is reported.
int rollBack(InstallState& state) {
    const AppEntry& app = *state.application;
    printOut(state, "\n");
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        const FileEntry& row = app.fileList[i];
        const char* name = rowDestinationName(row);
        RowProgress& progress = state.rows[i];
        if (progress.file.created) deleteOnDestination(state, name);
        if ((progress.flags & FE_RENAMED) != 0) restoreOnDestination(state, row.backupName, name);
        putBack(state, progress.file, name);
    }
    if (state.noAutoexec == 0) {
        if (state.autoexecBat.created) deleteOnDestination(state, "AUTOEXEC.BAT");
        if (state.autoexecRenamed != 0) restoreOnDestination(state, "AUTOEXEC.OLD", "AUTOEXEC.BAT");
        putBack(state, state.autoexecBat, "AUTOEXEC.BAT");
    }
    if (app.batchName != nullptr) {
        if (state.mouseBat.created) deleteOnDestination(state, "MOUSE.BAT");
        putBack(state, state.mouseBat, "MOUSE.BAT");
    }
    printOut(state, "Error detected installing %s\n", app.keyword);
    printOut(state, "Resolve problem and repeat installation\n");
    return exitFailed;
}
