// The host's command line of mouse-install: the options that come before
// the words DOS would pass (drives, the release disk, the user's own menus,
// help and version), read before the installer sees anything.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace install {

struct HostOptions {
    std::map<char, std::string> drives;  // upper-case drive letter -> host directory or floppy image
    std::string release;                 // --release: a directory or a floppy image; empty if not given
    std::vector<const char*> words;      // what the installer sees, in order
    bool help = false;                   // --help or -h was given
    bool version = false;                // --version was given: the options after it are not read
    std::string application;             // --application NAME as given; empty if none
    std::string ownMenuName;             // NAME of --menus NAME=FILE; empty if none
    std::string ownMenuPath;             // FILE of --menus NAME=FILE: the user's own menu program
};

// Reads the leading host options (--drive L=PATH, --release PATH,
// --application NAME, --menus NAME=FILE, --help or -h, --version, "--" to
// end them); false with a one-line reason for a bad option. --version ends
// the reading at once, as it ends the run before anything is installed.
bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);

// The short usage that --help prints.
extern const char* const hostUsage;

}  // namespace install
