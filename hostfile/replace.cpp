/*
 * Replaces a file's contents by writing a new file beside it and renaming that over the target, so
 * the target's name leads to either the old contents or the complete new ones. The order is
 * create, set the mode, write, commit; the first step that fails records itself with its errno,
 * closes and unlinks the temporary file, and leaves later steps to return false. System calls go
 * through a FileCalls object that the caller can substitute. replaceFile runs the whole sequence
 * and turns its outcome into a message, empty on success.
 */
#include "hostfile/replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace hostfile {

int FileCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileCalls::write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileCalls::close(int fd) { return ::close(fd); }
int FileCalls::lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
// With flags 0 an existing `to` is replaced; any other value asks for a rename that fails when
// `to` exists, or gives EINVAL where the headers lack RENAME_NOREPLACE.
int FileCalls::rename(const char* from, const char* to, unsigned flags) {
    if (flags == 0) return ::rename(from, to);
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    errno = EINVAL;
    return -1;
#endif
}
int FileCalls::unlink(const char* path) { return ::unlink(path); }

FileCalls& systemFileCalls() {
    static FileCalls calls;
    return calls;
}

namespace {

// Small writes are gathered up to this many bytes; a larger one goes straight to the file.
constexpr std::size_t gatherLimit = 8192;

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a directory.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t newFileMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// Returns 0 when the target is absent or can be written, else an errno or notRegularFile. lstat
// does not follow a symbolic link, so a link counts as not regular.
int replaceableError(const std::string& target, FileCalls& calls) {
    struct stat info {};
    if (calls.lstat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(info.st_mode)) return notRegularFile;
    // Opening without O_TRUNC tests write permission and leaves the contents alone; a rename by
    // itself would need permission only on the directory.
    int handle = calls.open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (handle < 0) return errno;
    calls.close(handle);
    return 0;
}

// `target` has been moved from by then, so directory_ is taken from target_, which must therefore
// be declared first in the class.
Replacement::Replacement(std::string target, FileCalls& calls)
    : target_(std::move(target)), directory_(directoryOf(target_)), calls_(calls) {}

Replacement::~Replacement() {
    if (!done_) abandon();
}

// `error` is passed by value because the close and unlink in abandon() may change errno.
bool Replacement::fail(Step step, int error) {
    failedStep_ = step;
    failedErrno_ = error;
    abandon();
    return false;
}

void Replacement::abandon() {
    done_ = true;
    pending_.clear();
    if (handle_ >= 0) calls_.close(handle_);
    handle_ = -1;
    // created_ is set only after an O_EXCL open succeeded, so a file that was already there is not
    // unlinked.
    if (created_ && calls_.unlink(temporary_.c_str()) != 0) leftBehind_ = true;
    created_ = false;
}

bool Replacement::create(const std::string& tag, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        temporary_ = target_ + tag + std::to_string(attempt);
        // O_EXCL refuses a name in use, and the next number is tried; any other error ends the
        // loop. Mode 0600 keeps the contents private until setMode.
        handle_ = calls_.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (handle_ >= 0) {
            created_ = true;
            return true;
        }
        if (errno != EEXIST) break;
    }
    return fail(Step::create, errno);
}

bool Replacement::setMode(mode_t mode) {
    if (handle_ < 0) return false;
    if (calls_.fchmod(handle_, mode) != 0) return fail(Step::mode, errno);
    return true;
}

bool Replacement::keepTargetMode() {
    struct stat info {};
    if (calls_.lstat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return setMode(info.st_mode & 07777);
    return setMode(newFileMode());
}

// One call may write fewer bytes than asked, so the loop goes on from `done`. EINTR is retried,
// and a write of 0 bytes is reported as ENOSPC instead of looping forever.
bool Replacement::drain() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        ssize_t put = calls_.write(handle_, pending_.data() + done, pending_.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return fail(Step::write, put == 0 ? ENOSPC : errno);
        done += static_cast<std::size_t>(put);
    }
    pending_.clear();
    return true;
}

