// Faults underneath the host layer: HostCalls that count every call on one
// directory (the destination: its names, the files opened there, its
// listings) and make the Nth fail with a chosen errno, store half of a
// write, fill the disk from a write on, or freeze the disk there as a kill
// would; a HostDos whose console is a transcript; snapshots of a directory
// tree with names, contents, link targets, modes and times.
#pragma once

#include "install/host_dos.h"
#include "install/installer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace install;  // the tests name the installer's records and services as it does

namespace hostfaults {

namespace fs = std::filesystem;

enum class Fault {
    fail,      // the call fails with the errno given
    half,      // a write stores half of what it was given (and says so)
    diskFull,  // a write stores half, and every later write on the disk fails with ENOSPC
    kill,      // from this call on nothing reaches the disk (every call fails and does nothing):
               // the disk stays as a SIGKILL at this call would leave it
    sigkill,   // the process kills itself with SIGKILL at this call, before making it
    meddle,    // another program runs meddler just before this call, which then goes on as usual
};

class FaultyCalls : public HostCalls {
public:
    explicit FaultyCalls(fs::path destination) : destination_(destination.string()) {}

    int failAt = 0;  // the call on the destination (from 1) that fails; 0: none
    int error = EIO;
    Fault kind = Fault::fail;
    bool realSync = false;            // fsync syncs for real (slow); otherwise it only succeeds
    std::function<void()> meddler;    // what the other program does, for Fault::meddle
    std::vector<std::string> log;     // one line per call on the destination, "lstat B/PE.PRO"
    std::vector<std::string> events;  // the log, with each console text as "say ..."

    int calls() const { return calls_; }
    bool killed() const { return frozen_; }

    int open(const char* path, int flags, mode_t mode) override {
        if (fault("open", path)) return -1;
        int fd = HostCalls::open(path, flags, mode);
        if (fd >= 0) fds_[fd] = path;
        return fd;
    }
    ssize_t read(int fd, void* buffer, std::size_t count) override {
        if (fault("read", pathOf(fd))) return -1;
        return HostCalls::read(fd, buffer, count);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        std::string path = pathOf(fd);
        if (onDestination(path) && full_) {
            countCall("write", path);
            errno = ENOSPC;
            return -1;
        }
        if (fault("write", path)) {
            if (kind == Fault::fail || kind == Fault::kill) return -1;
            if (kind == Fault::diskFull) full_ = true;
            return HostCalls::write(fd, buffer, count / 2);
        }
        return HostCalls::write(fd, buffer, count);
    }
    int fsync(int fd) override {
        if (fault("fsync", pathOf(fd))) return -1;
        return realSync ? HostCalls::fsync(fd) : 0;
    }
    int fstat(int fd, struct stat* info) override {
        if (fault("fstat", pathOf(fd))) return -1;
        return HostCalls::fstat(fd, info);
    }
    int fchmod(int fd, mode_t mode) override {
        if (fault("fchmod", pathOf(fd))) return -1;
        return HostCalls::fchmod(fd, mode);
    }
    int access(const char* path, int mode) override {
        if (fault("access", path)) return -1;
        return HostCalls::access(path, mode);
    }
    int close(int fd) override {
        std::string path = pathOf(fd);
        bool failed = fault("close", path);
        fds_.erase(fd);
        int result = HostCalls::close(fd);  // the descriptor is gone either way
        if (failed) {
            errno = error;
            return -1;
        }
        return result;
    }
    int stat(const char* path, struct stat* info) override {
        if (fault("stat", path)) return -1;
        return HostCalls::stat(path, info);
    }
    int lstat(const char* path, struct stat* info) override {
        if (fault("lstat", path)) return -1;
        return HostCalls::lstat(path, info);
    }
    int statvfs(const char* path, struct statvfs* info) override {
        if (fault("statvfs", path)) return -1;
        return HostCalls::statvfs(path, info);
    }
    int rename(const char* from, const char* to, unsigned flags) override {
        if (fault("rename", from, to)) return -1;
        return HostCalls::rename(from, to, flags);
    }
    int unlink(const char* path) override {
        if (fault("unlink", path)) return -1;
        return HostCalls::unlink(path);
    }
    DIR* opendir(const char* path) override {
        if (fault("opendir", path)) return nullptr;
        DIR* listing = HostCalls::opendir(path);
        if (listing != nullptr) listings_[listing] = path;
        return listing;
    }
    struct dirent* readdir(DIR* listing) override {
        if (fault("readdir", listingPath(listing))) return nullptr;
        return HostCalls::readdir(listing);
    }
    int closedir(DIR* listing) override {
        bool failed = fault("closedir", listingPath(listing));
        listings_.erase(listing);
        int result = HostCalls::closedir(listing);
        if (failed) {
            errno = error;
            return -1;
        }
        return result;
    }

