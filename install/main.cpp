// mouse-install: copies the mouse driver and an application's menu program
// to a boot disk and writes its start-up batch files. (On DOS it was
// INSTALL.COM; the host name keeps clear of the system's install.)
#include "install/host_dos.h"
#include "install/installer.h"
#include "install/own_menu.h"
#include "install/release_location.h"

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
    if (!options.application.empty() && !options.ownMenuName.empty()) {
        std::fputs("mouse-install: give --menus NAME=FILE or --application NAME, not both\n", stderr);
        return 2;
    }
    static CustomApplication custom;
    static OwnMenuProgram ownProgram;
    const AppEntry* row = nullptr;  // the row chosen on the host's command line; nullptr: the words choose
    if (!options.application.empty()) {
        if (!makeCustomApplication(options.application.c_str(), custom, error)) {
            std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
            return 2;
        }
        row = &custom.entry;
    }
    if (!options.ownMenuName.empty()) {
        std::string label = "--menus " + options.ownMenuName + "=" + options.ownMenuPath + ": ";
        if (!chooseOwnMenuRow(options.ownMenuName.c_str(), ownProgram, custom, row, error) ||
            !readOwnMenuProgram(options.ownMenuPath, ownProgram, error)) {
            std::fprintf(stderr, "mouse-install: %s%s\n", label.c_str(), error.c_str());
            return 2;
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
    HostDos dos(options.drives, systemCalls(), release);
    if (!dos.attachImages(error)) {
        std::fprintf(stderr, "mouse-install: %s\n", error.c_str());
        return 2;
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
    int status = runInstallation(state, words);
    std::fflush(stdout);
    return status;
}
