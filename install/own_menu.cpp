// The user's own menu program in place of the release's.
#include "install/own_menu.h"

#include "loader/loader_stub.h"
#include "contract/driver_interface.h"
#include "contract/image_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

using enum contract::HeaderWord;
using contract::imageHeaderSize;
using contract::imageSignature;
using contract::maxMemoryRequirement;

namespace install {

namespace {

// Reads a menu program from a host path, checks it and serves its bytes to the installer under the
// name of a release file. chooseOwnMenuRow sets that name from the application's row and
// readOwnMenuProgram fills the bytes; both must succeed before the program is used. OwnMenuDos
// then wraps another DosServices: its size, open, read and close calls answer from memory for that
// one file, and the rest is passed on. Header words are read low byte first, without a bounds
// check.
std::uint16_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Why the bytes are not a menu program that menucomp wrote; empty when they are.
std::string notAMenuProgram(const std::vector<std::uint8_t>& bytes) {
    // This test must come first, because wordAt does not check its offsets.
    if (bytes.size() < loader::loaderStubSize + imageHeaderSize) {
        return "too short for a menu program (" + std::to_string(bytes.size()) + " bytes)";
    }
    // The menu image starts right after the loader stub. Header names are word numbers, so they
    // are doubled to give byte offsets.
    if (wordAt(bytes, loader::loaderStubSize + 2 * SW_SIGNATURE) != imageSignature) {
        return "not a menu program (no menu image after the loader; menucomp NAME writes one)";
    }
    // The stored length counts the image without the stub: a file 1000 bytes longer than the stub
    // must say 1000.
    if (wordAt(bytes, loader::loaderStubSize + 2 * HW_IMAGE_LENGTH) != bytes.size() - loader::loaderStubSize) {
        return "not a whole menu program (its image length differs from the file's)";
    }
    return "";
}

}  // namespace

// After false the program must not be used: its bytes may be empty or may still hold the refused
// content.
bool readOwnMenuProgram(const std::string& path, OwnMenuProgram& program, std::string& reason) {
    program.path = path;
    program.bytes.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    // Tested before the open, since opening something like a named pipe could block. stat follows
    // links, so a link to a regular file passes.
    if (!S_ISREG(info.st_mode)) {
        reason = path + ": not a file";
        return false;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxComProgramSize) {
        reason = path + ": too large for a DOS .COM program (" + std::to_string(info.st_size) + " bytes)";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than a program may hold tells a file that grew since.
    program.bytes.resize(maxComProgramSize + 1);
    std::size_t count = std::fread(program.bytes.data(), 1, program.bytes.size(), file);
    bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    int error = errno;
    std::fclose(file);
    if (failed) {
        reason = path + ": " + std::strerror(error);
        return false;
    }
    // The buffer shrinks to what was read, because its size is from here on the program's length,
    // in the check below and in OwnMenuDos.
    program.bytes.resize(count);
    if (count > maxComProgramSize) {
        reason = path + ": too large for a DOS .COM program";
        return false;
    }
    std::string problem = notAMenuProgram(program.bytes);
    if (!problem.empty()) {
        reason = path + ": " + problem;
        return false;
    }
    return true;
}

// Gives the menu area to ask for, or 0 when none need be named. The header is read unchecked, so
// readOwnMenuProgram must have succeeded first.
std::uint16_t ownMenuArea(const OwnMenuProgram& program) {
    std::uint16_t requirement = wordAt(program.bytes, loader::loaderStubSize + 2 * HW_MEMORY_REQUIREMENT);
    // Past the largest area the loader refuses the menus in any case, and says why.
    if (requirement <= contract::defaultMenuArea || requirement > maxMemoryRequirement) return 0;
    return requirement;
}

bool chooseOwnMenuRow(const char* name, OwnMenuProgram& program, CustomApplication& custom, const AppEntry*& row,
                      std::string& reason) {
    row = nullptr;
    for (const AppEntry& entry : applicationTable) {
        if (strcasecmp(name, entry.keyword) == 0) row = &entry;
    }
    if (row != nullptr && row->batchName == nullptr) {
        reason = std::string(row->keyword) + " installs a driver alone: it has no menu program to replace";
        return false;
    }
    // A name outside the table gets a row inside custom, so custom must live as long as row is
    // used.
    if (row == nullptr) {
        if (!makeCustomApplication(name, custom, reason)) return false;
        row = &custom.entry;
    }
    // The table keeps every list with menus starting with its menu program.
    parseDosName(row->fileList[0].sourceName, program.releaseName);
    return true;
}

OwnMenuDos::OwnMenuDos(DosServices& under, const OwnMenuProgram& program) : under_(under), program_(program) {}

bool OwnMenuDos::isOwnProgram(const DosName& name) const {
    const DosName& own = program_.releaseName;
    // Only drive 0, the default drive, matches. The same file name with a drive letter, such as
    // the copy on the destination, goes to the services below.
    return name.drive == 0 && std::strcmp(name.name, own.name) == 0 && std::strcmp(name.extension, own.extension) == 0;
}

std::int64_t OwnMenuDos::fileRecords(const DosName& name) {
    if (!isOwnProgram(name)) return under_.fileRecords(name);
    // Rounds up to 512-byte records: 512 bytes give 1, 513 give 2.
    return (static_cast<std::int64_t>(program_.bytes.size()) + 511) / 512;
}

int OwnMenuDos::openFile(const char* name) {
    DosName parsed;
    if (parseDosName(name, parsed) != NAME_VALID || !isOwnProgram(parsed)) return under_.openFile(name);
    // Each open has its own handle and position. These numbers must stay apart from the handles of
    // the services below, because readFile and closeFile look here first.
    int handle = nextHandle_++;
    readPositions_[handle] = 0;
    return handle;
}

std::int64_t OwnMenuDos::readFile(int handle, void* buffer, std::uint32_t count) {
    auto open = readPositions_.find(handle);
    if (open == readPositions_.end()) return under_.readFile(handle, buffer, count);
    // The position moves only by what was copied, so it cannot pass the end and this difference
    // cannot wrap. Reading 700 bytes by 512 gives 512, 188, then 0.
    std::size_t left = program_.bytes.size() - open->second;
    std::size_t taken = std::min<std::size_t>(left, count);
    std::memcpy(buffer, program_.bytes.data() + open->second, taken);
    open->second += taken;
    return static_cast<std::int64_t>(taken);
}

int OwnMenuDos::closeFile(int handle) {
    // erase gives 1 for a handle opened here and 0 for another, which is then closed below.
    if (readPositions_.erase(handle) != 0) return 0;
    return under_.closeFile(handle);
}

// Everything else is the release's and the destination's as it was.
void OwnMenuDos::consoleWrite(std::string_view text) { under_.consoleWrite(text); }
void OwnMenuDos::standardWrite(std::string_view text) { under_.standardWrite(text); }
bool OwnMenuDos::readLine(char* buffer, std::size_t capacity) { return under_.readLine(buffer, capacity); }
int OwnMenuDos::waitKey() { return under_.waitKey(); }
int OwnMenuDos::parseName(const char* text, DosName& name) { return under_.parseName(text, name); }
int OwnMenuDos::renameFile(const DosName& from, const DosName& to, const NameSpelling* spelling, NameSpelling* was) {
    return under_.renameFile(from, to, spelling, was);
}
int OwnMenuDos::dosVersion() { return under_.dosVersion(); }
std::int32_t OwnMenuDos::freeSpace(int drive) { return under_.freeSpace(drive); }
int OwnMenuDos::currentDrive() { return under_.currentDrive(); }
int OwnMenuDos::selectDrive(int drive) { return under_.selectDrive(drive); }
bool OwnMenuDos::allocationInfo(AllocationInfo& info) { return under_.allocationInfo(info); }
std::uint32_t OwnMenuDos::memoryAvailable() { return under_.memoryAvailable(); }
int OwnMenuDos::createFile(const char* name) { return under_.createFile(name); }
int OwnMenuDos::createNewFile(const char* name) { return under_.createNewFile(name); }
// Handles are not looked up here, so one that openFile gave for the own program must not be used
// for writing or committing.
std::int64_t OwnMenuDos::writeFile(int handle, const void* buffer, std::uint32_t count) {
    return under_.writeFile(handle, buffer, count);
}
int OwnMenuDos::commitFile(int handle) { return under_.commitFile(handle); }
int OwnMenuDos::flushDirectory(int drive) { return under_.flushDirectory(drive); }
// Deleting, like creating and renaming, acts on the services below even for the own program's
// name; the bytes in memory stay as they are.
int OwnMenuDos::deleteFile(const char* name) { return under_.deleteFile(name); }
bool OwnMenuDos::writesWhole(int drive) { return under_.writesWhole(drive); }
void OwnMenuDos::holdDrive(int drive) { under_.holdDrive(drive); }
void OwnMenuDos::giveBackDrive(int drive) { under_.giveBackDrive(drive); }

}  // namespace install
