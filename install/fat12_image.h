// A FAT12 floppy image as a DOS drive: the root directory and the file
// allocation table of a 160 KB to 1.44 MB diskette, held in memory.
//
// Nothing is lost on the host: the volume works on its in-memory copy of the
// image, and the image file is replaced only by flush(), and only when what
// DOS sees on the volume (the root entries with their names, attributes,
// times, dates, sizes and contents) differs from what the file last held.
// The new image is written to a file created beside it (exclusively, never
// through a symbolic link), flushed, renamed over the image, and the
// directory flushed; a run killed at any moment leaves the old image whole or
// the new one. An installation that rolls back returns the logical state, so
// the file is not written at all and keeps every byte; should it already
// have been replaced (a failed directory flush after the rename), the very
// bytes it held are written back.
#pragma once

#include "install/host_calls.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace install {

// A name as a directory entry holds it: 8 characters of name and 3 of
// extension, upper case, padded with blanks.
using FatName = std::array<char, 11>;

// Where the parts of a volume lie, read from the BIOS parameter block.
struct Fat12Layout {
    const char* format;          // "1.44 MB", "360 KB", ...
    std::uint32_t totalSectors;  // of 512 bytes; the file holds exactly these
    std::uint16_t sectorsPerCluster;
    std::uint16_t reservedSectors;  // the boot sector and any before the first FAT
    std::uint8_t fatCount;          // copies of the allocation table, kept identical
    std::uint16_t sectorsPerFat;
    std::uint16_t rootEntries;  // slots of the root directory
    std::uint8_t media;         // media descriptor byte
    std::uint32_t fatOffset;    // bytes from the start: the first allocation table
    std::uint32_t rootOffset;   // the root directory
    std::uint32_t dataOffset;   // cluster 2
    std::uint32_t clusterBytes;
    std::uint32_t clusterCount;  // N: clusters 2 to N + 1 hold data
};

// Reads and checks the boot sector of an image of fileSize bytes: a BIOS
// parameter block that is sane, describes a FAT12 volume, and whose sector
// count is one of the standard diskette sizes and the size of the file.
// False with a one-phrase reason.
bool readFat12Layout(const std::vector<std::uint8_t>& image, std::uint64_t fileSize, Fat12Layout& layout,
                     std::string& reason);

// The entry date and time of DOS for a host time (local time, seconds halved),
// clamped to what the fields can hold (1980 to 2107).
struct DosStamp {
    std::uint16_t time;  // hours << 11 | minutes << 5 | seconds / 2
    std::uint16_t date;  // (year - 1980) << 9 | month << 5 | day
};
DosStamp dosStampOf(time_t when);

// One volume. Names are looked up in the root directory only. As DOS finds
// files with a normal search, a file is an entry that is neither a volume
// label, a subdirectory, hidden nor system; those still hold their name, so
// nothing of theirs is ever replaced, renamed or deleted. A read-only file is
// found, sized, read and renamed, but not replaced or deleted.
class Fat12Volume {
public:
    explicit Fat12Volume(HostCalls& calls);

    // Reads and checks the image at path. A writable volume must be a regular
    // file, not a symbolic link, that the user may write, in a directory the
    // user may write (the new image is created there). False with a reason.
    bool load(const std::string& path, bool writable, std::string& error);

    const Fat12Layout& layout() const { return layout_; }
    const std::string& path() const { return path_; }
    // The host file it was read from (device and inode).
    const struct stat& hostFile() const { return held_; }
    // The clock of new entries' dates and times (the host's by default).
    void setClock(time_t (*clock)(time_t*)) { clock_ = clock; }

    // File size in 512-byte records, rounded up; -1 when no file has the name.
    std::int64_t fileRecords(const FatName& name) const;
    // Renames a file; -1 when there is no such file or anything holds the new name.
    int rename(const FatName& from, const FatName& to);
    // Free clusters times the cluster size.
    std::int32_t freeBytes() const;
    // Deletes a file (first byte E5h, its clusters freed); -1 when there is
    // no such file, or it is read-only.
    int remove(const FatName& name);

    // Handles of the volume's own (from 0), or -1.
    int openFile(const FatName& name);
    // A new empty file; with replace an existing file is emptied in place,
    // without it anything of that name refuses. -1 also when the root
    // directory has no free entry.
    int createFile(const FatName& name, bool replace);
    // The count read (short only at the end of the file), -1 for a damaged chain.
    std::int64_t readFile(int handle, void* buffer, std::uint32_t count);
    // Appends; stores what fits when the disk fills (short count); -1 for a
    // handle not open for writing.
    std::int64_t writeFile(int handle, const void* buffer, std::uint32_t count);
    int closeFile(int handle);
    bool isOpen(int handle) const;

