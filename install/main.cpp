// mouse-install: copies the mouse driver and an application's menu program
// to a boot disk and writes its start-up batch files. (On DOS it was
// INSTALL.COM; the host name keeps clear of the system's install.)
#include "install/host_dos.h"
#include "install/host_options.h"
#include "install/host_terminal.h"
#include "install/installer.h"
#include "install/own_menu.h"
#include "install/release_location.h"
#include "version/project_version.h"

#include <cstdio>
#include <strings.h>
#include <vector>

using namespace install;

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
        return exitBadHostOption;
    }
    if (options.version) {
        std::printf("mouse-install %s (%s)\nRuns as the MS-DOS %s did, on host folders and floppy images.\n",
                    version::projectVersion, version::projectName, installTitle);
        return exitCompleted;
    }
    if (options.help) {
        std::fputs(hostUsage, stdout);
        return exitCompleted;
    }
    if (!options.application.empty() && !options.ownMenuName.empty()) {
        std::fputs("mouse-install: give --menus NAME=FILE or --application NAME, not both\n", stderr);
        return exitBadHostOption;
    }
    static CustomApplication custom;
    static OwnMenuProgram ownProgram;
    const AppEntry* row = nullptr;  // the row chosen on the host's command line; nullptr: the words choose
    if (!options.application.empty()) {
        if (!makeCustomApplication(options.application.c_str(), custom, error)) {
            std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
            return exitBadHostOption;
        }
        row = &custom.entry;
    }
    if (!options.ownMenuName.empty()) {
        std::string label = "--menus " + options.ownMenuName + "=" + options.ownMenuPath + ": ";
        if (!chooseOwnMenuRow(options.ownMenuName.c_str(), ownProgram, custom, row, error) ||
            !readOwnMenuProgram(options.ownMenuPath, ownProgram, error)) {
            std::fprintf(stderr, "mouse-install: %s%s\n", label.c_str(), error.c_str());
            return exitBadHostOption;
        }
    }
    std::vector<const char*> words = options.words;
    // The application is chosen as if its name were the first word, so the
    // run takes the road of a keyword given on the command line. The name
    // may be given again as that word.
    if (row != nullptr && (words.empty() || strcasecmp(words.front(), row->keyword) != 0)) {
        words.insert(words.begin(), row->keyword);
    }
    // The release beside the program unless --release names one, as
    // INSTALL on DOS ran from the release disk.
    std::string release = options.release.empty() ? defaultReleaseDirectory() : options.release;
    // Control-C from here on ends the run at its next answer, as
    // Control-Break; a signal that ends the program while the key wait has
    // the terminal in raw mode gives the terminal back first.
    installTerminalHandlers();
    HostDos dos(options.drives, systemCalls(), release);
    if (!dos.attachImages(error)) {
        std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
        return exitBadHostOption;
    }
    OwnMenuDos ownDos(dos, ownProgram);
    bool own = !options.ownMenuName.empty();
    if (own) {
        // On standard error: standard output stays the DOS transcript of the row.
        char releaseName[16];
        dosNameText(ownProgram.releaseName, releaseName);
        std::string replaced =
            row == &custom.entry ? "" : std::string(", in place of the release's ") + row->keyword + " menus";
        std::fprintf(stderr, "mouse-install: %s comes from your own menu program %s%s (MOUSE %s starts it)\n",
                     releaseName, options.ownMenuPath.c_str(), replaced.c_str(), row->batchName);
    }
    static InstallState state;
    initialiseState(state, own ? static_cast<DosServices&>(ownDos) : dos);
    if (own && (state.menuArea = ownMenuArea(ownProgram)) != 0) {
        char releaseName[16];
        dosNameText(ownProgram.releaseName, releaseName);
        std::fprintf(stderr,
                     "mouse-install: %s needs %u bytes for its menus, more than VARNEL holds without /C: "
                     "MOUSE.BAT starts VARNEL with /C:%u\n",
                     releaseName, unsigned{state.menuArea}, unsigned{state.menuArea});
    }
    if (row == &custom.entry) state.customApplication = &custom.entry;
    ExitStatus status = runInstallation(state, words);
    std::fflush(stdout);
    return status;
}
