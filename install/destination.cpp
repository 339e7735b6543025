// The destination: names, the record of the run's changes, flushes and the
// rollback (see destination.h).
#include "install/destination.h"

#include "install/output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace install {

namespace {

constexpr unsigned maxAsideNames = 100;  // INSTAL00.$$$ to INSTAL99.$$$
constexpr const char* asideNameFormat = "INSTAL%02u.$$$";

static_assert(sizeof "INSTAL00.$$$" - 1 <= maxDosNameLength);

// The destination's drive number (1 is A:), whose directory the flushes write.
int destinationDrive(const InstallState& state) { return state.destination[0] - 'A' + 1; }

// Whether a file of that full name may be there: only "not found" counts as
// absent, so a query that fails errs on the safe side.
bool mayExist(InstallState& state, const char* fullName) {
    DosName parsed;
    if (state.dos->parseName(fullName, parsed) != NAME_VALID) return true;
    return state.dos->fileRecords(parsed) != -1;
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
    for (const DestinationFile& file : state.changes.files) {
        if (file.created && sameDosFile(state, fullName, destinationName(state, file.name).text)) return true;
    }
    return false;
}

// Before a file is created: an existing file of that name is renamed to a
// free temporary name on the same drive and recorded with the name it had.
// False when the file is there but cannot be moved aside (nothing may then
// overwrite it).
bool keepAside(InstallState& state, DestinationFile& file, const char* fullName) {
    unsigned& next = state.changes.nextAsideNumber;
    while (next < maxAsideNames) {
        char aside[maxDosNameLength + 1];
        std::snprintf(aside, sizeof aside, asideNameFormat, next);
        int result = renameFile(state, fullName, aside, nullptr, &file.asideSpelling);
        if (result == 0) {
            std::memcpy(file.asideName, aside, sizeof aside);
            ++next;
            return true;
        }
        if (result == -1) return false;               // DOS does not take the name at all
        if (!mayExist(state, fullName)) return true;  // nothing to keep
        ++next;                                       // that temporary name is taken: try the next
    }
    return false;
}

// Renames a kept-aside file back to the name it had, silently; when that is
// not possible the user is told where the old contents are.
void putBack(InstallState& state, const DestinationFile& file) {
    if (file.asideName[0] == 0) return;
    DestinationName aside = onDestinationDrive(state, file.asideName);
    if (renameFile(state, aside.text, renameTarget(state, file.name).c_str(), &file.asideSpelling) != 0) {
        printOut(state, "Previous %s kept as %s\n", destinationName(state, file.name).text, aside.text);
    }
}

}  // namespace

DestinationName destinationName(const InstallState& state, const char* name) {
    DestinationName full{};
    std::snprintf(full.text, sizeof full.text, "%s%s", state.destination, name);
    return full;
}

DestinationFile& rowFile(InstallState& state, std::size_t row) { return state.changes.files[row]; }

DestinationFile& autoexecFile(InstallState& state) { return state.changes.files[autoexecEntry]; }

DestinationFile& mouseBatFile(InstallState& state) { return state.changes.files[mouseBatEntry]; }

int renameFile(InstallState& state, const char* existingName, const char* newName, const NameSpelling* spelling,
               NameSpelling* was) {
    DosName from;
    DosName to;
    if (state.dos->parseName(existingName, from) != NAME_VALID) return -1;
    if (state.dos->parseName(newName, to) != NAME_VALID) return -2;
    if (spelling != nullptr && spelling->text[0] == 0) spelling = nullptr;
    if (state.dos->renameFile(from, to, spelling, was) != 0) return -3;
    return 0;
}

std::uint16_t renameOnDestination(InstallState& state, DestinationFile& file, const char* name,
                                  const char* backupName) {
    file.name = name;
    DestinationName full = destinationName(state, name);
    if (renameFile(state, full.text, backupName, nullptr, &file.backupSpelling) != 0) return 0;
    file.renamed = FE_RENAMED;
    file.backupName = backupName;
    printOut(state, "%s renamed to %s\n", full.text, backupName);
    return FE_RENAMED;
}

int backUpOnDestination(InstallState& state, DestinationFile& file, const char* name, const char* backupName) {
    std::uint16_t renamed = renameOnDestination(state, file, name, backupName);
    if (renamed != 0) return renamed;
    // Not there, or an older backup holds the name: the file is then
    // replaced (and kept aside until the run succeeds).
    DestinationName full = destinationName(state, name);
    if (!mayExist(state, full.text) || mayExist(state, onDestinationDrive(state, backupName).text)) return 0;
    printOut(state, "\nUnable to rename %s to %s\n", full.text, backupName);
    return -1;
}

