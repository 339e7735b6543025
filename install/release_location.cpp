// The release disk beside the program.
#include "install/release_location.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

namespace {

// Both relative to the program's directory, worked out by the build from the
// install layout and the build tree (install/CMakeLists.txt).
constexpr const char* releaseFromInstalledProgram = KESTRIX_RELEASE_FROM_BINDIR;
constexpr const char* releaseFromBuiltProgram = KESTRIX_RELEASE_FROM_BUILD;

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string releaseDirectoryBeside(const std::string& executable) {
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return ".";
    std::string directory = executable.substr(0, slash);
    for (const char* relative : {releaseFromInstalledProgram, releaseFromBuiltProgram}) {
        std::string candidate = directory + "/" + relative;
        if (isDirectory(candidate)) return candidate;
    }
    return ".";
}

std::string defaultReleaseDirectory() {
    // /proc/self/exe: the program's own file, links resolved, wherever the
    // tree was installed or moved to.
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    return releaseDirectoryBeside(std::string(path, static_cast<std::size_t>(length)));
}

}  // namespace install
