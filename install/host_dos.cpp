// The host DOS layer (POSIX).
#include "host_dos.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int hostDosVersion = 3;                      // the host offers every DOS 2 service
constexpr uint32_t hostCopyMemory = 16u * 1024 * 1024;  // above this a file is copied in blocks
constexpr int keyboard = 0;                            // standard input

// Terminal state while the key wait has the terminal in raw mode, so that a
// signal ending the program still gives the user a working terminal.
struct termios savedTerminal;
volatile sig_atomic_t terminalIsRaw = 0;
volatile sig_atomic_t breakTyped = 0;

void restoreTerminalAndDie(int signalNumber) {
    if (terminalIsRaw) tcsetattr(keyboard, TCSANOW, &savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Control-C while an answer is typed acts as Control-Break: the read is
// interrupted (no SA_RESTART) and the answer ends the run.
void noteBreak(int) {
    breakTyped = 1;
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = noteBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = restoreTerminalAndDie;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(signalNumber, &action, nullptr);
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (upperAscii(*a) != upperAscii(*b)) return false;
    }
    return *a == *b;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// One byte of standard input: 1, 0 at its end, -1 after an interrupted read.
int readByte(char& c) {
    for (;;) {
        ssize_t count = read(keyboard, &c, 1);
        if (count == 1) return 1;
        if (count == 0) return 0;
        if (errno == EINTR) {
            if (breakTyped) return -1;
            continue;
        }
        return 0;
    }
}

// The break shows as "^C" and a line end, as DOS shows it. A terminal that
// echoes control characters has shown the "^C" of a typed Control-C already.
void showBreak(bool typed) {
    struct termios mode {};
    bool echoed = typed && isatty(keyboard) && tcgetattr(keyboard, &mode) == 0 &&
                  (mode.c_lflag & ECHOCTL) != 0;
    std::fputs(echoed ? "\n" : "^C\n", stdout);
    std::fflush(stdout);
}

}  // namespace

const char* const hostUsage =
    "usage: install [--drive L=DIR]... [--] [application] [destination] [options]\n"
    "  --drive L=DIR  use directory DIR as DOS drive L: (may be repeated)\n"
    "  --help         show this text\n"
    "The current directory is the release disk. Options of the installer:\n"
    "  /M no AUTOEXEC.BAT   /1 COM1   /2 COM2   /D COMD (Davong COM2)\n";

bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "--help") {
            options.help = true;
            continue;
        }
        std::string mapping;
        if (word == "--drive") {
            if (i + 1 >= argc) {
                error = "--drive needs L=DIR";
                return false;
            }
            mapping = argv[++i];
        } else if (word.rfind("--drive=", 0) == 0) {
            mapping = word.substr(8);
        } else {
            error = "unknown option " + word + " (try --help)";
            return false;
        }
        char letter = mapping.empty() ? 0 : upperAscii(mapping[0]);
        if (letter < 'A' || letter > 'Z' || mapping.size() < 3 || mapping[1] != '=') {
            error = "bad drive mapping '" + mapping + "': expected L=DIR, for example B=/tmp/boot";
            return false;
        }
        options.drives[letter] = mapping.substr(2);
    }
    for (; i < argc; ++i) options.words.push_back(argv[i]);
    return true;
}

HostDos::HostDos(std::map<char, std::string> drives) : drives_(std::move(drives)) {
    installSignalHandlers();
}