bool Replacement::write(const void* bytes, std::size_t length) {
    if (handle_ < 0) return false;
    const auto* first = static_cast<const unsigned char*>(bytes);
    if (pending_.size() + length <= gatherLimit) {
        pending_.insert(pending_.end(), first, first + length);
        return true;
    }
    // What is gathered must go out first to keep the bytes in order. With 8000 bytes pending, 200
    // more exceed 8192: the 8000 are written and the 200 start a new batch.
    if (!drain()) return false;
    if (length <= gatherLimit) {
        pending_.assign(first, first + length);
        return true;
    }
    for (std::size_t done = 0; done < length;) {
        ssize_t put = calls_.write(handle_, first + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return fail(Step::write, put == 0 ? ENOSPC : errno);
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Returns true once the rename has happened, even if flushing the directory then fails;
// failedStep() tells the two apart.
bool Replacement::commit(const std::function<bool()>& beforeRename) {
    if (handle_ < 0) return false;
    if (!drain()) return false;
    // EINVAL: a file system that has nothing to flush.
    if (calls_.fsync(handle_) != 0 && errno != EINVAL) return fail(Step::flush, errno);
    if (calls_.fstat(handle_, &written_) != 0) return fail(Step::examine, errno);
    int closing = calls_.close(handle_);
    // Cleared before the result is tested, so that abandon() does not close the descriptor a
    // second time.
    handle_ = -1;
    if (closing != 0) return fail(Step::close, errno);
    if (beforeRename && !beforeRename()) return fail(Step::check, errno);
    if (calls_.rename(temporary_.c_str(), target_.c_str(), 0) != 0) return fail(Step::rename, errno);
    // The temporary name no longer exists, so there is nothing left to unlink.
    created_ = false;
    done_ = true;
    // The rename is a change to the directory, which needs its own fsync to last through a crash.
    int directoryHandle = calls_.open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directoryHandle < 0) {
        failedStep_ = Step::flushDirectory;
        failedErrno_ = errno;
        return true;
    }
    bool flushed = calls_.fsync(directoryHandle) == 0 || errno == EINVAL;
    // Saved before close can overwrite it; if close fails too, its error is the one reported.
    int error = errno;
    bool closed = calls_.close(directoryHandle) == 0;
    if (!closed) error = errno;
    if (!flushed || !closed) {
        failedStep_ = Step::flushDirectory;
        failedErrno_ = error;
    }
    return true;
}

std::string failureText(const Replacement& r) {
    std::string what;
    switch (r.failedStep()) {
    case Step::none:
        return "";
    case Step::create:
        what = "cannot create a new file beside " + r.target();
        break;
    case Step::mode:
        what = "cannot give " + r.temporary() + " its mode";
        break;
    case Step::write:
        what = "cannot write " + r.temporary();
        break;
    case Step::flush:
        what = "cannot flush " + r.temporary();
        break;
    case Step::examine:
        what = "cannot examine " + r.temporary();
        break;
    case Step::close:
        what = "cannot close " + r.temporary();
        break;
    case Step::check:
        what = r.target() + " is not replaced";
        break;
    case Step::rename:
        what = "cannot rename " + r.temporary() + " to " + r.target();
        break;
    case Step::flushDirectory:
        what = "cannot flush the directory " + r.directory();
        break;
    }
    // An errno of 0 adds no reason to the text.
    if (r.failedErrno() != 0) what += std::string(": ") + std::strerror(r.failedErrno());
    if (r.leftBehind()) what += "; " + r.temporary() + " is left behind";
    return what;
}

std::string replaceFile(const std::string& target, std::string_view bytes, FileCalls& calls) {
    if (int error = replaceableError(target, calls); error != 0) {
        return "cannot replace " + target + ": " +
               (error == notRegularFile ? std::string("it is not a regular file") : std::strerror(error));
    }
    Replacement replacement(target, calls);
    // The failedStep() test catches a directory flush that failed, where commit() returns true;
    // the message then concerns a target that already has its new contents.
    if (replacement.create() && replacement.keepTargetMode() && replacement.write(bytes) && replacement.commit() &&
        replacement.failedStep() == Step::none) {
        return "";
    }
    return failureText(replacement);
}

}  // namespace hostfile
