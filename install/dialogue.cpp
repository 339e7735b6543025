// The installer's entry and dialogue: options, the questions, the summary,
// the space check and the order of the installation steps.
#include "install/installer.h"

#include "install/batch_files.h"
#include "install/copying.h"
#include "install/destination.h"
#include "install/output.h"

#include <cstring>

namespace install {

namespace {

constexpr const char* copyrightNotice = "Copyright (C) 1985 Kestrix Corporation";  // the banner after the title
constexpr const char* defaultDestination = "B:";
constexpr int controlC = 3;                     // the key code that ends the run at the key wait
constexpr std::int32_t baseBytesNeeded = 2048;  // room the estimate always asks for beyond the files
constexpr std::int32_t estimateUnit = 1024;     // each file counts at the next multiple above its size

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isOptionSign(char c) { return c == '/' || c == '-'; }

// The characters of the text that normalisation keeps (options removed).
std::size_t keptLength(const char* text) {
    std::size_t length = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (isOptionSign(*p)) {
            if (p[1] == 0) break;
            ++p;
        } else {
            ++length;
        }
    }
    return length;
}

void actOnOption(InstallState& state, char letter) {
    switch (letter) {
    case 'M':
        ++state.noAutoexec;
        break;
    case '1':
        state.port = portCom1;
        ++state.portSelections;
        break;
    case '2':
        state.port = portCom2;
        ++state.portSelections;
        break;
    case 'D':
        state.port = portComD;
        ++state.portSelections;
        break;
    default:
        // A sign at the very end has no letter: reported with none.
        if (letter == 0) {
            printOut(state, "Invalid option /\n");
        } else {
            printOut(state, "Invalid option /%c\n", letter);
        }
        break;
    }
}

// Forgets every text of the pool but the destination, which must outlive
// the others; it moves to the front (its text stays the same).
void compactPool(InstallState& state) {
    TextPool& pool = state.pool;
    const char* destination = state.destination;
    pool.fill = 0;
    if (destination >= pool.bytes && destination < pool.bytes + textPoolSize) {
        std::size_t length = std::strlen(destination) + 1;
        std::memmove(pool.bytes, destination, length);
        state.destination = pool.bytes;
        pool.fill = length;
    }
}

// Reads an answer into the answer buffer; false at the end of input.
bool readAnswer(InstallState& state) { return state.dos->readLine(state.answer, answerSize); }

// A break at an answer or at the key wait ends the run; the system has
// shown it already.
ExitStatus breakRun(InstallState&) { return exitFailed; }

const char* portName(const InstallState& state) {
    const char* name = portTable[state.port].name;
    return name != nullptr ? name : "";
}

ExitStatus askForMissingChoices(InstallState& state) {
    while (state.application == nullptr) {
        if (state.applicationPrompts++ == 0) {
            printOut(state, "Installable Applications are:\n");
            for (const ListedApplication& entry : listedApplications) {
                printOut(state, "%s\n", entry.line);
            }
        }
        printConsole(state, "Enter Application Name: ");
        if (!readAnswer(state)) return breakRun(state);
        selectApplication(state, state.answer);
    }
    while (state.destination == nullptr) {
        printConsole(state, "\nEnter Destination Device [default = B:]: ");
        if (!readAnswer(state)) return breakRun(state);
        selectDestination(state, state.answer);
    }
    if (state.noAutoexec == 0 && state.argumentsGiven == 0) {
        printConsole(state, "\nDo you want an AUTOEXEC.BAT file? (Y/N) [default = Y]: ");
        if (!readAnswer(state)) return breakRun(state);
        if (normaliseText(state, state.answer)[0] == 'N') ++state.noAutoexec;
    }
    if (state.portSelections > 1) {
        printOut(state, "\nMore than one Communication Port specified\n");
        state.portSelections = 0;
        state.port = portNone;
    }
    while (state.port == portNone) {
        if (state.portPrompts++ == 0) {
            printOut(state, "\nPossible Communication Ports are:\n");
            printOut(state, "    COM1, COM2, COMD (Davong COM2)\n");
        }
        printConsole(state, "Enter Communication Port [default = COM1]: ");
        if (!readAnswer(state)) return breakRun(state);
        selectPort(state, state.answer);
    }
    return exitCompleted;
}

// The summary and the key wait; exitFailed when the user aborts.
ExitStatus confirm(InstallState& state) {
    const char* keyword = state.application->keyword;
    printOut(state, "\n\nInstalling %s\n", keyword);
    printOut(state, "Copy of Kestrix release disk must be on default drive\n");
    printOut(state, "%s disk must be in drive %s\n", keyword, state.destination);
    printOut(state, "Kestrix is attached to %s\n", portName(state));
    printOut(state, "\nType any key to continue.....or Control-Break to abort\n");
    int key = state.dos->waitKey();
    if (key < 0) return breakRun(state);
    if ((key & 0x7F) == controlC) return exitFailed;
    printOut(state, "\n");
    return exitCompleted;
}

// Sizes every release file and checks the destination has room. Nothing has
// been changed on any disk when this fails.
ExitStatus checkSpace(InstallState& state) {
    const AppEntry& app = *state.application;
    std::int64_t needed = baseBytesNeeded;
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        std::int32_t size = queryFileSize(state, app.fileList[i].sourceName);
        state.rows[i].size = size;
        if (size < 0) {
            printOut(state, "PC Varnel disk not in default drive\n");
            return exitFailed;
        }
        needed += (size / estimateUnit + 1) * std::int64_t{estimateUnit};
    }
    // A total beyond 32 bits is more than any disk offers.
    state.bytesNeeded = needed > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(needed);

