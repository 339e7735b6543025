// The batch files: their contents, written through the destination module
// (which keeps an old file aside, flushes the new one, and rolls back).
#include "install/batch_files.h"

#include "install/destination.h"
#include "install/output.h"

#include <string>
#include <string_view>

namespace install {

namespace {

constexpr char endOfFile = 0x1A;  // ends every batch file

// The batch files are text files: each line feed is stored as CR LF.
std::string dosText(std::string_view text) {
    std::string stored;
    for (char c : text) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored;
}

// The buffered text stream writes its contents when it is closed, so a full
// disk shows as a failed close; the file reaches the disk before it is closed.
bool writeAndClose(InstallState& state, DestinationFile& file, const std::string& contents) {
    std::uint32_t count = static_cast<std::uint32_t>(contents.size());
    std::int64_t stored = state.dos->writeFile(file.handle, contents.data(), count);
    int finished = finishOnDestination(state, file);
    return stored == count && finished == 0;
}

// The first driver row's name up to its first period: "ALTDRIVE".
std::string driverCommand(const AppEntry& app) {
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        const FileEntry& row = app.fileList[i];
        if ((row.flags & FE_DRIVER) == 0) continue;
        std::string_view name = rowDestinationName(row);
        return std::string(name.substr(0, name.find('.')));
    }
    return {};
}

}  // namespace

// AUTOEXEC.BAT: DATE, TIME, then MOUSE and the batch name, or the driver
// with the port's option letter:
//   DATE<CR LF>TIME<CR LF>MOUSE LOTUS<1Ah>
ExitStatus writeAutoexec(InstallState& state) {
    const AppEntry& app = *state.application;
    printConsole(state, "Creating AUTOEXEC.BAT on drive %s ", state.destination);
    DestinationFile& file = autoexecFile(state);
    if (createOnDestination(state, file, "AUTOEXEC.BAT") < 0) return rollBack(state);
    printConsole(state, ". ");
    std::string contents = "DATE\nTIME\n";
    if (app.batchName != nullptr) {
        contents += "MOUSE ";
        contents += app.batchName;
    } else {
        contents += driverCommand(app) + " /" + portTable[state.port].optionLetter;
    }
    contents += endOfFile;
    printConsole(state, ". ");
    if (!writeAndClose(state, file, dosText(contents))) return rollBack(state);
    printOut(state, " Completed\n");
    return exitCompleted;
}

// MOUSE.BAT starts the driver on the port, the menu program P_%1, then the
// application with its parameter:
//   VARNEL /1<CR LF>P_%1<CR LF>%1 %2<1Ah>
// (VARNEL /1 /C:20000 for a menu program of the user's own whose menus need
// more than the driver's area without /C).
ExitStatus writeMouseBat(InstallState& state) {
    printConsole(state, "Creating MOUSE.BAT on drive %s ", state.destination);
    DestinationFile& file = mouseBatFile(state);
    if (createOnDestination(state, file, "MOUSE.BAT") < 0) return rollBack(state);
    printConsole(state, ". ");
    std::string contents = std::string("VARNEL /") + portTable[state.port].optionLetter;
    if (state.menuArea != 0) contents += " /C:" + std::to_string(state.menuArea);
    contents += "\n";
    contents += "P_%1\n";
    contents += "%1 %2";
    contents += endOfFile;
    printConsole(state, ". ");
    if (!writeAndClose(state, file, dosText(contents))) return rollBack(state);
    printOut(state, " Completed\n");
    return exitCompleted;
}

}  // namespace install
