// The one way the programs write a file on the host: the bytes go into a new
// file created beside the target (exclusively, never through a symbolic
// link), which is flushed and then renamed over the target, and the
// directory is flushed so the rename lasts. Until the rename the target is
// untouched, so any failure leaves the old file exactly as it was, and the
// new file is removed again.
//
// Every call goes through a FileCalls object: the system's by default, or
// one of a test that makes any call fail (install's HostCalls derives from it).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hostfile {

// The file calls a replacement makes; each behaves as the libc function of
// its name: a result and errno.
class FileCalls {
public:
    virtual ~FileCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int fsync(int fd);
    virtual int fstat(int fd, struct stat* info);
    virtual int fchmod(int fd, mode_t mode);
    virtual int close(int fd);
    virtual int lstat(const char* path, struct stat* info);
    // A rename; with the renameNoReplace flag it fails (EEXIST) rather than
    // replace a file of the new name, or with EINVAL where the system cannot
    // promise that.
    virtual int rename(const char* from, const char* to, unsigned flags);
    virtual int unlink(const char* path);
};

constexpr unsigned renameNoReplace = 1;  // a flag of FileCalls::rename

// The system's calls.
FileCalls& systemFileCalls();

// The step of a replacement that failed.
enum class Step { none, create, mode, write, flush, examine, close, check, rename, flushDirectory };

// Whether `target` may be replaced: absent, or a regular file (not a link)
// that can be opened for writing. Gives 0, notRegularFile (a directory, a
// symbolic link, a device), or the errno value of the failed look.
constexpr int notRegularFile = -1;
int replaceableError(const std::string& target, FileCalls& calls = systemFileCalls());

// One replacement of a file. create() makes the new file, write() fills it
// (small writes are gathered), commit() puts it in place. The destructor
// abandons a replacement that was not committed.
class Replacement {
public:
    explicit Replacement(std::string target, FileCalls& calls = systemFileCalls());
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Creates the new file `target + tag + N` for the first N below
    // `attempts` whose name is free, with mode 0600 until setMode.
    bool create(const std::string& tag = ".new", int attempts = 1000);
    bool setMode(mode_t mode);
    // The target's own permission bits when it is a regular file; else the
    // mode a new file gets (0666 less the umask).
    bool keepTargetMode();
    bool write(const void* bytes, std::size_t length);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Flushes and closes the new file; then `beforeRename` (when given) may
    // refuse the rename by giving false; then the rename and the directory
    // flush. Gives whether the target now holds the bytes: true also when
    // only the directory flush failed (failedStep() says so).
    bool commit(const std::function<bool()>& beforeRename = {});
    // Closes and removes the new file; the target is left as it was.
    void abandon();

    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }
    const std::string& directory() const { return directory_; }
    Step failedStep() const { return failedStep_; }
    int failedErrno() const { return failedErrno_; }
    // The new file could not be removed after a failure.
    bool leftBehind() const { return leftBehind_; }
    // The new file as it was closed (valid once commit gave true).
    const struct stat& written() const { return written_; }

private:
    bool fail(Step step, int error);
    bool drain();

    std::string target_;
    std::string directory_;
    std::string temporary_;
    FileCalls& calls_;
    int handle_ = -1;
    bool created_ = false;
    bool done_ = false;
    bool leftBehind_ = false;
    Step failedStep_ = Step::none;
    int failedErrno_ = 0;
    std::vector<unsigned char> pending_;
    struct stat written_ {};
};

// A whole file at once: gives "" when the target now holds `bytes`, else why
// not ("cannot write NAME: reason"); the old file is then as it was.
std::string replaceFile(const std::string& target, std::string_view bytes, FileCalls& calls = systemFileCalls());

// "cannot <step> <file>" for a failed replacement, with the errno reason.
std::string failureText(const Replacement& replacement);

}  // namespace hostfile
