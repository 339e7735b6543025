/*
 * Stands in for DOS with maps held in memory. Calls that can fail go through fault() first, which
 * counts and logs them before any state changes, so a failed call leaves the disks alone unless it
 * is a short write. Names, whether text or parsed, are reduced by key() to one spelling, so
 * different routes reach the same map entry. An open handle holds only drive, name and position;
 * reads and writes look the contents up in disks again.
 */
#include "tests/install/fake_dos.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes patternBytes(std::size_t n, std::uint8_t seed) {
    Bytes bytes(n);
    // The i / 251 term breaks the 256-byte period of i * 7, so blocks copied to the wrong place
    // show: with seed 11, bytes 0, 256 and 512 are 11, 12 and 13.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// The count rises before the comparison, so failAt 0 matches nothing and call n is log[n - 1].
// Equality makes one call fail; the calls of a rollback after it succeed.
bool FakeDos::fault(const std::string& what) {
    ++calls_;
    log.push_back(what);
    lastWasWrite_ = what.rfind("write", 0) == 0;
    return calls_ == failAt;
}

std::string FakeDos::key(const DosName& name) const {
    char text[16];
    dosNameText(name, text);
    return text;
}

// Succeeds only for a drive already in disks, so the callers' disks[drive] cannot add one by
// accident.
bool FakeDos::resolve(const char* text, int& drive, std::string& name) {
    DosName parsed;
    if (parseDosName(text, parsed) != NAME_VALID || disks.count(parsed.drive) == 0) return false;
    drive = parsed.drive;
    name = key(parsed);
    return true;
}

void FakeDos::consoleWrite(std::string_view text) { transcript += text; }

void FakeDos::standardWrite(std::string_view text) { transcript += text; }

bool FakeDos::readLine(char* buffer, std::size_t capacity) {
    // fault() stands first so that the call is counted even when no answer is left.
    if (fault("readLine") || lines.empty()) {
        transcript += "^C\n";
        return false;
    }
    std::string line = lines.front();
    lines.pop_front();
    // One byte is kept for the terminator, so capacity must be at least 1. With capacity 80, an
    // 81-character answer keeps 79 and the rest is lost.
    std::size_t length = std::min(line.size(), capacity - 1);
    std::memcpy(buffer, line.data(), length);
    buffer[length] = 0;
    transcript += "\n";
    return true;
}

int FakeDos::waitKey() {
    if (fault("waitKey") || keys.empty()) {
        transcript += "^C\n";
        return -1;
    }
    int code = keys.front();
    keys.pop_front();
    return code;
}

int FakeDos::parseName(const char* text, DosName& name) {
    if (fault(std::string("parse ") + text)) return NAME_INVALID;
    int result = parseDosName(text, name);
    if (result != NAME_INVALID && disks.count(name.drive) == 0) return NAME_INVALID;
    return result;
}

std::int64_t FakeDos::fileRecords(const DosName& name) {
    if (fault("size " + key(name))) return -2;
    const Disk& disk = disks.at(name.drive);
    auto found = disk.find(key(name));
    if (found == disk.end()) return -1;
    // Rounds up to 512-byte records: 1500 bytes give 3, an empty file 0. A missing file is -1 and
    // an injected failure -2.
    return (static_cast<std::int64_t>(found->second.size()) + 511) / 512;
}

// Every name is spelled as its DOS name: a spelling asked for is that name.
int FakeDos::renameFile(const DosName& from, const DosName& to, const NameSpelling* spelling, NameSpelling* was) {
    if (fault("rename " + key(from) + " " + key(to))) return -1;
    if (spelling != nullptr) spellings.push_back(spelling->text);
    Disk& disk = disks.at(from.drive);
    auto found = disk.find(key(from));
    // An existing target refuses the rename, as in DOS. Only the drive of `from` counts; the one
    // in `to` is not looked at.
    if (found == disk.end() || disk.count(key(to)) != 0) return -1;
    Bytes contents = std::move(found->second);
    disk.erase(found);
    disk[key(to)] = std::move(contents);
    if (was != nullptr) {
        *was = NameSpelling{};
        std::snprintf(was->text, sizeof was->text, "%s", key(from).c_str());
    }
    return 0;
}

int FakeDos::dosVersion() {
    return version;  // function 30h cannot fail
}

std::int32_t FakeDos::freeSpace(int drive) {
    if (fault("free " + std::to_string(drive))) return -1;
    if (disks.count(drive) == 0) return -1;
    auto found = freeBytes.find(drive);
    // Independent of diskRoom, so a drive can report plenty free and still run out during writes.
    return found != freeBytes.end() ? found->second : 10'000'000;
}