    int drive = state.destination[0] - 'A' + 1;
    state.freeBytes = queryFreeSpace(state, drive);
    if (state.freeBytes < 0) {
        printOut(state, "Invalid destination device name %s\n", state.destination);
        return exitFailed;
    }
    if (needed > state.freeBytes) {
        printOut(state, "Insufficient space on destination disk\n");
        printOut(state, "Need %d Bytes for installation\n", static_cast<int>(state.bytesNeeded));
        printOut(state, "Rerun installation when enough space is available\n");
        return exitFailed;
    }
    return exitCompleted;
}

// The renames before copying, the copies, the batch files, and the flush
// that comes before the files kept aside are deleted.
ExitStatus installFiles(InstallState& state) {
    const AppEntry& app = *state.application;
    if (state.noAutoexec == 0 && backUpOnDestination(state, autoexecFile(state), "AUTOEXEC.BAT", "AUTOEXEC.OLD") < 0) {
        return rollBack(state);
    }
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        const FileEntry& row = app.fileList[i];
        if ((row.flags & FE_BACKUP) == 0) continue;
        if (backUpOnDestination(state, rowFile(state, i), rowDestinationName(row), row.backupName) < 0) {
            return rollBack(state);
        }
    }
    for (std::size_t i = 0; i < app.fileCount; ++i) {
        const FileEntry& row = app.fileList[i];
        state.copyStatus |= static_cast<std::uint16_t>(
            copyFile(state, row.sourceName, rowDestinationName(row), state.rows[i].size, rowFile(state, i)));
        if (state.copyStatus != 0) return rollBack(state);
    }
    if (state.noAutoexec == 0 && writeAutoexec(state) != exitCompleted) return exitFailed;
    if (app.batchName != nullptr && writeMouseBat(state) != exitCompleted) return exitFailed;
    if (!completeOnDestination(state)) return rollBack(state);
    printOut(state, "Installation of %s complete\n", app.keyword);
    return exitCompleted;
}

