// Helpers shared by the installer's tests.
#pragma once

#include "tests/install/fake_dos.h"
#include "install/installer.h"

#include <memory>
#include <string>
#include <vector>

struct RunResult {
    int status;
    std::string transcript;
};

// Runs one installation on the fake with the given command-line words.
inline RunResult runOnFake(FakeDos& dos, const std::vector<const char*>& words) {
    auto state = std::make_unique<InstallState>();
    initialiseState(*state, dos);
    int status = runInstallation(*state, words);
    return {status, dos.transcript};
}

// The contents of a release file in the tests: its name, so a wrong copy shows.
inline Bytes releaseContents(const std::string& name) { return bytesOf("release file " + name + "\n"); }

// Every file of every application on the release disk (drive 0).
inline void putRelease(FakeDos& dos) {
    for (const char* name : {"P_LOTUS.COM", "P_MP80.COM", "P_PE.COM", "P_VC80.COM", "P_SC3.COM", "P_WRITE.COM",
                             "P_VW.COM", "P_WS.COM", "P_WP.COM", "ALTDRIVE.COM", "P_FC.COM", "P_DBASE.COM",
                             "P_PLAIN.COM", "VARNEL.COM", "PLAIN.COM", "PE.PRO", "PE.HLP"}) {
        dos.disks[0][name] = releaseContents(name);
    }
}

// The 1-based position of the n-th call (1-based) whose log line starts with prefix; 0 if none.
inline int callIndex(const std::vector<std::string>& log, const std::string& prefix, int occurrence = 1) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind(prefix, 0) == 0 && --occurrence == 0) return static_cast<int>(i + 1);
    }
    return 0;
}

inline std::string summary(const std::string& keyword, const std::string& drive, const std::string& port) {
    return "\n\nInstalling " + keyword + "\n" + "Copy of Kestrix release disk must be on default drive\n" + keyword +
           " disk must be in drive " + drive + "\n" + "Kestrix is attached to " + port + "\n" +
           "\nType any key to continue.....or Control-Break to abort\n";
}

inline std::string copyLine(const std::string& name, const std::string& drive) {
    return "Copying " + name + " to drive " + drive + " . . . .  Completed\n";
}

inline const std::string bannerLine = "INSTALL V1.10  Copyright (C) 1985 Kestrix Corporation\n";
