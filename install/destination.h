// The destination: the names the run gives files there, the record of every
// change it makes (files created, files renamed aside, backups, each with the
// name the file had on the disk), the flushes that make those changes
// durable, and the rollback that undoes them. Copying and the batch files
// change the destination only through here, and never call each other.
//
// Nothing that existed on the destination before the run is lost when the
// run fails or is killed: the backups of AUTOEXEC.BAT and the FE_BACKUP rows
// are renamed, and every other file that the run replaces (a copy over an
// existing file, an AUTOEXEC.BAT whose AUTOEXEC.OLD was already there, a
// PE.PRO whose OLDPE.PRO was already there, MOUSE.BAT) is first renamed aside
// to a temporary name INSTALnn.$$$ on the same drive, which takes no room.
// A rollback renames each back under the very name it had (its case too);
// after a completed installation the files kept aside are deleted, but only
// once everything written and the directory have reached the disk.
#pragma once

#include "install/state.h"

#include <cstdint>

namespace install {

// The destination text followed by a file name, as DOS held it.
struct DestinationName {
    char text[destinationNameSize];
};
// Fits by construction: the destination is at most maxDestinationLength long
// and every name of the tables and of the run at most maxDosNameLength.
DestinationName destinationName(const InstallState& state, const char* name);

// The record entry of a row of the file list, of AUTOEXEC.BAT, of MOUSE.BAT.
DestinationFile& rowFile(InstallState& state, std::size_t row);
DestinationFile& autoexecFile(InstallState& state);
DestinationFile& mouseBatFile(InstallState& state);

// Renames a file on its own drive: 0 done, -1 the first name is not accepted,
// -2 the second is not accepted, -3 DOS refused (no such file, the new name
// exists, or the disk failed). spelling and was as for DosServices::renameFile.
int renameFile(InstallState& state, const char* existingName, const char* newName,
               const NameSpelling* spelling = nullptr, NameSpelling* was = nullptr);

// Renames destinationName(name) to backupName and records it in file, with
// the name the file had on the disk; prints "%s renamed to %s\n" and gives
// FE_RENAMED, or prints nothing and gives 0.
std::uint16_t renameOnDestination(InstallState& state, DestinationFile& file, const char* name, const char* backupName);

// The backup rename of the run: as renameOnDestination, but a rename that
// failed although the file is there and its backup name is free would leave
// the old file to be overwritten; that is reported and gives -1.
int backUpOnDestination(InstallState& state, DestinationFile& file, const char* name, const char* backupName);

// Renames the backup of file back to the name the file had, in the case the
// disk had it; prints "%s restored to %s\n" on success, nothing on failure.
void restoreOnDestination(InstallState& state, const DestinationFile& file);

// Deletes destinationName(name); prints "%s deleted\n" on success.
void deleteOnDestination(InstallState& state, const char* name);

// Creates destinationName(name) for writing: a file already there is kept
// aside first (one this run made itself is replaced), and the new file is
// created only where nothing holds the name. The handle, or -1 (nothing was
// created). The record keeps the handle until finishOnDestination or the
// rollback closes it.
int createOnDestination(InstallState& state, DestinationFile& file, const char* name);

// After the last write: the file's data reaches the disk, then it is closed.
// 0; -1 when the data could not be flushed; -2 when the close failed.
int finishOnDestination(InstallState& state, DestinationFile& file);

// After every file is written: the directory reaches the disk, then the files
// kept aside are deleted (one that cannot be is reported, "Previous B:X kept
// as B:INSTAL00.$$$", and stays), and the directory is flushed again. False
// after a message when the first flush failed; nothing is deleted then.
bool completeOnDestination(InstallState& state);

// Returns the destination to its state before the run: closes what is still
// open, deletes what the run created, renames the backups and the files kept
// aside back under the names they had, flushes the directory, prints the two
// closing lines and gives exitFailed.
ExitStatus rollBack(InstallState& state);

}  // namespace install
