// The installer's built-in tables: the applications it knows, the files each
// one needs from the release disk, and the serial ports the driver can use.
// All of it is constant data; what changes during a run lives in InstallState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace install {

// Flags of a FileEntry row.
constexpr std::uint16_t FE_MENU = 1;  // a menu program of the application; informative only
constexpr std::uint16_t FE_DRIVER =
    2;  // the driver; the first one names the AUTOEXEC.BAT command when there is no batch name
constexpr std::uint16_t FE_BACKUP = 4;  // an existing destination file is renamed to the backup name before copying
constexpr std::uint16_t FE_RENAMED =
    8;  // set during a run (in the record of the destination) when that backup rename succeeded

// Longest DOS name that can stand in any file row: 8 + "." + 3.
constexpr std::size_t maxDosNameLength = 12;

struct FileEntry {
    const char* sourceName;       // name on the release disk (default drive, no drive in it)
    const char* destinationName;  // name on the destination; nullptr means the same as sourceName
    const char* backupName;       // where FE_BACKUP moves an existing destination file; nullptr if none
    std::uint16_t flags;          // FE_MENU, FE_DRIVER, FE_BACKUP
};

struct AppEntry {
    const char* keyword;        // what the user types, upper case
    const char* batchName;      // word after "MOUSE" in AUTOEXEC.BAT; nullptr: the row installs a driver alone
    const FileEntry* fileList;  // first row of the application's file list
    std::uint16_t fileCount;    // rows in that list
};

struct PortEntry {
    const char* name;   // shown in messages; nullptr for "none yet"
    char optionLetter;  // given to the driver in the batch files
};

struct ListedApplication {
    const char* keyword;  // the keyword this line offers
    const char* line;     // exactly as shown before the first application prompt
};

// Number of rows of the application table; keywords are compared in this order.
constexpr std::size_t applicationCount = 19;
// The longest file list (list C, the Personal Editor); InstallState keeps one
// progress record per row of the chosen list.
constexpr std::size_t maxFileRows = 4;
// Rows of the application list shown to the user (not every keyword is shown).
constexpr std::size_t listedApplicationCount = 13;
// The rows of the port table; index 0 is "no port chosen yet".
enum PortIndex : std::uint16_t {
    portNone = 0,  // no port chosen yet
    portCom1 = 1,  // COM1, option /1
    portCom2 = 2,  // COM2, option /2
    portComD = 3,  // COMD, the second port of a Davong board, option /D
};
constexpr std::size_t portCount = 4;
static_assert(portComD + 1 == portCount, "a port index for every row of the port table");

extern const AppEntry applicationTable[applicationCount];
extern const ListedApplication listedApplications[listedApplicationCount];
extern const PortEntry portTable[portCount];

// The name a row is written under on the destination.
const char* rowDestinationName(const FileEntry& row);

// An application the built-in table does not know, named on the host's
// command line: a menu program the user made, P_<name>.COM, with VARNEL.COM,
// installed exactly as a built-in row with that batch name would be.
constexpr std::size_t maxBatchNameLength = 8;  // a DOS file name
struct CustomApplication {
    char keyword[maxBatchNameLength + 1];  // the name, upper case: keyword and batch name
    char menuName[maxDosNameLength + 1];   // P_<name>.COM, cut to 8.3 as DOS cuts it
    FileEntry files[2];                    // the menu program, then the driver
    AppEntry entry;                        // the row, pointing at files
};

// Fills `custom` for the name; false, with a one-line reason, when the name
// cannot be the batch name of an application (not a DOS name of at most 8
// characters, a character the batch files or the option parser would take
// for something else, a DOS device, MOUSE, or a keyword of the built-in table).
bool makeCustomApplication(const char* name, CustomApplication& custom, std::string& reason);

}  // namespace install