void HostDos::consoleWrite(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void HostDos::standardWrite(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool HostDos::readLine(char* buffer, std::size_t capacity) {
    std::fflush(stdout);
    if (breakTyped) {  // Control-C typed before the prompt
        showBreak(true);
        return false;
    }
    std::size_t length = 0;
    bool any = false;
    char c = 0;
    int status;
    while ((status = readByte(c)) == 1) {
        any = true;
        if (c == '\n') break;
        if (length + 1 < capacity) buffer[length++] = c;  // the rest of a long line is dropped
    }
    if (status < 0 || !any) {
        showBreak(status < 0);
        return false;
    }
    if (length > 0 && buffer[length - 1] == '\r') --length;
    buffer[length] = 0;
    // On a terminal its own echo of Enter has ended the line already.
    if (!isatty(keyboard)) standardWrite("\n");
    return true;
}

int HostDos::waitKey() {
    std::fflush(stdout);
    char c = 0;
    if (!isatty(keyboard) || tcgetattr(keyboard, &savedTerminal) != 0) {
        if (readByte(c) == 1) return static_cast<unsigned char>(c);
        showBreak(false);
        return -1;
    }
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalIsRaw = 1;
    tcsetattr(keyboard, TCSANOW, &raw);
    int status = readByte(c);
    // The rest of a key that sends several bytes (an arrow key) is dropped,
    // so that it does not reach the shell after the program ends.
    tcflush(keyboard, TCIFLUSH);
    tcsetattr(keyboard, TCSANOW, &savedTerminal);
    terminalIsRaw = 0;
    if (status == 1) return static_cast<unsigned char>(c);
    showBreak(false);
    return -1;
}

std::optional<std::string> HostDos::directoryOf(int drive) const {
    if (drive == 0) return std::string(".");
    auto found = drives_.find(static_cast<char>('A' + drive - 1));
    if (found == drives_.end()) return std::nullopt;
    return found->second;
}

int HostDos::parseName(const char* text, DosName& name) {
    int result = parseDosName(text, name);
    if (result != NAME_INVALID && !directoryOf(name.drive)) return NAME_INVALID;
    return result;
}

bool HostDos::parseFull(const char* text, DosName& name) {
    return parseName(text, name) == NAME_VALID;
}

std::optional<std::string> HostDos::findFile(const DosName& name) const {
    std::optional<std::string> directory = directoryOf(name.drive);
    if (!directory) return std::nullopt;
    char text[16];
    dosNameText(name, text);
    std::string exact = *directory + "/" + text;
    if (isRegularFile(exact)) return exact;
    DIR* listing = opendir(directory->c_str());
    if (listing == nullptr) return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(listing)) {
        if (equalIgnoringCase(entry->d_name, text)) matches.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(matches.begin(), matches.end());  // the same choice on every run
    for (const std::string& match : matches) {
        std::string path = *directory + "/" + match;
        if (isRegularFile(path)) return path;
    }
    return std::nullopt;
}

int64_t HostDos::fileRecords(const DosName& name) {
    std::optional<std::string> path = findFile(name);
    struct stat info {};
    if (!path || stat(path->c_str(), &info) != 0) return -1;
    return (static_cast<int64_t>(info.st_size) + 511) / 512;
}

int HostDos::renameFile(const DosName& from, const DosName& to) {
    std::optional<std::string> source = findFile(from);
    if (!source) return -1;
    // The rename stays on the drive of the first name.
    DosName target = to;
    target.drive = from.drive;
    char text[16];
    dosNameText(target, text);
    std::string directory = *directoryOf(from.drive);
    if (findFile(target) || pathExists(directory + "/" + text)) return -1;
    return std::rename(source->c_str(), (directory + "/" + text).c_str()) == 0 ? 0 : -1;
}

int HostDos::dosVersion() {
    return hostDosVersion;
}

int32_t HostDos::freeSpace(int drive) {
    std::optional<std::string> directory = drive >= 1 && drive <= 26 ? directoryOf(drive) : std::nullopt;
    if (!directory) {
        if (drive >= 1 && drive <= 26) {
            char letter = static_cast<char>('A' + drive - 1);
            std::fprintf(stderr, "install: drive %c: is not mapped; give --drive %c=DIR\n", letter, letter);
        }
        return -1;
    }
    struct statvfs info {};
    if (statvfs(directory->c_str(), &info) != 0) return -1;
    unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

// The host reports DOS 3, so the DOS 1 services are never asked for.
int HostDos::currentDrive() {
    return 0;
}

int HostDos::selectDrive(int) {
    return 0xFF;
}

bool HostDos::allocationInfo(AllocationInfo&) {
    return false;
}

uint32_t HostDos::memoryAvailable() {
    return hostCopyMemory;
}

int HostDos::openFile(const char* name) {
    DosName parsed;
    if (!parseFull(name, parsed)) return -1;
    std::optional<std::string> path = findFile(parsed);
    if (!path) return -1;
    return open(path->c_str(), O_RDONLY | O_CLOEXEC);
}

int HostDos::createFile(const char* name) {
    DosName parsed;
    if (!parseFull(name, parsed)) return -1;
    std::optional<std::string> path = findFile(parsed);
    if (!path) {
        char text[16];
        dosNameText(parsed, text);
        path = *directoryOf(parsed.drive) + "/" + text;
    }
    return open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int64_t HostDos::readFile(int handle, void* buffer, uint32_t count) {
    auto* bytes = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = read(handle, bytes + done, count - done);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<uint32_t>(got);
    }
    return done;
}

int64_t HostDos::writeFile(int handle, const void* buffer, uint32_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t put = write(handle, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // A full disk stores less, as DOS does; anything else is an error.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            return -1;
        }
        done += static_cast<uint32_t>(put);
    }
    return done;
}

int HostDos::closeFile(int handle) {
    return close(handle) == 0 ? 0 : -1;
}

int HostDos::deleteFile(const char* name) {
    DosName parsed;
    if (!parseFull(name, parsed)) return -1;
    std::optional<std::string> path = findFile(parsed);
    if (!path) return -1;
    return unlink(path->c_str()) == 0 ? 0 : -1;
}