    // Remembers the volume as it is, and gives it back as remembered: a
    // completed installation deletes the files it kept aside before its one
    // write of the image, and gets them back for the rollback should that
    // write fail. No file may be open across the two.
    void hold();
    void restoreHeld();

    // Writes the image file when what DOS sees differs from what it holds;
    // 0, or -1 with error() set (the in-memory volume stays as it is).
    int flush();
    const std::string& error() const { return error_; }

private:
    struct OpenFile {
        bool used = false;
        bool writing = false;
        bool written = false;           // a write since it was opened: the entry gets a new time
        int entry = 0;                  // its root directory slot
        std::uint32_t position = 0;     // of the next read
        std::uint32_t walkIndex = 0;    // the cluster reached last by a read: its index in the chain
        std::uint32_t walkCluster = 0;  // and its number (0: none yet)
        std::uint32_t lastCluster = 0;  // a written file's last cluster (0: none yet)
    };

    std::uint8_t* entryAt(int slot);
    const std::uint8_t* entryAt(int slot) const;
    // The slot of a used entry of that name (labels and subdirectories
    // included, long-name parts never), or -1.
    int findEntry(const FatName& name) const;
    // The slot of a file of that name that a normal search finds, or -1.
    int findFile(const FatName& name) const;
    int freeSlot() const;
    // Marks a slot free, with the long-name parts in front of it.
    void releaseSlot(int slot);
    std::uint32_t firstCluster(const std::uint8_t* entry) const;
    std::uint32_t fileSize(const std::uint8_t* entry) const;
    bool isDataCluster(std::uint32_t cluster) const;
    std::uint16_t fatEntry(std::uint32_t cluster) const;                        // in the first table
    std::uint16_t fatEntryOf(std::uint32_t copy, std::uint32_t cluster) const;  // in any copy
    // What makes the volume unsafe to write, in a phrase; empty when nothing
    // does: allocation tables that differ, or a chain of any entry (the root
    // directory's and every subdirectory's, up to DOS's end marker) that
    // leaves the disk, loops, shares a cluster with another chain, runs
    // through a cluster marked free or bad, or does not fit its file's size;
    // a cluster in no chain that leads outside the disk; an entry past a
    // directory's end marker.
    std::string findDamage() const;
    void setFatEntry(std::uint32_t cluster, std::uint16_t value);  // in every copy of the table
    std::uint32_t allocateCluster();  // a free cluster made the end of a chain, zero-filled; 0 when full
    void freeChain(std::uint32_t first);
    // The cluster at index k of a file's chain (walking on from the last one
    // reached); 0 for a damaged chain.
    std::uint32_t clusterAt(OpenFile& file, std::uint32_t index);
    // Dates a file written now; a new one (created) is dated as made now too.
    void stampEntry(std::uint8_t* entry, bool created);
    int newHandle(int slot, bool writing);
    // What DOS sees on the volume: the used root entries, sorted, with where
    // their contents lie; two images that DOS sees alike compare equal,
    // without a copy of any file's contents.
    struct LogicalEntry;
    std::vector<LogicalEntry> logicalEntries(const std::vector<std::uint8_t>& image) const;
    bool sameLogicalState(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const;
    bool writeImageFile(const std::vector<std::uint8_t>& bytes);

    HostCalls& calls_;
    std::string path_;
    bool writable_ = false;
    Fat12Layout layout_{};
    std::vector<std::uint8_t> image_;     // the volume as DOS changes it
    std::vector<std::uint8_t> original_;  // the bytes the file held when read
    bool heldIsOriginal_ = true;          // the file holds original_ (else written_)
    std::vector<std::uint8_t> written_;   // the bytes this run last wrote to the file
    struct stat held_ {};                 // the host file as last read or written
    std::vector<OpenFile> files_;
    std::vector<std::uint8_t> heldImage_;  // the volume as hold() found it
    std::uint32_t heldNextFree_ = 2;       // and where its search for a free cluster stood
    std::uint32_t nextFree_ = 2;           // where the search for a free cluster goes on
    time_t (*clock_)(time_t*) = ::time;
    std::string error_;
};

// The directory-entry form of a DOS name ("AUTOEXEC", "BAT").
FatName fatNameOf(const char* name, const char* extension);

}  // namespace install
