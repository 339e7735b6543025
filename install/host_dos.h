// The DOS services on a modern host: drive letters map to directories given
// with --drive, the release disk (the DOS default drive) is the current
// directory, standard output is the console and standard input the keyboard.
#pragma once

#include "dos_services.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct HostOptions {
    std::map<char, std::string> drives;  // upper-case drive letter -> host directory
    std::vector<const char*> words;      // what the installer sees, in order
    bool help = false;                   // --help was given
};

// Reads the leading "--" options (--drive L=DIR, --help, "--" to end them);
// false with a one-line reason for a bad option.
bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);

// The short usage that --help prints.
extern const char* const hostUsage;

class HostDos : public DosServices {
public:
    explicit HostDos(std::map<char, std::string> drives);

    void consoleWrite(std::string_view text) override;
    void standardWrite(std::string_view text) override;
    bool readLine(char* buffer, std::size_t capacity) override;
    int waitKey() override;
    int parseName(const char* text, DosName& name) override;
    int64_t fileRecords(const DosName& name) override;
    int renameFile(const DosName& from, const DosName& to) override;
    int dosVersion() override;
    int32_t freeSpace(int drive) override;
    int currentDrive() override;
    int selectDrive(int drive) override;
    bool allocationInfo(AllocationInfo& info) override;
    uint32_t memoryAvailable() override;
    int openFile(const char* name) override;
    int createFile(const char* name) override;
    int64_t readFile(int handle, void* buffer, uint32_t count) override;
    int64_t writeFile(int handle, const void* buffer, uint32_t count) override;
    int closeFile(int handle) override;
    int deleteFile(const char* name) override;

private:
    // The host directory of a drive (0: the default drive), if it has one.
    std::optional<std::string> directoryOf(int drive) const;
    // The host path of an existing file of that DOS name, matched without
    // regard to case (an exact match first).
    std::optional<std::string> findFile(const DosName& name) const;
    // Parses a full name and checks its drive; false for anything else.
    bool parseFull(const char* text, DosName& name);

    std::map<char, std::string> drives_;
};