int FakeDos::currentDrive() { return defaultDrive; }

int FakeDos::selectDrive(int drive) {
    if (fault("select " + std::to_string(drive)) || dos1Drives.count(drive) == 0) return 0xFF;
    defaultDrive = drive;
    return 0;
}

bool FakeDos::allocationInfo(AllocationInfo& info) {
    if (fault("allocation")) return false;
    const Dos1Drive& drive = dos1Drives.at(defaultDrive);
    // The table is passed by pointer into dos1Drives, so that entry must stay unchanged while info
    // is in use.
    info = AllocationInfo{drive.sectorsPerCluster, drive.bytesPerSector, drive.clusterCount, drive.table.data(),
                          drive.table.size()};
    return true;
}

std::uint32_t FakeDos::memoryAvailable() {
    if (fault("memory")) return 0;
    return memory;
}

int FakeDos::openFile(const char* name) {
    if (fault(std::string("open ") + name)) return -1;
    int drive;
    std::string dosName;
    if (!resolve(name, drive, dosName) || disks[drive].count(dosName) == 0) return -1;
    open_[nextHandle_] = OpenFile{drive, dosName, 0, false};
    // Handles start above the five standard DOS ones (0 to 4) and are not reused.
    return nextHandle_++;
}

int FakeDos::createFile(const char* name) {
    if (fault(std::string("create ") + name)) return -1;
    int drive;
    std::string dosName;
    if (!resolve(name, drive, dosName)) return -1;
    // Makes the file or empties an existing one at once, before any write.
    disks[drive][dosName].clear();
    open_[nextHandle_] = OpenFile{drive, dosName, 0, true};
    return nextHandle_++;
}

// Logged as "create" too: to the run both make the file it writes.
int FakeDos::createNewFile(const char* name) {
    if (fault(std::string("create ") + name)) return -1;
    int drive;
    std::string dosName;
    if (!resolve(name, drive, dosName) || disks[drive].count(dosName) != 0) return -1;
    disks[drive][dosName].clear();
    open_[nextHandle_] = OpenFile{drive, dosName, 0, true};
    return nextHandle_++;
}

std::int64_t FakeDos::readFile(int handle, void* buffer, std::uint32_t count) {
    OpenFile& file = open_.at(handle);
    if (fault("read " + file.name)) return -1;
    const Bytes& contents = disks[file.drive][file.name];
    // The inner min keeps the subtraction from wrapping if the file was emptied after this handle
    // read past its new end. At position 1024 of 1500 bytes, a request for 1024 gives 476.
    std::size_t n = std::min<std::size_t>(count, contents.size() - std::min(file.position, contents.size()));
    if (n > 0) std::memcpy(buffer, contents.data() + file.position, n);
    file.position += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t FakeDos::writeFile(int handle, const void* buffer, std::uint32_t count) {
    OpenFile& file = open_.at(handle);
    std::uint32_t toStore = count;
    if (fault("write " + file.name)) {
        if (faultKind == FaultKind::fail) return -1;
        // A short store is no error: the caller sees it only in the returned count. Half of 1001
        // is 500.
        toStore = faultKind == FaultKind::storeHalf ? count / 2 : 0;
    }
    auto room = diskRoom.find(file.drive);
    if (room != diskRoom.end()) {
        toStore = static_cast<std::uint32_t>(std::min<std::uint64_t>(toStore, room->second));
        // Room is only used up here; deleting a file gives none back. With 300 left, a write of
        // 512 stores 300 and the next stores 0.
        room->second -= toStore;
    }
    Bytes& contents = disks[file.drive][file.name];
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Writes append at the end of the file, whatever the handle's position.
    contents.insert(contents.end(), bytes, bytes + toStore);
    return toStore;
}

int FakeDos::closeFile(int handle) {
    auto found = open_.find(handle);
    std::string name = found != open_.end() ? found->second.name : "?";
    // The handle is gone even when the close is made to fail, and its name is taken beforehand for
    // the log.
    open_.erase(handle);
    return fault("close " + name) ? -1 : 0;
}

int FakeDos::commitFile(int handle) {
    auto found = open_.find(handle);
    return fault("commit " + (found != open_.end() ? found->second.name : std::string("?"))) ? -1 : 0;
}

int FakeDos::flushDirectory(int drive) { return fault("flush " + std::to_string(drive)) ? -1 : 0; }

int FakeDos::deleteFile(const char* name) {
    if (fault(std::string("delete ") + name)) return -1;
    int drive;
    std::string dosName;
    if (!resolve(name, drive, dosName)) return -1;
    return disks[drive].erase(dosName) == 1 ? 0 : -1;
}
