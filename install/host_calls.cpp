// The system's file calls, unchanged (those of a file's replacement are
// hostfile::FileCalls's own).
#include "install/host_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace install {

// Each method passes its arguments to the global libc function; without the leading :: it would
// call itself. Retrying after EINTR or a short read is left to callers such as HostDos::readFile.
ssize_t HostCalls::read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }

int HostCalls::stat(const char* path, struct stat* info) { return ::stat(path, info); }

int HostCalls::statvfs(const char* path, struct statvfs* info) { return ::statvfs(path, info); }

int HostCalls::access(const char* path, int mode) { return ::access(path, mode); }

DIR* HostCalls::opendir(const char* path) { return ::opendir(path); }

struct dirent* HostCalls::readdir(DIR* listing) {
    // Callers clear errno first and test it before closedir can change it, as HostDos::listMatches
    // does.
    return ::readdir(listing);
}

int HostCalls::closedir(DIR* listing) { return ::closedir(listing); }

HostCalls& systemCalls() {
    // Built on the first call and shared until exit, so a Fat12Volume can keep the reference.
    static HostCalls calls;
    return calls;
}

}  // namespace install
