// The host DOS layer (POSIX).
#include "install/host_dos.h"
#include "install/host_terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace install {

namespace {

constexpr int hostDosVersion = 3;                            // the host offers every DOS 2 service
constexpr std::uint32_t hostCopyMemory = 16u * 1024 * 1024;  // above this a file is copied in blocks

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (upperAscii(*a) != upperAscii(*b)) return false;
    }
    return *a == *b;
}

// The break shows as "^C" and a line end, as DOS shows it. A terminal that
// echoes control characters has shown the "^C" of a typed Control-C already.
void showBreak(bool typed) {
    bool echoed = typed && terminalEchoesControl();
    std::fputs(echoed ? "\n" : "^C\n", stdout);
    std::fflush(stdout);
}

}  // namespace

HostDos::HostDos(std::map<char, std::string> drives, HostCalls& calls, std::string releaseDirectory)
    : drives_(std::move(drives)), calls_(calls), releaseDirectory_(std::move(releaseDirectory)) {}

namespace {

FatName fatNameOfDos(const DosName& name) { return fatNameOf(name.name, name.extension); }

}  // namespace

// Every drive given as a regular file (links followed to decide) is an
// image; a path that is not there stays a directory that the installer
// finds missing, as before. The release disk must be there.
bool HostDos::attachImages(std::string& error) {
    std::vector<std::pair<int, std::string>> images;  // drive -> what the user gave, for messages
    struct stat info {};
    if (calls_.stat(releaseDirectory_.c_str(), &info) != 0) {
        error = "--release " + releaseDirectory_ + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        images.emplace_back(0, "--release " + releaseDirectory_);
    } else if (!S_ISDIR(info.st_mode)) {
        error = "--release " + releaseDirectory_ + ": neither a directory nor a floppy image";
        return false;
    }
    for (const auto& [letter, path] : drives_) {
        std::string label = std::string(1, letter) + "=" + path;
        if (calls_.lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) continue;  // no such directory: a drive DOS cannot query
            error = label + ": " + std::strerror(errno);
            return false;
        }
        bool link = S_ISLNK(info.st_mode);
        if (link && calls_.stat(path.c_str(), &info) != 0) {
            error = label + ": a symbolic link that leads nowhere (" + std::strerror(errno) + ")";
            return false;
        }
        // A link to an image is refused when the image is read.
        if (S_ISREG(info.st_mode) || (link && !S_ISDIR(info.st_mode))) images.emplace_back(letter - 'A' + 1, label);
    }
    for (const auto& [drive, label] : images) {
        std::string path = drive == 0 ? releaseDirectory_ : drives_.at(static_cast<char>('A' + drive - 1));
        auto volume = std::make_unique<Fat12Volume>(calls_);
        std::string reason;
        if (!volume->load(path, drive != 0, reason)) {
            error = label + ": " + reason;
            return false;
        }
        // Two drives on one image would each write their own copy over the other's.
        for (const auto& [other, loaded] : volumes_) {
            if (loaded->hostFile().st_dev == volume->hostFile().st_dev &&
                loaded->hostFile().st_ino == volume->hostFile().st_ino) {
                error =
                    label + ": the same image as drive " +
                    (other == 0 ? std::string("--release") : std::string(1, static_cast<char>('A' + other - 1)) + ":");
                return false;
            }
        }
        volumes_[drive] = std::move(volume);
    }
    return true;
}

Fat12Volume* HostDos::volumeOf(int drive) const {
    auto found = volumes_.find(drive);
    return found == volumes_.end() ? nullptr : found->second.get();
}

const HostDos::ImageHandle* HostDos::imageHandle(int handle) const {
    auto found = imageHandles_.find(handle);
    return found == imageHandles_.end() ? nullptr : &found->second;
}

void HostDos::hostProblem(const std::string& text) { std::fprintf(stderr, "mouse-install: %s\n", text.c_str()); }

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
    if (breakTyped()) {  // Control-C typed before the prompt
        showBreak(true);
        return false;
    }
    std::size_t length = 0;
    bool any = false;
    char c = 0;
    int status;
    while ((status = readKeyboardByte(c)) == 1) {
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
    if (!keyboardIsTerminal()) standardWrite("\n");
    return true;
}

