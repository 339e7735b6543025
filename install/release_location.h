// Where mouse-install finds the release disk when --release does not say:
// beside the program itself, as INSTALL on DOS was run from the release disk.
#pragma once

#include <string>

namespace install {

// The release directory that belongs to the running program: the installed
// release (bin/../share/kestrix/release, as installed under any prefix, and
// still after the tree was moved), or build/release when the program runs
// in its build tree. "." (the current directory, the DOS default drive)
// when neither is there.
std::string defaultReleaseDirectory();

// The same for a program at `executable` (a full path).
std::string releaseDirectoryBeside(const std::string& executable);

}  // namespace install
