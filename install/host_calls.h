// The host layer's own file calls. Every call that the host DOS layer
// (host_dos.h) makes on a file, a directory or a listing goes through one
// HostCalls object: the system's by default, or one of a test that makes any
// of them fail underneath the layer (tests/install/host_matrix_test.cpp).
// Each method behaves as the libc function of its name: a result and errno.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

constexpr unsigned renameNoReplace = 1;  // a flag of HostCalls::rename

class HostCalls {
public:
    virtual ~HostCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int fsync(int fd);
    virtual int fstat(int fd, struct stat* info);
    virtual int fchmod(int fd, mode_t mode);
    virtual int close(int fd);
    virtual int stat(const char* path, struct stat* info);
    virtual int lstat(const char* path, struct stat* info);
    virtual int statvfs(const char* path, struct statvfs* info);
    virtual int access(const char* path, int mode);
    // A rename; with renameNoReplace it fails (EEXIST) rather than replace a
    // file of the new name, or with EINVAL where the system cannot promise that.
    virtual int rename(const char* from, const char* to, unsigned flags);
    virtual int unlink(const char* path);
    virtual DIR* opendir(const char* path);
    // As readdir: nullptr at the end of the listing (errno unchanged) or
    // after an error (errno set).
    virtual struct dirent* readdir(DIR* listing);
    virtual int closedir(DIR* listing);
};

// The system's calls.
HostCalls& systemCalls();
