// The application table, its file lists and the port table.
//
// These tables must stay in step: every application with a batch name starts
// its list with its menu program P_<batch name>.COM followed by VARNEL.COM;
// every keyword of the shown list is a keyword of the application table; no
// list is longer than maxFileRows; every name fits a DOS 8.3 name. The
// static_asserts at the end check all of it at compile time.
#include "install/tables.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace install {

namespace {

// Synonyms (MULTIPLAN and MP80, and so on) share one list: the same rows.
constexpr FileEntry listLotus[] = {
    {"P_LOTUS.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listMultiplan[] = {
    {"P_MP80.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
// The Personal Editor also gets its profile and help file; the user's own
// are kept under OLDPE.PRO and OLDPE.HLP.
constexpr FileEntry listPersonalEditor[] = {
    {"P_PE.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
    {"PE.PRO", nullptr, "OLDPE.PRO", FE_BACKUP},
    {"PE.HLP", nullptr, "OLDPE.HLP", FE_BACKUP},
};
constexpr FileEntry listVisicalc[] = {
    {"P_VC80.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listSupercalc[] = {
    {"P_SC3.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listWrite[] = {
    {"P_WRITE.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listVolkswriter[] = {
    {"P_VW.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listWordstar[] = {
    {"P_WS.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listMultimate[] = {
    {"P_WP.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
// The alternative driver for Microsoft Word, installed on its own.
constexpr FileEntry listAlternativeDriver[] = {
    {"ALTDRIVE.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listFlashcalc[] = {
    {"P_FC.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
constexpr FileEntry listDbase[] = {
    {"P_DBASE.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
};
// Generic pop-up menus: PLAIN.COM is the application that MOUSE.BAT starts.
constexpr FileEntry listPlain[] = {
    {"P_PLAIN.COM", nullptr, nullptr, FE_MENU},
    {"VARNEL.COM", nullptr, nullptr, FE_DRIVER},
    {"PLAIN.COM", nullptr, nullptr, FE_MENU},
};

template <std::size_t N>
constexpr AppEntry app(const char* keyword, const char* batchName, const FileEntry (&list)[N]) {
    return AppEntry{keyword, batchName, list, static_cast<std::uint16_t>(N)};
}

}  // namespace

// Declared extern in the header, so these keep external linkage. The
// release's build reads the batch names from these rows (release/
// CMakeLists.txt), so each row stays one line of this form.
constexpr AppEntry applicationTable[applicationCount] = {
    app("LOTUS", "LOTUS", listLotus),
    app("MULTIPLAN", "MP80", listMultiplan),
    app("MP80", "MP80", listMultiplan),
    app("PE", "PE", listPersonalEditor),
    app("VISICALC", "VC80", listVisicalc),
    app("VC80", "VC80", listVisicalc),
    app("SUPERCALC", "SC3", listSupercalc),
    app("SC3", "SC3", listSupercalc),
    app("WRITE", "WRITE", listWrite),
    app("VW", "VW", listVolkswriter),
    app("WORDSTAR", "WS", listWordstar),
    app("WS", "WS", listWordstar),
    app("WP", "WP", listMultimate),
    app("MICROSOFT", nullptr, listAlternativeDriver),
    app("ALTDRIVE", nullptr, listAlternativeDriver),
    app("FC", "FC", listFlashcalc),
    app("FLASHCALC", "FC", listFlashcalc),
    app("DBASE", "DBASE", listDbase),
    app("PLAIN", "PLAIN", listPlain),
};

// MULTIPLAN, VISICALC, SUPERCALC, WORDSTAR, MICROSOFT and FLASHCALC are
// accepted but not shown.
constexpr ListedApplication listedApplications[listedApplicationCount] = {
    {"LOTUS", "   LOTUS    (Lotus 1-2-3)"},
    {"MP80", "   MP80     (Multiplan)"},
    {"VC80", "   VC80     (VisiCalc)"},
    {"FC", "   FC       (FlashCalc)"},
    {"SC3", "   SC3      (SuperCalc 3)"},
    {"WP", "   WP       (Multimate)"},
    {"WS", "   WS       (WordStar)"},
    {"VW", "   VW       (Volkswriter)"},
    {"PE", "   PE       (IBM Personal Editor)"},
    {"WRITE", "   WRITE    (PFS:WRITE)"},
    {"DBASE", "   DBASE    (dBase II)"},
    {"ALTDRIVE", "   ALTDRIVE  (Microsoft Word...)"},
    {"PLAIN", "   PLAIN    (Generic pop-up menus)"},
};

constexpr PortEntry portTable[portCount] = {
    {nullptr, 0}, {"COM1", '1'}, {"COM2", '2'}, {"COMD", 'D'},  // the second port of a Davong add-on board
};

namespace {

constexpr bool isKeyword(std::string_view keyword) {
    for (const AppEntry& entry : applicationTable) {
        if (keyword == entry.keyword) return true;
    }
    return false;
}

constexpr bool listedKeywordsAreKnown() {
    for (const ListedApplication& entry : listedApplications) {
        if (!isKeyword(entry.keyword)) return false;
    }
    return true;
}

// A menu program first, named for the batch name, then the driver.
constexpr bool listsMatchBatchNames() {
    for (const AppEntry& entry : applicationTable) {
        if (entry.batchName == nullptr) continue;
        if (entry.fileCount < 2) return false;
        std::string_view menu = entry.fileList[0].sourceName;
        std::string_view batch = entry.batchName;
        if (menu.size() != batch.size() + 6) return false;
        if (menu.substr(0, 2) != "P_" || menu.substr(2, batch.size()) != batch) return false;
        if (menu.substr(2 + batch.size()) != ".COM") return false;
        if (std::string_view(entry.fileList[1].sourceName) != "VARNEL.COM") return false;
    }
    return true;
}

constexpr bool fitsDosName(const char* name) {
    if (name == nullptr) return true;
    std::string_view text = name;
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return text.size() >= 1 && text.size() <= 8;
    return dot >= 1 && dot <= 8 && text.size() - dot - 1 <= 3;
}

constexpr bool rowsAreSound() {
    for (const AppEntry& entry : applicationTable) {
        if (entry.keyword == nullptr || entry.fileList == nullptr) return false;
        if (entry.fileCount < 1 || entry.fileCount > maxFileRows) return false;
        bool hasDriver = false;
        for (std::size_t i = 0; i < entry.fileCount; ++i) {
            const FileEntry& row = entry.fileList[i];
            if (!fitsDosName(row.sourceName) || !fitsDosName(row.destinationName) || !fitsDosName(row.backupName)) {
                return false;
            }
            if ((row.flags & FE_BACKUP) != 0 && row.backupName == nullptr) return false;
            if ((row.flags & FE_RENAMED) != 0) return false;
            if ((row.flags & FE_DRIVER) != 0) hasDriver = true;
        }
        // AUTOEXEC.BAT starts the driver of a list without batch name.
        if (entry.batchName == nullptr && !hasDriver) return false;
    }
    return true;
}

static_assert(listedKeywordsAreKnown());
static_assert(listsMatchBatchNames());
static_assert(rowsAreSound());

}  // namespace

const char* rowDestinationName(const FileEntry& row) {
    return row.destinationName != nullptr ? row.destinationName : row.sourceName;
}

namespace {

// Characters DOS takes in a file name besides letters and digits, less "-"
// (the installer reads it as an option sign, like "/") and "%" (a batch
// file reads it as the start of a parameter).
constexpr const char* batchNameSpecials = "$#&@!'(){}~^_`";

// Names DOS gives to devices: as a program name they would open the device.
constexpr const char* dosDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                      "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

}  // namespace

bool makeCustomApplication(const char* name, CustomApplication& custom, std::string& reason) {
    std::size_t length = std::strlen(name);
    std::string quoted = std::string("'") + name + "'";
    if (length == 0 || length > maxBatchNameLength) {
        reason = "application name " + quoted + ": a DOS name of 1 to 8 characters is needed";
        return false;
    }
    custom = CustomApplication{};
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (c != 0 && std::strchr(batchNameSpecials, c) != nullptr);
        if (!allowed) {
            reason = "application name " + quoted + ": '" + std::string(1, name[i]) +
                     "' cannot stand in it (letters, digits and " + batchNameSpecials + " can)";
            return false;
        }
        custom.keyword[i] = c;
    }
    for (const char* device : dosDevices) {
        if (std::strcmp(custom.keyword, device) == 0) {
            reason = "application name " + quoted + ": " + device + " is a DOS device, not a program";
            return false;
        }
    }
    if (std::strcmp(custom.keyword, "MOUSE") == 0) {
        reason = "application name " + quoted + ": MOUSE.BAT would start itself as the application";
        return false;
    }
    for (const AppEntry& entry : applicationTable) {
        if (std::strcmp(custom.keyword, entry.keyword) == 0) {
            reason = "application name " + quoted + ": " + entry.keyword +
                     " is a built-in application; give it as the first word, without --application";
            return false;
        }
    }
    // "P_" and the name, cut to the 8 characters of a DOS name: the file
    // that MOUSE.BAT's "P_%1" starts on DOS, which cuts the command the same way.
    std::snprintf(custom.menuName, sizeof custom.menuName, "P_%.6s.COM", custom.keyword);
    custom.files[0] = FileEntry{custom.menuName, nullptr, nullptr, FE_MENU};
    custom.files[1] = FileEntry{"VARNEL.COM", nullptr, nullptr, FE_DRIVER};
    custom.entry = AppEntry{custom.keyword, custom.keyword, custom.files, 2};
    return true;
}

}  // namespace install
