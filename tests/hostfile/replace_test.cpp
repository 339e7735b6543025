#include "hostfile/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Calls that fail the n-th call of one kind (counting from 1) with `error`.
class FailingCalls : public hostfile::FileCalls {
public:
    std::string failing;  // "open", "write", ...; empty fails nothing
    int which = 1;
    int error = EIO;

    int open(const char* path, int flags, mode_t mode) override {
        return hit("open") ? refuse() : FileCalls::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        return hit("write") ? refuse() : FileCalls::write(fd, buffer, count);
    }
    int fsync(int fd) override { return hit("fsync") ? refuse() : FileCalls::fsync(fd); }
    int fstat(int fd, struct stat* info) override { return hit("fstat") ? refuse() : FileCalls::fstat(fd, info); }
    int fchmod(int fd, mode_t mode) override { return hit("fchmod") ? refuse() : FileCalls::fchmod(fd, mode); }
    int close(int fd) override {
        if (hit("close")) {
            FileCalls::close(fd);
            return refuse();
        }
        return FileCalls::close(fd);
    }
    int rename(const char* from, const char* to, unsigned flags) override {
        return hit("rename") ? refuse() : FileCalls::rename(from, to, flags);
    }

private:
    int seen = 0;
    bool hit(const char* kind) { return failing == kind && ++seen == which; }
    int refuse() {
        errno = error;
        return -1;
    }
};

class Scratch {
public:
    Scratch() : root_(fs::temp_directory_path() / ("hostfile-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~Scratch() { fs::remove_all(root_); }
    fs::path operator/(const std::string& name) const { return root_ / name; }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), {})); }

private:
    fs::path root_;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(Replace, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    Scratch dir;
    EXPECT_EQ(hostfile::replaceFile((dir / "new.txt").string(), "fresh"), "");
    EXPECT_EQ(contents(dir / "new.txt"), "fresh");
    put(dir / "old.txt", "old");
    fs::permissions(dir / "old.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string large(100000, 'x');
    EXPECT_EQ(hostfile::replaceFile((dir / "old.txt").string(), large), "");
    EXPECT_EQ(contents(dir / "old.txt"), large);
    EXPECT_EQ(fs::status(dir / "old.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.entries(), 2u);  // nothing beside them
}

// Every call that can fail before the rename leaves the old file as it was
// and removes the new one; a failed flush of the directory comes after the
// rename and is told, with the new bytes in place.
TEST(Replace, AFailedCallKeepsTheOldFileAndLeavesNothingBehind) {
    struct Case {
        const char* call;
        int which;
        const char* message;
    };
    const Case cases[] = {
        {"open", 2, "cannot create a new file beside "},  // the first open is the look at the old file
        {"fchmod", 1, "cannot give "},
        {"write", 1, "cannot write "},
        {"fsync", 1, "cannot flush "},
        {"fstat", 1, "cannot examine "},
        {"close", 2, "cannot close "},  // the first close ends the look at the old file
        {"rename", 1, "cannot rename "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Scratch dir;
        put(dir / "keep.pud", "the user's old file");
        FailingCalls calls;
        calls.failing = c.call;
        calls.which = c.which;
        calls.error = ENOSPC;
        std::string error = hostfile::replaceFile((dir / "keep.pud").string(), std::string(20000, 'n'), calls);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        EXPECT_EQ(contents(dir / "keep.pud"), "the user's old file");
        EXPECT_EQ(dir.entries(), 1u);
    }
    Scratch dir;
    put(dir / "keep.pud", "old");
    FailingCalls calls;
    calls.failing = "fsync";
    calls.which = 2;
    std::string error = hostfile::replaceFile((dir / "keep.pud").string(), "new", calls);
    EXPECT_EQ(error.rfind("cannot flush the directory ", 0), 0u) << error;
    EXPECT_EQ(contents(dir / "keep.pud"), "new");
}

// A symbolic link or a directory at the target is refused, not followed:
// the link and the file it names stay as they were.
TEST(Replace, NeverFollowsALinkAtTheTarget) {
    Scratch dir;
    put(dir / "real.txt", "real");
    fs::create_symlink(dir / "real.txt", dir / "link.txt");
    EXPECT_EQ(hostfile::replaceFile((dir / "link.txt").string(), "new"),
              "cannot replace " + (dir / "link.txt").string() + ": it is not a regular file");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(contents(dir / "real.txt"), "real");
    fs::create_directory(dir / "folder");
    EXPECT_NE(hostfile::replaceFile((dir / "folder").string(), "new"), "");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(dir.entries(), 3u);
}

}  // namespace
