// Sizes on the release disk, free space on the destination, and the copy of
// one file (which changes the destination only through destination.h).
#pragma once

#include "install/state.h"

#include <cstdint>

namespace install {

// Size of a release file (no drive: the default drive) in bytes, a multiple
// of 512; -1 when DOS does not accept the name (or the size does not fit in
// 32 bits, or the disk failed to say), -2 when the file is not found.
std::int32_t queryFileSize(InstallState& state, const char* name);

// Free bytes on a drive (1 is A:); negative when the drive cannot be queried.
std::int32_t queryFreeSpace(InstallState& state, int drive);

// The DOS 1 count: free clusters (allocation-table entries of 0 among
// clusters 2 to N + 1) times the cluster size (kept to 16 bits, as DOS 1 does).
std::int32_t freeSpaceFromAllocation(const AllocationInfo& info);

// Copies a release file to the destination with its console line; gives 0
// when copied, 1 after printing why not. file is the copy's entry in the
// record of the destination, which the rollback undoes (closing the copy
// when it is still open).
int copyFile(InstallState& state, const char* sourceName, const char* destinationFileName, std::int32_t size,
             DestinationFile& file);

}  // namespace install