//   "lotus /2"  ->  "LOTUS "   with port 2 chosen
// Options act at once, wherever they stand; every other character is kept.
char* normaliseInPool(InstallState& state, const char* text) {
    TextPool& pool = state.pool;
    // Room for the text, its zero, and one spare byte for the colon that
    // selectDestination may add after a lone drive letter.
    std::size_t needed = keptLength(text) + 2;
    if (pool.fill + needed > textPoolSize) compactPool(state);
    std::size_t start = pool.fill;
    std::size_t limit = textPoolSize - 2;  // last position a kept character may take
    std::size_t at = start;
    for (const char* p = text; *p != 0; ++p) {
        char c = upperCase(*p);
        if (isOptionSign(c)) {
            ++state.argumentsGiven;
            char letter = upperCase(p[1]);
            if (letter != 0) ++p;
            actOnOption(state, letter);
        } else if (at < limit) {
            pool.bytes[at++] = c;
        }
    }
    pool.bytes[at++] = 0;
    pool.fill = at;
    return pool.bytes + start;
}

}  // namespace

const char* const installTitle = "INSTALL V1.10";

const char* normaliseText(InstallState& state, const char* text) { return normaliseInPool(state, text); }

void initialiseState(InstallState& state, DosServices& dos) {
    state = InstallState{};
    state.dos = &dos;
}

void selectApplication(InstallState& state, const char* text) {
    const char* name = normaliseText(state, text);
    for (const AppEntry& entry : applicationTable) {
        if (std::strcmp(name, entry.keyword) == 0) {
            state.application = &entry;
            return;
        }
    }
    if (state.customApplication != nullptr && std::strcmp(name, state.customApplication->keyword) == 0) {
        state.application = state.customApplication;
        return;
    }
    printOut(state, "Undefined Application Name: %s\n", name);
}

void selectDestination(InstallState& state, const char* text) {
    char* name = normaliseInPool(state, text);
    if (name[0] >= 'A' && name[0] <= 'Z') {
        if (name[1] == 0) {
            // normaliseText left a spare byte after the zero for this colon.
            name[1] = ':';
            name[2] = 0;
            ++state.pool.fill;
        }
        if (name[1] == ':') {
            if (std::strlen(name) <= maxDestinationLength) {
                state.destination = name;
                return;
            }
            printOut(state, "Invalid Destination Device Name %s\n", name);
            return;
        }
    }
    if (name[0] == 0) {
        state.destination = defaultDestination;
        return;
    }
    printOut(state, "Invalid Destination Device Name %s\n", name);
}

void selectPort(InstallState& state, const char* text) {
    const char* name = normaliseText(state, text);
    if (state.port != portNone) return;  // an option in the text chose it
    struct PortWord {
        const char* word;
        PortIndex port;
    };
    static constexpr PortWord words[] = {
        {"COM1", portCom1}, {"", portCom1}, {"COM2", portCom2}, {"COMD", portComD}, {"DAVONG", portComD},
    };
    for (const PortWord& entry : words) {
        if (std::strcmp(name, entry.word) == 0) {
            state.port = entry.port;
            ++state.portSelections;
            return;
        }
    }
    printOut(state, "Invalid Communications Device %s\n", name);
}

ExitStatus runInstallation(InstallState& state, std::span<const char* const> words) {
    printOut(state, "%s  %s\n", installTitle, copyrightNotice);
    for (const char* word : words) {
        if (state.application == nullptr) {
            selectApplication(state, word);
        } else if (state.destination == nullptr) {
            selectDestination(state, word);
        } else {
            normaliseText(state, word);
        }
        state.argumentsGiven = 1;
    }
    if (state.application != nullptr) {
        if (state.destination == nullptr) state.destination = defaultDestination;
        if (state.port == portNone) state.port = portCom1;
    } else {
        printOut(state, "Type Control-Break to abort installation\n\n");
    }
    if (askForMissingChoices(state) != exitCompleted) return exitFailed;
    if (confirm(state) != exitCompleted) return exitFailed;
    if (checkSpace(state) != exitCompleted) return exitFailed;
    return installFiles(state);
}

}  // namespace install