    // What the program says, in order with the calls.
    void said(std::string_view text) { events.push_back("say " + std::string(text)); }

private:
    bool onDestination(const std::string& path) const {
        return path == destination_ || path.rfind(destination_ + "/", 0) == 0;
    }
    std::string shown(const std::string& path) const {
        return onDestination(path) ? "B" + path.substr(destination_.size()) : path;
    }
    std::string pathOf(int fd) const {
        auto found = fds_.find(fd);
        return found != fds_.end() ? found->second : std::string("?");
    }
    std::string listingPath(DIR* listing) const {
        auto found = listings_.find(listing);
        return found != listings_.end() ? found->second : std::string("?");
    }
    void countCall(const char* call, const std::string& path, const std::string& other = "") {
        ++calls_;
        log.push_back(std::string(call) + " " + shown(path) + (other.empty() ? "" : " " + shown(other)));
        events.push_back(log.back());
    }
    // Counts a call on the destination; true (errno set) when it is to fail.
    // A close fails after it has closed: that changes nothing on the disk.
    bool fault(const char* call, const std::string& path, const std::string& other = "") {
        if (!onDestination(path)) return false;
        countCall(call, path, other);
        if (kind == Fault::sigkill && calls_ == failAt) ::kill(::getpid(), SIGKILL);
        if (kind == Fault::kill && calls_ == failAt) frozen_ = true;
        if (kind == Fault::meddle) {
            if (calls_ == failAt && meddler) meddler();
            return false;
        }
        if (frozen_) {
            errno = EIO;
            return true;
        }
        if (calls_ != failAt) return false;
        errno = error;
        return true;
    }

    std::string destination_;
    std::map<int, std::string> fds_;
    std::map<DIR*, std::string> listings_;
    int calls_ = 0;
    bool full_ = false;
    bool frozen_ = false;
};

// The host DOS with its console in a transcript and every key an "x".
class QuietHostDos : public HostDos {
public:
    QuietHostDos(const fs::path& destination, const fs::path& release, FaultyCalls& calls)
        : HostDos({{'B', destination.string()}}, calls, release.string()), calls_(calls) {}
    std::string transcript;

    void consoleWrite(std::string_view text) override { say(text); }
    void standardWrite(std::string_view text) override { say(text); }
    bool readLine(char*, std::size_t) override {
        say("^C\n");
        return false;
    }
    int waitKey() override { return 'x'; }

private:
    void say(std::string_view text) {
        transcript += text;
        calls_.said(text);
    }
    FaultyCalls& calls_;
};

struct HostRun {
    int status;
    std::string transcript;
};

// One installation in process: B: is destination, the release disk release.
inline HostRun runOnHost(const fs::path& destination, const fs::path& release, FaultyCalls& calls,
                         const std::vector<const char*>& words) {
    QuietHostDos dos(destination, release, calls);
    auto state = std::make_unique<InstallState>();
    initialiseState(*state, dos);
    int status = runInstallation(*state, words);
    return {status, dos.transcript};
}

// ---- Trees ----

struct Node {
    char type = 'f';   // 'f' a file, 'l' a symbolic link, 'd' a directory
    std::string data;  // a file's contents, a link's target
    mode_t mode = 0644;
    timespec mtime{};

    bool sameContents(const Node& other) const { return type == other.type && data == other.data; }
    bool operator==(const Node& other) const {
        return sameContents(other) && mode == other.mode && mtime.tv_sec == other.mtime.tv_sec &&
               mtime.tv_nsec == other.mtime.tv_nsec;
    }
};
using Tree = std::map<std::string, Node>;  // path below the root -> node

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything below root, without following links. Without contents, a
// file's data is its size and inode (any write changes its time as well).
inline Tree snapshot(const fs::path& root, bool contents = true) {
    Tree tree;
    if (!fs::exists(fs::symlink_status(root))) return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        Node node;
        node.mode = info.st_mode & 07777;
        node.mtime = info.st_mtim;
        if (S_ISLNK(info.st_mode)) {
            node.type = 'l';
            node.data = fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            node.type = 'd';
            node.mtime = {};  // a directory's own time changes with every name in it
        } else if (contents) {
            node.data = readAll(it->path());
        } else {
            node.data = std::to_string(info.st_size) + " bytes, inode " + std::to_string(info.st_ino);
        }
        tree[it->path().lexically_relative(root).string()] = node;
    }
    return tree;
}

// Makes directory hold exactly tree (names, contents, links, modes, times).
inline void plant(const fs::path& directory, const Tree& tree) {
    fs::remove_all(directory);
    fs::create_directories(directory);
    for (const auto& [name, node] : tree) {  // a directory sorts before what is in it
        fs::path path = directory / name;
        if (node.type == 'd') {
            fs::create_directory(path);
        } else if (node.type == 'l') {
            fs::create_symlink(node.data, path);
        } else {
            std::ofstream(path, std::ios::binary) << node.data;
            ::chmod(path.c_str(), node.mode);
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {  // contents first, then their directory
        if (it->second.type == 'd') {
            ::chmod((directory / it->first).c_str(), it->second.mode);
            continue;
        }
        timespec times[2] = {it->second.mtime, it->second.mtime};
        ::utimensat(AT_FDCWD, (directory / it->first).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

inline std::string shown(const Tree& tree) {
    std::string text;
    for (const auto& [name, node] : tree) {
        text += name + " " + node.type + " " + std::to_string(node.mode) + " " + std::to_string(node.mtime.tv_sec) +
                "." + std::to_string(node.mtime.tv_nsec) + " " +
                (node.type == 'f' ? std::to_string(node.data.size()) + " bytes" : node.data) + "\n";
    }
    return text;
}

// Builders of a tree.
constexpr time_t plantedTime = 1'000'000'000;  // every planted file has this time (and its own nanoseconds)
inline Node regular(const std::string& contents, mode_t mode = 0644) {
    static long nanoseconds = 0;
    return Node{'f', contents, mode, timespec{plantedTime, ++nanoseconds % 1'000'000'000}};
}
inline Node symlinkTo(const std::string& target) { return Node{'l', target, 0777, timespec{plantedTime, 0}}; }
inline Node directory() { return Node{'d', "", 0755, {}}; }

}  // namespace hostfaults
