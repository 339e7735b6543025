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

#include "hostfile/replace.h"

namespace install {

constexpr unsigned renameNoReplace = hostfile::renameNoReplace;  // a flag of HostCalls::rename

// open, write, fsync, fstat, fchmod, close, lstat, rename and unlink are
// those of hostfile::FileCalls, so the image's replacement (the shared safe
// write) goes through the same object.
class HostCalls : public hostfile::FileCalls {
public:
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual int stat(const char* path, struct stat* info);
    virtual int statvfs(const char* path, struct statvfs* info);
    virtual int access(const char* path, int mode);
    virtual DIR* opendir(const char* path);
    // As readdir: nullptr at the end of the listing (errno unchanged) or
    // after an error (errno set).
    virtual struct dirent* readdir(DIR* listing);
    virtual int closedir(DIR* listing);
};

// The system's calls.
HostCalls& systemCalls();

}  // namespace install
