// The system's file calls, unchanged.
#include "host_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int HostCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t HostCalls::read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }

ssize_t HostCalls::write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }

int HostCalls::fsync(int fd) { return ::fsync(fd); }

int HostCalls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int HostCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int HostCalls::close(int fd) { return ::close(fd); }

int HostCalls::stat(const char* path, struct stat* info) { return ::stat(path, info); }

int HostCalls::lstat(const char* path, struct stat* info) { return ::lstat(path, info); }

int HostCalls::statvfs(const char* path, struct statvfs* info) { return ::statvfs(path, info); }

int HostCalls::access(const char* path, int mode) { return ::access(path, mode); }

int HostCalls::rename(const char* from, const char* to, unsigned flags) {
    if (flags == 0) return ::rename(from, to);
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    errno = EINVAL;
    return -1;
#endif
}

int HostCalls::unlink(const char* path) { return ::unlink(path); }

DIR* HostCalls::opendir(const char* path) { return ::opendir(path); }

struct dirent* HostCalls::readdir(DIR* listing) {
    return ::readdir(listing);
}

int HostCalls::closedir(DIR* listing) { return ::closedir(listing); }

HostCalls& systemCalls() {
    static HostCalls calls;
    return calls;
}
