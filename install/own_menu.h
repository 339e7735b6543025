// A menu program of the user's own, named on the host's command line with
// --menus NAME=FILE: it is read whole before the run and stands in for the
// application's menu program on the release disk (P_NAME.COM), so that the
// dialogue, the table's checks, the copies, the batch files and the rollback
// are exactly those of a menu program the release holds. Everything else
// (the driver, the other rows of the list) still comes from the release.
#pragma once

#include "install/dos_services.h"
#include "install/tables.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace install {

// A .COM program is loaded at offset 100h of one 64 KB segment.
constexpr std::size_t maxComProgramSize = 0x10000 - 0x100;

struct OwnMenuProgram {
    std::string path;                 // the host file, as the user gave it
    std::vector<std::uint8_t> bytes;  // its contents, read once before the run
    DosName releaseName;              // the release file it stands in for (P_WP.COM)
};

// The /C: that VARNEL needs for the program's menus (the memory requirement
// its image states), or 0 when the area without /C holds them.
std::uint16_t ownMenuArea(const OwnMenuProgram& program);

// Reads the host file `path` as a menu program that menucomp wrote (the
// loader, then an image whose signature and length agree with the file);
// false with a one-line reason for anything else.
bool readOwnMenuProgram(const std::string& path, OwnMenuProgram& program, std::string& reason);

// The row an own menu program is installed with: the built-in row of a
// keyword (its menu program replaced; a row without menus is refused), else
// the row of an application the table does not know, filled into `custom`
// (makeCustomApplication). Sets program.releaseName to the row's menu
// program; false with a one-line reason.
bool chooseOwnMenuRow(const char* name, OwnMenuProgram& program, CustomApplication& custom, const AppEntry*& row,
                      std::string& reason);

// The DOS services with the own menu program on the release disk: its name
// on the default drive is sized, opened and read from the program's bytes;
// every other call, each service with a default included, goes to the
// services underneath.
class OwnMenuDos : public DosServices {
public:
    OwnMenuDos(DosServices& under, const OwnMenuProgram& program);

    void consoleWrite(std::string_view text) override;
    void standardWrite(std::string_view text) override;
    bool readLine(char* buffer, std::size_t capacity) override;
    int waitKey() override;
    int parseName(const char* text, DosName& name) override;
    std::int64_t fileRecords(const DosName& name) override;
    int renameFile(const DosName& from, const DosName& to, const NameSpelling* spelling, NameSpelling* was) override;
    int dosVersion() override;
    std::int32_t freeSpace(int drive) override;
    int currentDrive() override;
    int selectDrive(int drive) override;
    bool allocationInfo(AllocationInfo& info) override;
    std::uint32_t memoryAvailable() override;
    int openFile(const char* name) override;
    int createFile(const char* name) override;
    int createNewFile(const char* name) override;
    std::int64_t readFile(int handle, void* buffer, std::uint32_t count) override;
    std::int64_t writeFile(int handle, const void* buffer, std::uint32_t count) override;
    int closeFile(int handle) override;
    int commitFile(int handle) override;
    int flushDirectory(int drive) override;
    int deleteFile(const char* name) override;
    bool writesWhole(int drive) override;
    void holdDrive(int drive) override;
    void giveBackDrive(int drive) override;

private:
    // Whether a name is the own program's on the release disk.
    bool isOwnProgram(const DosName& name) const;

    DosServices& under_;
    const OwnMenuProgram& program_;
    std::map<int, std::size_t> readPositions_;  // open handles of the own program -> next byte to read
    int nextHandle_ = ownHandleBase;

    // Far above the host's descriptors and the handles of image files.
    static constexpr int ownHandleBase = 1 << 30;
};

}  // namespace install
