// The host's command line of mouse-install.
#include "install/host_options.h"

#include <cstring>

namespace install {

namespace {

// Turns the leading words of the command line into a HostOptions and leaves the rest for the
// installer. parseHostOptions walks argv from index 1 while a word starts with "--" or is exactly
// "-h", and tries options that take a value one after another through optionValue, which moves the
// shared index onto a value given as a separate word. The first other word, or "--", ends the
// options. The error text must come in empty: after a match, filled text is read as a missing
// value.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const char* const hostUsage =
    "usage: mouse-install [--drive L=PATH]... [--release PATH] [--menus NAME=FILE | --application NAME]\n"
    "                     [--] [application] [destination] [options]\n"
    "  --drive L=DIR       use directory DIR as DOS drive L: (may be repeated)\n"
    "  --drive L=IMAGE     use the FAT12 floppy image file IMAGE as drive L:\n"
    "                      (160, 180, 320, 360, 720 KB, 1.2 or 1.44 MB)\n"
    "  --release PATH      the release disk: a directory or a floppy image (read only);\n"
    "                      by default the release installed with this program\n"
    "                      (build/release in the build tree), else the current directory\n"
    "  --application NAME  install your own menu program P_NAME.COM with VARNEL.COM,\n"
    "                      as the application NAME (then the words start at the destination)\n"
    "  --menus NAME=FILE   install your own menu program FILE (menucomp's output, from any\n"
    "                      directory) as P_NAME.COM, for the application NAME that MOUSE.BAT\n"
    "                      starts; a built-in NAME (WP, ...) gets FILE in place of its menus\n"
    "  -h, --help          show this text\n"
    "  --version           show the version and end\n"
    "Options of the installer:\n"
    "  /M no AUTOEXEC.BAT   /1 COM1   /2 COM2   /D COMD (Davong COM2)\n";

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE": true
// when word is that option (i then at the value); error set, naming what
// the option takes (`wanted`), when the value is missing.
bool optionValue(const std::string& word, const char* name, const char* wanted, int argc, char** argv, int& i,
                 std::string& value, std::string& error) {
    std::string option = std::string("--") + name;
    // Searching back from position 0 tests only the start of the word, and the "=" keeps
    // "--drives=B" from matching "drive". Only that first "=" is consumed, so "--drive=B=/tmp"
    // gives "B=/tmp".
    if (word.rfind(option + "=", 0) == 0) {
        value = word.substr(option.size() + 1);
        return true;
    }
    if (word != option) return false;
    // True with error set means the option was recognised but has no value; false would send the
    // caller on to the other option names.
    if (i + 1 >= argc) {
        error = option + " needs " + wanted;
        return true;
    }
    // This leaves i on the value, and the caller's loop then steps past it.
    value = argv[++i];
    return true;
}

}  // namespace

bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    int i = 1;
    // "-h" is the host's too: as the first words it can only mean help (the
    // DOS option letter H means nothing to the installer).
    for (; i < argc && (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0); ++i) {
        std::string word = argv[i];
        // The break skips the loop's own increment, so i is moved here; otherwise "--" itself
        // would become the first of the words.
        if (word == "--") {
            ++i;
            break;
        }
        // Reading goes on after help, so a bad option later still fails the parse.
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        if (word == "--version") {
            options.version = true;
            return true;
        }
        std::string value;
        if (optionValue(word, "application", "NAME", argc, argv, i, value, error)) {
            if (!error.empty()) return false;
            // "--application=" passes optionValue with an empty value and no error, so emptiness
            // is tested separately.
            if (value.empty()) {
                error = "--application needs NAME";
                return false;
            }
            options.application = value;
            continue;
        }
        if (optionValue(word, "menus", "NAME=FILE", argc, argv, i, value, error)) {
            if (!error.empty()) return false;
            std::size_t equals = value.find('=');
            // Refuses "=FILE", "NAME" and "NAME=" in that order. The split is at the first "=", so
            // the file's path may contain more of them.
            if (equals == 0 || equals == std::string::npos || equals + 1 == value.size()) {
                error = "bad --menus '" + value + "': expected NAME=FILE, for example WP=/home/me/WP.COM";
                return false;
            }
            options.ownMenuName = value.substr(0, equals);
            options.ownMenuPath = value.substr(equals + 1);
            continue;
        }
        if (optionValue(word, "release", "a directory or a floppy image", argc, argv, i, value, error)) {
            if (!error.empty()) return false;
            if (value.empty()) {
                error = "--release needs a directory or a floppy image";
                return false;
            }
            options.release = value;
            continue;
        }
        // Drive is the last name tried, so no match here means the option is unknown.
        if (!optionValue(word, "drive", "L=DIR or L=IMAGE", argc, argv, i, value, error)) {
            error = "unknown option " + word + " (try --help)";
            return false;
        }
        if (!error.empty()) return false;
        // An empty value becomes letter 0, which fails the range test below.
        char letter = value.empty() ? 0 : upperAscii(value[0]);
        if (letter < 'A' || letter > 'Z' || value.size() < 3 || value[1] != '=') {
            error = "bad drive mapping '" + value + "': expected L=DIR or L=IMAGE, for example B=/tmp/boot";
            return false;
        }
        // A repeated letter replaces the earlier mapping, whatever its case: "b=/x" then "B=/y"
        // leaves B as "/y".
        options.drives[letter] = value.substr(2);
    }
    // The words point into argv and are not copied, so argv must outlive the options.
    for (; i < argc; ++i) options.words.push_back(argv[i]);
    return true;
}

}  // namespace install
