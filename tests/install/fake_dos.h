// A DOS for tests: drives are in-memory directories, answers and keys come
// from queues, everything written to the screen goes to one transcript, and
// any call can be made to fail (a write also to store fewer bytes than asked).
#pragma once

#include "install/dos_services.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

using namespace install;  // the tests name the installer's records and services as it does

using Bytes = std::vector<std::uint8_t>;
using Disk = std::map<std::string, Bytes>;  // DOS name ("P_PE.COM") -> contents

enum class FaultKind {
    fail,          // the call gives its failure result
    storeHalf,     // a write stores half of what it was given
    storeNothing,  // a write stores nothing
};

class FakeDos : public DosServices {
public:
    // Drive 0 is the release disk; 2 is B:. Other drives can be added.
    std::map<int, Disk> disks{{0, {}}, {2, {}}};
    std::map<int, std::int32_t> freeBytes;  // per drive; a drive without entry has plenty
    std::map<int, std::uint64_t> diskRoom;  // per drive: bytes writes may still store
    std::deque<std::string> lines;          // answers, in order
    std::deque<int> keys{'x'};              // keys for the key wait
    std::string transcript;                 // console and standard output together
    std::vector<std::string> log;           // one line per call that can fail
    std::vector<std::string> spellings;     // every spelling a rename was asked to give
    int version = 3;
    std::uint32_t memory = 1u << 20;

    // DOS 1: the allocation table of each drive (0 is A:).
    struct Dos1Drive {
        std::uint8_t sectorsPerCluster;
        std::uint16_t bytesPerSector;
        std::uint16_t clusterCount;
        Bytes table;
    };
    std::map<int, Dos1Drive> dos1Drives;
    int defaultDrive = 0;

    // Fault injection: the failAt-th call that can fail (counting from 1) fails.
    int failAt = 0;
    FaultKind faultKind = FaultKind::fail;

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

    // How many calls that can fail have been made.
    int callCount() const { return calls_; }
    // Whether the failed call was a write (the one kind that can store short).
    bool lastCallWasWrite() const { return lastWasWrite_; }

private:
    struct OpenFile {
        int drive;
        std::string name;
        std::size_t position;
        bool writing;
    };
    bool fault(const std::string& what);
    bool resolve(const char* text, int& drive, std::string& name);
    std::string key(const DosName& name) const;

    int calls_ = 0;
    bool lastWasWrite_ = false;
    std::map<int, OpenFile> open_;
    int nextHandle_ = 5;
};

// Builds contents from text.
Bytes bytesOf(std::string_view text);
// A file of n bytes of a pattern that differs from file to file.
Bytes patternBytes(std::size_t n, std::uint8_t seed);
