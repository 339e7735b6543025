// mouse-install: copies the mouse driver and an application's menu program
// to a boot disk and writes its start-up batch files. (On DOS it was
// INSTALL.COM; the host name keeps clear of the system's install.)
#include "host_dos.h"
#include "installer.h"

#include <cstdio>
#include <strings.h>
#include <vector>

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(hostUsage, stdout);
        return 0;
    }
    static CustomApplication custom;
    std::vector<const char*> words = options.words;
    if (!options.application.empty()) {
        if (!makeCustomApplication(options.application.c_str(), custom, error)) {
            std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
            return 2;
        }
        // The application is chosen as if its name were the first word, so
        // the run takes the road of a built-in keyword given on the command
        // line. The name may be given again as that word.
        if (words.empty() || strcasecmp(words.front(), custom.keyword) != 0) {
            words.insert(words.begin(), custom.keyword);
        }
    }
    HostDos dos(options.drives, systemCalls(), options.release);
    if (!dos.attachImages(error)) {
        std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
        return 2;
    }
    static InstallState state;
    initialiseState(state, dos);
    if (!options.application.empty()) state.customApplication = &custom.entry;
    int status = runInstallation(state, words);
    std::fflush(stdout);
    return status;
}