int HostDos::waitKey() {
    std::fflush(stdout);
    char c = 0;
    int status = readRawKey(c);
    if (status == -2) status = readKeyboardByte(c);  // not a terminal: one byte
    if (status == 1) return static_cast<unsigned char>(c);
    showBreak(false);
    return -1;
}

std::optional<std::string> HostDos::directoryOf(int drive) const {
    if (drive == 0) return releaseDirectory_;
    auto found = drives_.find(static_cast<char>('A' + drive - 1));
    if (found == drives_.end()) return std::nullopt;
    return found->second;
}

int HostDos::parseName(const char* text, DosName& name) {
    int result = parseDosName(text, name);
    if (result != NAME_INVALID && !volumeOf(name.drive) && !directoryOf(name.drive)) return NAME_INVALID;
    return result;
}

bool HostDos::parseFull(const char* text, DosName& name) { return parseName(text, name) == NAME_VALID; }

// The exact name is tried first; when it is not a file, the listing decides.
// A name the listing shows is there: an lstat that then says "no such file"
// is no answer (Found::failed), so that only a complete listing without the
// name makes it "not found".
HostDos::Found HostDos::lookUp(const DosName& name, Entry& entry) const {
    std::optional<std::string> directory = directoryOf(name.drive);
    if (!directory) return Found::none;
    char text[16];
    dosNameText(name, text);
    auto examine = [&](const std::string& hostName, bool listed) {
        std::string path = *directory + "/" + hostName;
        struct stat info {};
        if (calls_.lstat(path.c_str(), &info) != 0) return errno == ENOENT && !listed ? Found::none : Found::failed;
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return Found::other;
        entry = Entry{path, hostName, S_ISLNK(info.st_mode), S_ISREG(info.st_mode) ? info.st_size : 0};
        return Found::file;
    };
    Found exact = examine(text, false);
    if (exact == Found::file || exact == Found::failed) return exact;

    std::vector<std::string> matches;
    if (!listMatches(*directory, text, matches)) return Found::failed;
    Found result = exact;  // Found::other when a directory holds the exact name
    for (const std::string& match : matches) {
        Found found = examine(match, true);
        if (found == Found::file || found == Found::failed) return found;
        result = Found::other;
    }
    return result;
}

HostDos::Found HostDos::nameTaken(const DosName& name) const {
    std::optional<std::string> directory = directoryOf(name.drive);
    if (!directory) return Found::failed;
    char text[16];
    dosNameText(name, text);
    struct stat info {};
    if (calls_.lstat((*directory + "/" + text).c_str(), &info) == 0) return Found::file;
    if (errno != ENOENT) return Found::failed;
    std::vector<std::string> matches;
    if (!listMatches(*directory, text, matches)) return Found::failed;
    return matches.empty() ? Found::none : Found::file;
}

bool HostDos::listMatches(const std::string& directory, const char* text, std::vector<std::string>& matches) const {
    DIR* listing = calls_.opendir(directory.c_str());
    if (listing == nullptr) return false;
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* found = calls_.readdir(listing);
        if (found == nullptr) {
            complete = errno == 0;
            break;
        }
        if (equalIgnoringCase(found->d_name, text)) matches.emplace_back(found->d_name);
    }
    // A listing read to its end is complete, whatever closing it says.
    calls_.closedir(listing);
    std::sort(matches.begin(), matches.end());  // the same choice on every run
    return complete;
}

void HostDos::noteMissingReleaseFile(const DosName& name) const {
    char text[16];
    dosNameText(name, text);
    std::string directory = releaseDirectory_;
    if (directory == ".") {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr) directory = here;
    }
    std::fprintf(stderr, "mouse-install: %s is not in the release directory %s\n", text, directory.c_str());
}

