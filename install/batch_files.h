// Renames, restores and deletes on the destination, the start-up batch files
// AUTOEXEC.BAT and MOUSE.BAT, and the rollback that undoes a failed run.
#pragma once

#include "installer.h"

#include <cstdint>

// Renames a file on its own drive: 0 done, -1 the first name is not accepted,
// -2 the second is not accepted, -3 DOS refused (no such file, or the new
// name exists).
int renameFile(InstallState& state, const char* existingName, const char* newName);

// Renames destinationName(name) to backupName; prints "%s renamed to %s\n"
// and gives FE_RENAMED, or prints nothing and gives 0.
uint16_t renameOnDestination(InstallState& state, const char* name, const char* backupName);

// The backup rename of the run: as renameOnDestination, but a rename that
// failed although the file is there and its backup name is free would leave
// the old file to be overwritten; that is reported and gives -1.
int backUpOnDestination(InstallState& state, const char* name, const char* backupName);

// Renames destinationName(backupName) back to name; prints
// "%s restored to %s\n" on success and nothing on failure.
void restoreOnDestination(InstallState& state, const char* backupName, const char* name);

// Deletes destinationName(name); prints "%s deleted\n" on success.
void deleteOnDestination(InstallState& state, const char* name);

// Before a file is created on the destination: an existing file of that name
// is renamed to a free temporary name on the same drive and remembered in
// file, so that the rollback can bring it back. False when the file is there
// but cannot be moved aside (nothing may then overwrite it).
bool keepAside(InstallState& state, const char* name, DestinationFile& file);

// After a completed installation: deletes the files kept aside.
void discardKeptAside(InstallState& state);

// Write the batch files; 0, or exitFailed after the rollback.
int writeAutoexec(InstallState& state);
int writeMouseBat(InstallState& state);

// Returns the destination to its state before the run: deletes what the run
// created, renames the backups and the files kept aside back, prints the two
// closing lines and gives exitFailed.
int rollBack(InstallState& state);
