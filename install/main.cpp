// install: copies the mouse driver and an application's menu program to a
// boot disk and writes its start-up batch files.
#include "host_dos.h"
#include "installer.h"

#include <cstdio>

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "install: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(hostUsage, stdout);
        return 0;
    }
    HostDos dos(options.drives, systemCalls(), options.release);
    if (!dos.attachImages(error)) {
        std::fprintf(stderr, "install: %s\n", error.c_str());
        return 2;
    }
    static InstallState state;
    initialiseState(state, dos);
    int status = runInstallation(state, options.words);
    std::fflush(stdout);
    return status;
}