// A link that does not lead to a regular file cannot be sized: -2, which is
// not "not found" (the link holds the name).
std::int64_t HostDos::fileRecords(const DosName& name) {
    if (Fat12Volume* volume = volumeOf(name.drive)) return volume->fileRecords(fatNameOfDos(name));
    Entry entry;
    switch (lookUp(name, entry)) {
    case Found::file:
        break;
    case Found::failed:
        return -2;
    default:
        // Only release files are looked for on the default drive: say where.
        if (name.drive == 0) noteMissingReleaseFile(name);
        return -1;
    }
    off_t size = entry.size;
    if (entry.link) {
        struct stat info {};
        if (calls_.stat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -2;
        size = info.st_size;
    }
    return (static_cast<std::int64_t>(size) + 511) / 512;
}

// The rename never replaces anything: the new name must be free in every
// case (checked first, then held to by the system where it can).
int HostDos::renameFile(const DosName& from, const DosName& to, const NameSpelling* spelling, NameSpelling* was) {
    if (Fat12Volume* volume = volumeOf(from.drive)) {
        // An image spells every name as its DOS name.
        if (volume->rename(fatNameOfDos(from), fatNameOfDos(to)) != 0) return -1;
        if (was != nullptr) {
            *was = NameSpelling{};
            dosNameText(from, was->text);
        }
        return 0;
    }
    Entry source;
    if (lookUp(from, source) != Found::file) return -1;
    // The rename stays on the drive of the first name.
    DosName target = to;
    target.drive = from.drive;
    char text[16];
    dosNameText(target, text);
    std::string newName = text;
    if (spelling != nullptr && equalIgnoringCase(spelling->text, text)) newName = spelling->text;
    if (nameTaken(target) != Found::none) return -1;
    std::string path = *directoryOf(from.drive) + "/" + newName;
    if (calls_.rename(source.path.c_str(), path.c_str(), renameNoReplace) != 0) {
        // A system without a rename that never replaces: the name was free just now.
        if (errno != EINVAL || calls_.rename(source.path.c_str(), path.c_str(), 0) != 0) return -1;
    }
    if (was != nullptr) {
        *was = NameSpelling{};
        std::snprintf(was->text, sizeof was->text, "%s", source.name.c_str());
    }
    return 0;
}

int HostDos::dosVersion() { return hostDosVersion; }

std::int32_t HostDos::freeSpace(int drive) {
    if (Fat12Volume* volume = drive >= 1 ? volumeOf(drive) : nullptr) return volume->freeBytes();
    std::optional<std::string> directory = drive >= 1 && drive <= 26 ? directoryOf(drive) : std::nullopt;
    if (!directory) {
        if (drive >= 1 && drive <= 26) {
            char letter = static_cast<char>('A' + drive - 1);
            std::fprintf(stderr, "mouse-install: drive %c: is not mapped; give --drive %c=DIR\n", letter, letter);
        }
        return -1;
    }
    struct statvfs info {};
    // The first question asked of a destination: a mapping to a directory
    // that is not there is named here, where DOS reports the drive invalid.
    if (calls_.statvfs(directory->c_str(), &info) != 0) {
        int reason = errno;
        std::string what = reason == ENOENT || reason == ENOTDIR
                               ? std::string("does not exist")
                               : std::string("cannot be used: ") + std::strerror(reason);
        std::fprintf(stderr, "mouse-install: drive %c: is mapped to %s, which %s\n", 'A' + drive - 1,
                     directory->c_str(), what.c_str());
        return -1;
    }
    unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

// The host reports DOS 3, so the DOS 1 services are never asked for.
int HostDos::currentDrive() { return 0; }

int HostDos::selectDrive(int) { return 0xFF; }

bool HostDos::allocationInfo(AllocationInfo&) { return false; }

std::uint32_t HostDos::memoryAvailable() { return hostCopyMemory; }

// Reading may follow a link (it writes nothing), but only to a regular file;
// O_NONBLOCK keeps a FIFO from stopping the run.
int HostDos::openFile(const char* name) {
    DosName parsed;
    Entry entry;
    if (!parseFull(name, parsed)) return -1;
    if (volumeOf(parsed.drive)) return imageOpen(name, ImageOpening::read);
    if (lookUp(parsed, entry) != Found::file) return -1;
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (entry.link ? 0 : O_NOFOLLOW);
    int handle = calls_.open(entry.path.c_str(), flags, 0);
    if (handle < 0) return -1;
    struct stat info {};
    if (calls_.fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        calls_.close(handle);
        return -1;
    }
    return handle;
}

namespace {

constexpr int newFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t newFileMode = 0666;  // less the umask

}  // namespace

// Replaces a regular file of that name in place; a link is never written
// through, and nothing else is replaced.
int HostDos::createFile(const char* name) {
    DosName parsed;
    if (!parseFull(name, parsed)) return -1;
    if (volumeOf(parsed.drive)) return imageOpen(name, ImageOpening::create);
    Entry entry;
    switch (lookUp(parsed, entry)) {
    case Found::none:
        return createNewFile(name);
    case Found::file:
        if (entry.link) return -1;
        return calls_.open(entry.path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    default:
        return -1;
    }
}

int HostDos::createNewFile(const char* name) {
    DosName parsed;
    if (!parseFull(name, parsed)) return -1;
    if (volumeOf(parsed.drive)) return imageOpen(name, ImageOpening::createNew);
    if (nameTaken(parsed) != Found::none) return -1;
    char text[16];
    dosNameText(parsed, text);
    return calls_.open((*directoryOf(parsed.drive) + "/" + text).c_str(), newFileFlags, newFileMode);
}

int HostDos::imageOpen(const char* name, ImageOpening how) {
    DosName parsed;
    if (!parseFull(name, parsed)) return -1;
    Fat12Volume* volume = volumeOf(parsed.drive);
    FatName fat = fatNameOfDos(parsed);
    int handle =
        how == ImageOpening::read ? volume->openFile(fat) : volume->createFile(fat, how == ImageOpening::create);
    if (handle < 0) return -1;
    imageHandles_[nextImageHandle_] = ImageHandle{volume, handle};
    return nextImageHandle_++;
}

std::int64_t HostDos::readFile(int handle, void* buffer, std::uint32_t count) {
    if (const ImageHandle* image = imageHandle(handle)) return image->volume->readFile(image->handle, buffer, count);
    auto* bytes = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t got = calls_.read(handle, bytes + done, count - done);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::uint32_t>(got);
    }
    return done;
}

std::int64_t HostDos::writeFile(int handle, const void* buffer, std::uint32_t count) {
    if (const ImageHandle* image = imageHandle(handle)) return image->volume->writeFile(image->handle, buffer, count);
    const auto* bytes = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t put = calls_.write(handle, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // A full disk stores less, as DOS does; anything else is an error.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            return -1;
        }
        done += static_cast<std::uint32_t>(put);
    }
    return done;
}

int HostDos::closeFile(int handle) {
    if (const ImageHandle* image = imageHandle(handle)) {
        int result = image->volume->closeFile(image->handle);
        imageHandles_.erase(handle);
        return result;
    }
    return calls_.close(handle) == 0 ? 0 : -1;
}

// EINVAL: the file system cannot flush this kind of file at all, so there
// is nothing more to wait for.
// A file on an image reaches the host with the whole image, at flushDirectory.
int HostDos::commitFile(int handle) {
    if (imageHandle(handle)) return 0;
    return calls_.fsync(handle) == 0 || errno == EINVAL ? 0 : -1;
}

int HostDos::flushDirectory(int drive) {
    if (Fat12Volume* volume = volumeOf(drive)) {
        if (volume->flush() == 0) return 0;
        hostProblem(volume->path() + ": " + volume->error());
        return -1;
    }
    std::optional<std::string> directory = directoryOf(drive);
    if (!directory) return -1;
    int handle = calls_.open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (handle < 0) return -1;
    bool flushed = calls_.fsync(handle) == 0 || errno == EINVAL;
    bool closed = calls_.close(handle) == 0;
    return flushed && closed ? 0 : -1;
}

int HostDos::deleteFile(const char* name) {
    DosName parsed;
    Entry entry;
    if (!parseFull(name, parsed)) return -1;
    if (Fat12Volume* volume = volumeOf(parsed.drive)) return volume->remove(fatNameOfDos(parsed));
    if (lookUp(parsed, entry) != Found::file) return -1;
    return calls_.unlink(entry.path.c_str()) == 0 ? 0 : -1;
}

// A floppy image is written only by flushDirectory, whole.
bool HostDos::writesWhole(int drive) { return volumeOf(drive) != nullptr; }

void HostDos::holdDrive(int drive) {
    if (Fat12Volume* volume = volumeOf(drive)) volume->hold();
}

void HostDos::giveBackDrive(int drive) {
    if (Fat12Volume* volume = volumeOf(drive)) volume->restoreHeld();
}

}  // namespace install
