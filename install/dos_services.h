// The one seam between the installer and the system under it: every DOS
// service the installer uses. The host implementation (host_dos.h) maps the
// services onto the host; tests use a fake that can make any call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace install {

// A file name as the DOS file-name parser leaves it in a file control block.
struct DosName {
    std::uint8_t drive;  // 0 the default drive, 1 A:, 2 B:, ...
    char name[9];        // upper case, at most 8 characters, zero-terminated
    char extension[4];   // upper case, at most 3 characters, zero-terminated
};

// Results of the file-name parser (DOS function 29h).
constexpr int NAME_VALID = 0;     // a name without wildcards
constexpr int NAME_WILDCARD = 1;  // "?" or "*" in the name
constexpr int NAME_INVALID = -1;  // a bad drive, no name, or a character DOS refuses

// How a host spells a file's name in its directory: the DOS name in the
// host's own case ("autoexec.bat" for AUTOEXEC.BAT). DOS itself spells every
// name as its DOS name.
constexpr std::size_t maxSpellingLength = 12;  // a host name that matches an 8.3 DOS name: 8 + "." + 3
struct NameSpelling {
    char text[maxSpellingLength + 1];  // zero-terminated; empty when not known
};

// The drive part of the allocation information of DOS 1 (function 1Bh).
struct AllocationInfo {
    std::uint8_t sectorsPerCluster;
    std::uint16_t bytesPerSector;
    std::uint16_t clusterCount;  // N: clusters 2 to N + 1 hold data
    const std::uint8_t* table;   // the allocation table (12-bit entries)
    std::size_t tableSize;       // bytes of the table that may be read
};

// Every service reports failure the way DOS does, through its result.
class DosServices {
public:
    virtual ~DosServices() = default;

    // Console output straight to the screen (prompts, progress marks).
    virtual void consoleWrite(std::string_view text) = 0;
    // Standard output (every other message).
    virtual void standardWrite(std::string_view text) = 0;
    // Buffered line input (function 0Ah): at most capacity - 1 characters,
    // zero-terminated, without the carriage return; the line is ended on the
    // screen. False after a break (Control-C, or the end of input), which
    // the system has shown as "^C" and a line end; the run then ends.
    virtual bool readLine(char* buffer, std::size_t capacity) = 0;
    // One key without echo (function 08h): its code, or -1 after a break
    // shown as for readLine.
    virtual int waitKey() = 0;

    // The file-name parser (function 29h, leading separators skipped).
    virtual int parseName(const char* text, DosName& name) = 0;
    // File size in 512-byte records, rounded up (function 23h); -1 when not
    // found, -2 when the disk failed to say (the file may well be there).
    virtual std::int64_t fileRecords(const DosName& name) = 0;
    // Rename (function 17h) on the drive of the first name; 0, or -1 when
    // refused (no such file, a file of the new name exists, or the disk
    // failed). The new name is spelled `spelling` when one is given (the new
    // name in the case a host kept it: a rollback gives a file back the very
    // name it had), else as its DOS name. On success `was`, when given, holds
    // how the first name was spelled.
    virtual int renameFile(const DosName& from, const DosName& to, const NameSpelling* spelling, NameSpelling* was) = 0;
    // Major DOS version (function 30h); 0 means DOS 1.
    virtual int dosVersion() = 0;
    // Free bytes of a drive (function 36h, cluster arithmetic done); negative
    // for a drive that cannot be queried.
    virtual std::int32_t freeSpace(int drive) = 0;
    // DOS 1 only: the default drive (function 19h, 0 is A:), drive selection
    // (function 0Eh, 0xFF when refused), allocation information (function 1Bh).
    virtual int currentDrive() = 0;
    virtual int selectDrive(int drive) = 0;
    virtual bool allocationInfo(AllocationInfo& info) = 0;

    // Largest copy buffer that memory allows, in bytes.
    virtual std::uint32_t memoryAvailable() = 0;
    // Files, named by full text ("B:VARNEL.COM"; no drive: the default drive),
    // binary and unbuffered. open and create give a handle, or -1.
    virtual int openFile(const char* name) = 0;
    // Creates a new empty file, replacing one of the same name.
    virtual int createFile(const char* name) = 0;
    // Create new file (function 5Bh): as createFile, but refused (-1) when
    // anything of that name is there already.
    virtual int createNewFile(const char* name) = 0;
    // read gives the count read (short only at the end of the file) or -1.
    virtual std::int64_t readFile(int handle, void* buffer, std::uint32_t count) = 0;
    // write gives the count stored (short when the disk is full) or -1.
    virtual std::int64_t writeFile(int handle, const void* buffer, std::uint32_t count) = 0;
    virtual int closeFile(int handle) = 0;
    // Commit (function 68h): what was written to a handle reaches the disk; 0, or -1.
    virtual int commitFile(int handle) = 0;
    // The directory of a drive reaches the disk, with every name created,
    // renamed or deleted on it (a disk reset, function 0Dh); 0, or -1.
    virtual int flushDirectory(int drive) = 0;
    // Delete (function 13h); 0, or -1 when there is no such file.
    virtual int deleteFile(const char* name) = 0;

    // Whether a drive reaches its disk all at once, and only when its
    // directory is flushed (a floppy image on the host): nothing done on it is
    // on the disk before, and one flush puts everything there or nothing. A
    // completed installation deletes the files it kept aside before that one
    // flush, holding the drive first; should the flush fail, giving back
    // what was held brings those files back for the rollback. A drive of
    // real DOS writes as it goes: false, and holding does nothing.
    virtual bool writesWhole(int /*drive*/) { return false; }
    virtual void holdDrive(int /*drive*/) {}
    virtual void giveBackDrive(int /*drive*/) {}
};

// The DOS file-name parser itself, shared by every implementation: skips
// leading blanks and separators, takes an optional "L:" drive (any letter;
// whether the drive exists is the caller's question), and cuts the name to 8
// characters and the extension to 3, upper case, the way DOS does. A text
// with anything after the name that DOS would stop at ("\", "/", blanks,
// other separators) or with no name is invalid. Gives NAME_VALID,
// NAME_WILDCARD or NAME_INVALID.
int parseDosName(const char* text, DosName& name);

// "NAME.EXT", or "NAME" without an extension, into a buffer of at least 13 bytes.
void dosNameText(const DosName& name, char* text);

}  // namespace install