// The backup is renamed back from where renameOnDestination put it, to the
// name the file had (with the destination's name part, if any).
void restoreOnDestination(InstallState& state, const DestinationFile& file) {
    DestinationName full = onDestinationDrive(state, file.backupName);
    if (renameFile(state, full.text, renameTarget(state, file.name).c_str(), &file.backupSpelling) != 0) return;
    printOut(state, "%s restored to %s\n", full.text, file.name);
}

void deleteOnDestination(InstallState& state, const char* name) {
    DestinationName full = destinationName(state, name);
    if (state.dos->deleteFile(full.text) != 0) return;
    printOut(state, "%s deleted\n", full.text);
}

// A file this run made under another name that DOS cuts to the same 8.3 name
// (a long destination name part) was not there before: replacing it loses
// nothing, and the rollback deletes it. Anything else is moved aside first,
// and the new file is made only where the name is then free.
int createOnDestination(InstallState& state, DestinationFile& file, const char* name) {
    file.name = name;
    DestinationName full = destinationName(state, name);
    int handle = -1;
    if (createdByThisRun(state, full.text)) {
        handle = state.dos->createFile(full.text);
    } else if (keepAside(state, file, full.text)) {
        handle = state.dos->createNewFile(full.text);
    }
    if (handle < 0) return -1;
    file.created = true;
    file.open = true;
    file.handle = handle;
    return handle;
}

int finishOnDestination(InstallState& state, DestinationFile& file) {
    if (!file.open) return -2;
    file.open = false;
    int committed = state.dos->commitFile(file.handle);
    int closed = state.dos->closeFile(file.handle);
    if (committed != 0) return -1;
    return closed != 0 ? -2 : 0;
}

namespace {

// On a drive that reaches its disk all at once (a floppy image), the files
// kept aside are deleted before the one flush, so that the disk is written
// once, with the whole installation; a failed flush gives the drive back as
// it was before those deletes, and the rollback finds them.
bool completeInOneFlush(InstallState& state, int drive) {
    state.dos->holdDrive(drive);
    std::vector<bool> kept;  // which kept-aside file could not be deleted
    for (DestinationFile& file : state.changes.files) {
        if (file.asideName[0] == 0) continue;
        kept.push_back(state.dos->deleteFile(onDestinationDrive(state, file.asideName).text) != 0);
    }
    if (state.dos->flushDirectory(drive) != 0) {
        state.dos->giveBackDrive(drive);
        printOut(state, "Unable to write the directory of drive %s\n", state.destination);
        return false;
    }
    std::size_t next = 0;
    for (DestinationFile& file : state.changes.files) {
        if (file.asideName[0] == 0) continue;
        if (kept[next++]) {
            printOut(state, "Previous %s kept as %s\n", destinationName(state, file.name).text,
                     onDestinationDrive(state, file.asideName).text);
        }
        file.asideName[0] = 0;
    }
    return true;
}

}  // namespace

bool completeOnDestination(InstallState& state) {
    int drive = destinationDrive(state);
    if (state.dos->writesWhole(drive)) return completeInOneFlush(state, drive);
    if (state.dos->flushDirectory(drive) != 0) {
        printOut(state, "Unable to write the directory of drive %s\n", state.destination);
        return false;
    }
    for (DestinationFile& file : state.changes.files) {
        if (file.asideName[0] == 0) continue;
        DestinationName aside = onDestinationDrive(state, file.asideName);
        if (state.dos->deleteFile(aside.text) != 0) {
            printOut(state, "Previous %s kept as %s\n", destinationName(state, file.name).text, aside.text);
        }
        file.asideName[0] = 0;
    }
    // The installation is complete and safe on the disk already; this only
    // makes the deletes durable.
    state.dos->flushDirectory(drive);
    return true;
}

// Deleting comes before restoring, so a renamed file always gets its own
// name back. Every step is tried; only what was done is reported.
ExitStatus rollBack(InstallState& state) {
    printOut(state, "\n");
    for (DestinationFile& file : state.changes.files) {
        if (!file.open) continue;
        state.dos->closeFile(file.handle);
        file.open = false;
    }
    for (DestinationFile& file : state.changes.files) {
        if (file.name == nullptr) continue;
        if (file.created) deleteOnDestination(state, file.name);
        if (file.renamed != 0) restoreOnDestination(state, file);
        putBack(state, file);
    }
    state.dos->flushDirectory(destinationDrive(state));
    printOut(state, "Error detected installing %s\n", state.application->keyword);
    printOut(state, "Resolve problem and repeat installation\n");
    return exitFailed;
}

}  // namespace install
