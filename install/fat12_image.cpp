// FAT12 floppy images: the boot sector check, the root directory, the
// allocation table and the safe rewrite of the image file (fat12_image.h).
#include "install/fat12_image.h"

#include "text/escape.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace install {

namespace {

constexpr std::uint32_t sectorSize = 512;         // every diskette format of DOS
constexpr std::uint32_t entrySize = 32;           // a directory entry
constexpr std::uint32_t maxClusters = 4084;       // more clusters make a volume FAT16
constexpr std::uint16_t endOfChain = 0xFFF;       // what a chain's last cluster holds
constexpr std::uint16_t lastClusterMark = 0xFF8;  // from here on an entry ends its chain
constexpr std::uint16_t badCluster = 0xFF7;       // a cluster that cannot hold data

// Entry fields and attributes.
constexpr int attributeField = 11;
constexpr int createdTimeField = 14;  // creation and access stamps: DOS 2 to 6 keep them
constexpr int createdDateField = 16;  // zero, but later systems and DOSBox's own DIR show
constexpr int accessDateField = 18;   // them, so a new file carries them as mtools writes them
constexpr int timeField = 22;
constexpr int dateField = 24;
constexpr int clusterField = 26;
constexpr int sizeField = 28;
constexpr std::uint8_t readOnly = 0x01;
constexpr std::uint8_t hidden = 0x02;
constexpr std::uint8_t systemFile = 0x04;
constexpr std::uint8_t volumeLabel = 0x08;
constexpr std::uint8_t subdirectory = 0x10;
constexpr std::uint8_t archive = 0x20;
constexpr std::uint8_t longNamePart = 0x0F;    // all four low attributes: a part of a long name
constexpr std::uint8_t freeEntry = 0xE5;       // first byte of a deleted entry
constexpr std::uint8_t endOfDirectory = 0x00;  // first byte of the first never-used entry
constexpr std::uint8_t escapedE5 = 0x05;       // stands for a name beginning with E5h

// The diskette formats, by their number of sectors.
struct Format {
    std::uint32_t sectors;
    const char* name;
};
// A row is matched by sector count alone: 720 sectors of 512 bytes are 368640 bytes, the 360 KB
// format. A size without a row here is refused by readFat12Layout.
constexpr Format formats[] = {{320, "160 KB"},  {360, "180 KB"},  {640, "320 KB"},  {720, "360 KB"},
                              {1440, "720 KB"}, {2400, "1.2 MB"}, {2880, "1.44 MB"}};
// load reads no more than this many bytes, so it must keep pace with the last row of formats; a
// larger format added there alone would be cut short while it is read.
constexpr std::uint32_t largestImage = 2880 * sectorSize;

// The fields of a FAT volume are little-endian and often at odd offsets (the sector size is at
// byte 11), so they are put together byte by byte, whatever the byte order and alignment rules of
// the host.
std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t doubleWord(const std::uint8_t* p) { return std::uint32_t{word(p)} | std::uint32_t{word(p + 2)} << 16; }
void putWord(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
void putDoubleWord(std::uint8_t* p, std::uint32_t value) {
    putWord(p, static_cast<std::uint16_t>(value));
    putWord(p + 2, static_cast<std::uint16_t>(value >> 16));
}

// The mask drops the two top bits and keeps the archive bit: 0Fh and 4Fh are parts of a long name,
// 2Fh is not.
bool isLongNamePart(const std::uint8_t* entry) { return (entry[attributeField] & 0x3F) == longNamePart; }

// A file that a normal search of DOS finds.
bool isFile(const std::uint8_t* entry) {
    // Read-only does not hide a file: it can be found, opened and renamed, and remove and
    // createFile test that bit themselves.
    return (entry[attributeField] & (hidden | systemFile | volumeLabel | subdirectory)) == 0;
}

// The null result doubles as the test for a size that is no diskette.
const char* formatOfSectors(std::uint32_t sectors) {
    for (const Format& format : formats) {
        if (format.sectors == sectors) return format.name;
    }
    return nullptr;
}

// The directory where the replacement file is made: "a.img" gives ".", "/a.img" gives "/", and
// "/tmp/a.img" gives "/tmp".
std::string directoryOfPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Bytes of the image in a one-line message: never raw on the terminal.
std::string shownFromImage(const std::string& bytes) { return text::shown(bytes, text::Encoding::cp437); }

// A name of a directory entry as DOS shows it ("AUTOEXEC.BAT"), its bytes
// shown safely: it comes from the image.
std::string entryNameText(const std::uint8_t* entry) {
    // The entry holds 8 and 3 characters padded with blanks and no zero byte at the end, so both
    // lengths are given. For a part that is all blanks find_last_not_of gives npos, and npos + 1
    // is 0, which erases the whole part.
    std::string name(reinterpret_cast<const char*>(entry), 8);
    std::string extension(reinterpret_cast<const char*>(entry) + 8, 3);
    if (entry[0] == escapedE5) name[0] = static_cast<char>(freeEntry);
    name.erase(name.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return shownFromImage(extension.empty() ? name : name + "." + extension);
}

// Reads errno, so it must run straight after the call that failed, before another call can change
// it.
std::string reasonOf(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// Checks the boot sector from the file's size down to the first bytes of the allocation table, and
// fills layout only when everything holds; on failure layout is untouched and reason says why.
// fileSize is the true size, while image may have been cut at largestImage. The size test must
// come first: once it passes, image holds the whole diskette and the fixed offsets of the boot
// sector lie inside it.
bool readFat12Layout(const std::vector<std::uint8_t>& image, std::uint64_t fileSize, Fat12Layout& layout,
                     std::string& reason) {
    // The count is capped before it is narrowed to 32 bits; without that a huge file of 2^32 + 720
    // sectors would wrap round to 720 and pass as a 360 KB diskette.
    if (fileSize % sectorSize != 0 ||
        !formatOfSectors(static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize / sectorSize, UINT32_MAX)))) {
        reason = "it holds " + std::to_string(fileSize) +
                 " bytes, not the size of a 160, 180, 320, 360 or 720 KB, "
                 "1.2 or 1.44 MB diskette";
        return false;
    }
    const std::uint8_t* boot = image.data();
    // A DOS boot sector begins with a jump over the parameter block: either a short jump and a
    // no-operation (EBh, any byte, 90h) or a near jump (E9h).
    if (!((boot[0] == 0xEB && boot[2] == 0x90) || boot[0] == 0xE9)) {
        reason = "its boot sector holds no BIOS parameter block";
        return false;
    }
    Fat12Layout l{};
    std::uint16_t bytesPerSector = word(boot + 11);
    l.sectorsPerCluster = boot[13];
    l.reservedSectors = word(boot + 14);
    l.fatCount = boot[16];
    l.rootEntries = word(boot + 17);
    // The 16-bit count is zero when the volume uses the 32-bit one at byte 32.
    l.totalSectors = word(boot + 19) != 0 ? word(boot + 19) : doubleWord(boot + 32);
    l.media = boot[21];
    l.sectorsPerFat = word(boot + 22);
    // Gives false so that each check below can set the reason and leave in a single return.
    auto bad = [&](const std::string& what) {
        reason = "its BIOS parameter block gives " + what;
        return false;
    };
    if (bytesPerSector != sectorSize) return bad(std::to_string(bytesPerSector) + " bytes per sector");
    // A power of two has one bit set, so clearing its lowest bit leaves nothing: 2 & 1 is 0 and
    // passes, 6 & 5 is 4 and is refused. Zero is tested apart because it would pass this test and
    // later be a divisor.
    if (l.sectorsPerCluster == 0 || (l.sectorsPerCluster & (l.sectorsPerCluster - 1)) != 0)
        return bad(std::to_string(l.sectorsPerCluster) + " sectors per cluster");
    if (l.reservedSectors == 0) return bad("no reserved sector");
    if (l.fatCount == 0 || l.fatCount > 4) return bad(std::to_string(l.fatCount) + " allocation tables");
    // A sector holds 512 / 32 = 16 entries. Demanding whole sectors keeps the division that finds
    // the first data sector exact.
    if (l.rootEntries == 0 || l.rootEntries % (sectorSize / entrySize) != 0)
        return bad(std::to_string(l.rootEntries) + " root directory entries");
    if (l.media != 0xF0 && l.media < 0xF8) return bad("the media byte " + std::to_string(l.media));
    if (l.sectorsPerFat == 0) return bad("no sectors per allocation table");
    // The volume must fill the file exactly; offsets worked out from totalSectors are then offsets
    // inside image.
    if (l.totalSectors != fileSize / sectorSize) {
        return bad(std::to_string(l.totalSectors) + " sectors, but the file holds " +
                   std::to_string(fileSize / sectorSize));
    }
    // The data follow the reserved sectors, the allocation tables and the root directory. With 1
    // reserved sector, 2 tables of 2 sectors and 112 root entries this gives 1 + 4 + 7 = 12; a
    // disk of 720 sectors with 2 sectors per cluster then has (720 - 12) / 2 = 354 clusters.
    std::uint32_t dataSector = l.reservedSectors + std::uint32_t{l.fatCount} * l.sectorsPerFat +
                               std::uint32_t{l.rootEntries} * entrySize / sectorSize;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge count.
    if (dataSector >= l.totalSectors) return bad("no room for data");
    l.clusterCount = (l.totalSectors - dataSector) / l.sectorsPerCluster;
    if (l.clusterCount == 0 || l.clusterCount > maxClusters)
        return bad(std::to_string(l.clusterCount) + " clusters, which is no FAT12 volume");
    // Entries 0 and 1 are reserved, hence the 2, and an entry takes a byte and a half. The extra
    // byte is there because fatEntryOf reads two bytes even for the last entry. For 354 clusters:
    // 356 * 3 / 2 + 1 = 535 bytes, which fit in two sectors.
    if ((l.clusterCount + 2) * 3 / 2 + 1 > std::uint32_t{l.sectorsPerFat} * sectorSize)
        return bad("an allocation table too small for its clusters");
    // The file system text counts only when the extended signature 29h is there and the text
    // starts with "FAT". A volume without it, or with some other text, is judged by its cluster
    // count alone.
    if (boot[38] == 0x29 && std::memcmp(boot + 54, "FAT", 3) == 0 && std::memcmp(boot + 54, "FAT12   ", 8) != 0)
        return bad("the file system " + shownFromImage(std::string(reinterpret_cast<const char*>(boot + 54), 5)));
    l.format = formatOfSectors(l.totalSectors);
    l.fatOffset = l.reservedSectors * sectorSize;
    l.rootOffset = l.fatOffset + std::uint32_t{l.fatCount} * l.sectorsPerFat * sectorSize;
    l.dataOffset = dataSector * sectorSize;
    l.clusterBytes = l.sectorsPerCluster * sectorSize;
    const std::uint8_t* table = boot + l.fatOffset;
    // Entry 0 of the table repeats the media byte in its low eight bits, and the bits above it are
    // ones.
    if (table[0] != l.media || table[1] != 0xFF) {
        reason = "its allocation table does not begin with the media byte";
        return false;
    }
    layout = l;
    return true;
}

// Packs local time the DOS way: hours, minutes and two-second units in 5, 6 and 5 bits; years
// since 1980, month and day in 7, 4 and 5 bits. 14:30:45 on 9 March 1985 gives 14 << 11 | 30 << 5
// | 22 = 29654 and 5 << 9 | 3 << 5 | 9 = 2665. Seven bits of year end at 2107, so times outside
// 1980 to 2107 are moved to the nearer end.
DosStamp dosStampOf(time_t when) {
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) return {0, (0 << 9) | (1 << 5) | 1};
    int year = local.tm_year + 1900;
    if (year < 1980) return {0, (0 << 9) | (1 << 5) | 1};                                // 1 January 1980
    if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};  // the last day
    int seconds = std::min(local.tm_sec, 59);  // a leap second fits the last even second
    return {static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2),
            static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

// Builds the 11 bytes as a directory entry holds them, blank-padded and without the dot: "PE" and
// "PRO" become "PE", six blanks, "PRO". findEntry compares these bytes exactly, so the caller must
// pass upper case; nothing is converted here.
FatName fatNameOf(const char* name, const char* extension) {
    FatName fat;
    fat.fill(' ');
    for (std::size_t i = 0; i < 8 && name[i] != 0; ++i) fat[i] = name[i];
    for (std::size_t i = 0; i < 3 && extension[i] != 0; ++i) fat[8 + i] = extension[i];
    return fat;
}

Fat12Volume::Fat12Volume(HostCalls& calls) : calls_(calls) {}

// Reads the whole image into memory, where the other methods then work; the file itself is not
// touched again until flush. For a writable volume it also refuses everything that would make that
// flush fail predictably, so that the run stops before it has changed anything. False leaves the
// reason in error.
bool Fat12Volume::load(const std::string& path, bool writable, std::string& error) {
    path_ = path;
    writable_ = writable;
    struct stat link {};
    // lstat looks at the link itself. flush renames a new file over this path, which would replace
    // the link and leave the file it points to unchanged.
    if (calls_.lstat(path.c_str(), &link) != 0) {
        error = reasonOf("cannot examine it");
        return false;
    }
    if (writable && S_ISLNK(link.st_mode)) {
        error = "it is a symbolic link; give the image file itself (it is replaced by a new file when written)";
        return false;
    }
    // O_NOFOLLOW catches a link put in place since the lstat above. O_NONBLOCK keeps the open from
    // waiting for a writer when the path is a named pipe, which the fstat below then refuses.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (writable ? O_NOFOLLOW : 0);
    int handle = calls_.open(path.c_str(), flags, 0);
    if (handle < 0) {
        error = reasonOf("cannot open it");
        return false;
    }
    struct stat info {};
    bool examined = calls_.fstat(handle, &info) == 0;
    if (!examined) error = reasonOf("cannot examine it");
    if (examined && !S_ISREG(info.st_mode)) error = "it is not a regular file";
    std::uint64_t fileSize = examined ? static_cast<std::uint64_t>(info.st_size) : 0;
    bool readable = examined && S_ISREG(info.st_mode);
    if (readable) {
        // A file larger than the largest diskette is refused unread.
        image_.assign(std::min<std::uint64_t>(fileSize, largestImage), 0);
        // A read may give less than was asked or be interrupted by a signal, so it is repeated
        // until the buffer is full. An end of file before that means the file shrank after fstat.
        std::size_t done = 0;
        while (done < image_.size()) {
            ssize_t got = calls_.read(handle, image_.data() + done, image_.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = got < 0 ? reasonOf("cannot read it") : "it ended while it was read";
                readable = false;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    calls_.close(handle);  // everything needed was read
    if (!readable) return false;
    std::string reason;
    if (!readFat12Layout(image_, fileSize, layout_, reason)) {
        error = "not a FAT12 floppy image: " + reason;
        return false;
    }
    // Asked now although nothing is written yet: flush creates a file beside the image and renames
    // it over the image, which needs write and search permission on the directory.
    if (writable) {
        if (calls_.access(path.c_str(), W_OK) != 0) {
            error = reasonOf("it cannot be written");
            return false;
        }
        std::string directory = directoryOfPath(path);
        if (calls_.access(directory.c_str(), W_OK | X_OK) != 0) {
            error = reasonOf("its directory " + directory + " cannot be written (the new image is made there)");
            return false;
        }
    }
    // These details come from the open handle, so they describe the very file whose bytes were
    // read. writeImageFile compares them with the path before it replaces anything.
    held_ = info;
    if (!writable) return true;  // only read: damage shows as a read that fails
    std::string damage = findDamage();
    if (!damage.empty()) {
        error = "a damaged FAT12 image: " + damage + "; nothing was written (check and repair it with fsck.fat)";
        return false;
    }
    // The untouched bytes are kept so that flush can tell whether there is anything to write and
    // can put back exactly these bytes after a rollback.
    original_ = image_;
    heldIsOriginal_ = true;
    return true;
}

// Each cluster is visited once at most (a second visit is a loop or a cross
// link and ends the walk), so the check takes time and memory in proportion
// to the size of the volume, however its entries are damaged.
std::string Fat12Volume::findDamage() const {
    // One past the last cluster number: data clusters run from 2 to clusterCount + 1. The result
    // of the whole check is a description of the first damage met, or an empty string.
    std::uint32_t limit = layout_.clusterCount + 2;
    // setFatEntry writes every copy and fatEntry reads the first, so copies that differ at the
    // start would leave it open which one is right.
    for (std::uint32_t copy = 1; copy < layout_.fatCount; ++copy) {
        for (std::uint32_t cluster = 0; cluster < limit; ++cluster) {
            if (fatEntryOf(copy, cluster) != fatEntryOf(0, cluster)) {
                return "its allocation tables differ at cluster " + std::to_string(cluster);
            }
        }
    }
    std::vector<std::uint32_t> owner(limit, 0);  // 1 + the index of the chain that holds a cluster; 0 for none
    std::vector<std::string> chains;             // the entry of each chain, as messages name it
    std::string problem;
    // Walks one chain, taking its clusters; clusters is what it counted.
    auto walk = [&](std::uint32_t first, const std::string& name, std::uint64_t& clusters) {
        // The chain's number is its index plus one, so that 0 can stand for a cluster nobody
        // holds.
        chains.push_back(name);
        std::uint32_t mine = static_cast<std::uint32_t>(chains.size());
        clusters = 0;
        // A file that owns no cluster has first 0: the loop does not run, and the walk succeeds
        // with a count of 0.
        for (std::uint32_t cluster = first; first != 0;) {
            if (!isDataCluster(cluster)) {
                problem = name + " leads to cluster " + std::to_string(cluster) + ", outside the disk";
                return false;
            }
            // The owner tells the two faults apart: a cluster already held by this chain is a
            // loop, one held by an earlier chain is a cross link. Either way the walk stops at the
            // second visit.
            if (owner[cluster] == mine) {
                problem = "the chain of " + name + " loops at cluster " + std::to_string(cluster);
                return false;
            }
            if (owner[cluster] != 0) {
                problem = name + " and " + chains[owner[cluster] - 1] + " share cluster " + std::to_string(cluster);
                return false;
            }
            owner[cluster] = mine;
            ++clusters;
            std::uint16_t next = fatEntry(cluster);
            // The end marks must be tested first, since they too lie outside the disk. Any other
            // bad value, such as 1 or a number past the last cluster, goes round once more and is
            // caught by isDataCluster.
            if (next >= lastClusterMark) return true;
            if (next == 0) {
                problem = "cluster " + std::to_string(cluster) + " of " + name + " is marked free";
                return false;
            }
            if (next == badCluster) {
                problem = "cluster " + std::to_string(cluster) + " of " + name + " is marked bad";
                return false;
            }
            cluster = next;
        }
        return true;
    };
    // The entries of one directory up to its end marker; subdirectories are
    // walked when met and their own entries looked at after.
    struct Directory {
        // The root directory is one piece of rootEntries entries. A subdirectory has one piece for
        // each cluster, because its clusters need not lie side by side: with 1024-byte clusters
        // each piece holds 32 entries.
        std::vector<const std::uint8_t*> pieces;  // where its entries lie
        std::uint32_t entriesPerPiece;
        std::string path;  // "" for the root, "DIR\" below it
    };
    // A list of work in place of recursion, so deep nesting costs no stack. It must run empty,
    // because a directory is added only after walk has taken its clusters, and no cluster can be
    // taken twice.
    std::vector<Directory> pending;
    pending.push_back({{image_.data() + layout_.rootOffset}, layout_.rootEntries, ""});
    while (!pending.empty()) {
        // Moved out, not referred to: the push_back further down may move the elements of pending.
        Directory directory = std::move(pending.back());
        pending.pop_back();
        bool ended = false;
        for (const std::uint8_t* piece : directory.pieces) {
            for (std::uint32_t slot = 0; slot < directory.entriesPerPiece; ++slot) {
                const std::uint8_t* entry = piece + slot * entrySize;
                // Past the end DOS sees nothing, but other systems do, and
                // a new entry in the end's slot would uncover the rest.
                if (ended && entry[0] != endOfDirectory && entry[0] != freeEntry) {
                    return entryNameText(entry) + " lies past the end of " +
                           (directory.path.empty()
                                ? std::string("the root directory")
                                : "the directory " + directory.path.substr(0, directory.path.size() - 1)) +
                           " (an entry whose first byte is 00h)";
                }
                // Once set, this holds for the remaining pieces too, so the rest of the directory
                // is searched for entries that DOS would not see.
                ended = ended || entry[0] == endOfDirectory;
                if (ended || entry[0] == freeEntry || isLongNamePart(entry)) continue;
                // "." and ".." point at clusters that the directory itself and its parent hold, so
                // walking them would report a cross link; a volume label has no chain.
                if ((entry[attributeField] & volumeLabel) != 0 || entry[0] == '.') continue;  // "." and ".."
                std::string name = directory.path + entryNameText(entry);
                std::uint64_t clusters = 0;
                std::uint32_t first = firstCluster(entry);
                if ((entry[attributeField] & subdirectory) != 0) {
                    // walk accepts a first cluster of 0, as an empty file has it, but a directory
                    // needs one; the loop below would otherwise start at cluster 0.
                    if (first == 0) return "the directory " + name + " has no cluster";
                    if (!walk(first, "the directory " + name, clusters)) return problem;
                    Directory below{{}, layout_.clusterBytes / entrySize, name + "\\"};
                    // Follows the chain without checks of its own, because walk has just shown
                    // that it stays on the disk and ends.
                    for (std::uint32_t cluster = first;; cluster = fatEntry(cluster)) {
                        below.pieces.push_back(image_.data() + layout_.dataOffset +
                                               (cluster - 2) * layout_.clusterBytes);
                        if (fatEntry(cluster) >= lastClusterMark) break;
                    }
                    pending.push_back(std::move(below));
                    continue;
                }
                if (!walk(first, name, clusters)) return problem;
                std::uint64_t size = fileSize(entry);
                // The size rounded up to whole clusters must match the chain: 1500 bytes with
                // 1024-byte clusters need (1500 + 1023) / 1024 = 2, and an empty file needs 0. The
                // sum is done in 64 bits since a damaged size may be close to 2^32.
                if (clusters != (size + layout_.clusterBytes - 1) / layout_.clusterBytes) {
                    return name + " holds " + std::to_string(size) + " bytes in " + std::to_string(clusters) +
                           (clusters == 1 ? " cluster" : " clusters");
                }
            }
        }
    }
    // A cluster in no chain may be marked used (lost: it only takes room),
    // but not with a value that is no cluster: other systems reject the
    // whole table for it.
    for (std::uint32_t cluster = 2; cluster < limit; ++cluster) {
        // With 354 clusters the limit is 356, so 1 and everything from 356 to FF6h are refused
        // here, while FF7h (bad) and the end marks may stand.
        std::uint16_t value = fatEntry(cluster);
        if (value == 1 || (value >= limit && value < badCluster)) {
            return "cluster " + std::to_string(cluster) + " leads to cluster " + std::to_string(value) +
                   ", outside the disk";
        }
    }
    return "";
}

// Points into image_ itself, so a write through it changes the volume in memory. The slot is not
// checked: it must be from 0 to rootEntries - 1.
std::uint8_t* Fat12Volume::entryAt(int slot) {
    return image_.data() + layout_.rootOffset + static_cast<std::uint32_t>(slot) * entrySize;
}

const std::uint8_t* Fat12Volume::entryAt(int slot) const {
    return image_.data() + layout_.rootOffset + static_cast<std::uint32_t>(slot) * entrySize;
}

// DOS ends a directory search at the first never-used entry.
int Fat12Volume::findEntry(const FatName& name) const {
    // On the disk a first byte of E5h means deleted, so a name that really begins with it is
    // stored with 05h and must be looked for in that form.
    FatName stored = name;
    if (static_cast<std::uint8_t>(stored[0]) == freeEntry) stored[0] = static_cast<char>(escapedE5);
    for (int slot = 0; slot < layout_.rootEntries; ++slot) {
        const std::uint8_t* entry = entryAt(slot);
        if (entry[0] == endOfDirectory) break;
        if (entry[0] == freeEntry || isLongNamePart(entry)) continue;
        if (std::memcmp(entry, stored.data(), stored.size()) == 0) return slot;
    }
    return -1;
}

int Fat12Volume::findFile(const FatName& name) const {
    // findEntry also finds hidden files, subdirectories and labels. Callers that act on a file use
    // this method; those that must know whether a name is taken use findEntry.
    int slot = findEntry(name);
    return slot >= 0 && isFile(entryAt(slot)) ? slot : -1;
}

int Fat12Volume::freeSlot() const {
    // The slot of the end marker may be taken without writing a new marker: load has checked that
    // behind it lie only free or never-used entries, so no old entry comes back into view.
    for (int slot = 0; slot < layout_.rootEntries; ++slot) {
        std::uint8_t first = entryAt(slot)[0];
        if (first == endOfDirectory || first == freeEntry) return slot;
    }
    return -1;
}

// The parts of a long name stand just before its entry; without the entry
// they would be orphans, and with a new short name they no longer belong.
void Fat12Volume::releaseSlot(int slot) {
    // Marked deleted, not 00h, which would end every directory search here and hide the entries
    // behind it. A part already marked free belongs to an earlier deletion and stops the backward
    // walk. The clusters are not touched: freeing the chain is the caller's task.
    entryAt(slot)[0] = freeEntry;
    for (int part = slot - 1; part >= 0 && isLongNamePart(entryAt(part)) && entryAt(part)[0] != freeEntry; --part) {
        entryAt(part)[0] = freeEntry;
    }
}

std::uint32_t Fat12Volume::firstCluster(const std::uint8_t* entry) const { return word(entry + clusterField); }

std::uint32_t Fat12Volume::fileSize(const std::uint8_t* entry) const { return doubleWord(entry + sizeField); }

bool Fat12Volume::isDataCluster(std::uint32_t cluster) const {
    // With maxClusters the highest number is 4085 (FF5h), so the bad and end marks can never pass
    // as data clusters; the chain loops rely on this to stop.
    return cluster >= 2 && cluster <= layout_.clusterCount + 1;
}

std::uint16_t Fat12Volume::fatEntry(std::uint32_t cluster) const { return fatEntryOf(0, cluster); }

std::uint16_t Fat12Volume::fatEntryOf(std::uint32_t copy, std::uint32_t cluster) const {
    // Two entries share three bytes, so entry n starts at byte n + n / 2. Entry 4 is the low 12
    // bits of the word at byte 6, entry 5 the high 12 bits of the word at byte 7.
    const std::uint8_t* p =
        image_.data() + layout_.fatOffset + copy * layout_.sectorsPerFat * sectorSize + cluster + cluster / 2;
    std::uint16_t value = word(p);
    return static_cast<std::uint16_t>((cluster % 2 != 0 ? value >> 4 : value) & 0xFFF);
}

void Fat12Volume::setFatEntry(std::uint32_t cluster, std::uint16_t value) {
    // Keeps all copies of the table equal, which findDamage demands at the next load.
    for (std::uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
        std::uint8_t* p =
            image_.data() + layout_.fatOffset + copy * layout_.sectorsPerFat * sectorSize + cluster + cluster / 2;
        // The shared middle byte holds four bits of the neighbouring entry, which must survive.
        // Setting entry 5 to 123h keeps the low half of byte 7, puts 3 in its high half, and
        // writes 12h to byte 8.
        if (cluster % 2 != 0) {
            p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (value << 4 & 0xF0));
            p[1] = static_cast<std::uint8_t>(value >> 4);
        } else {
            p[0] = static_cast<std::uint8_t>(value);
            p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (value >> 8 & 0x0F));
        }
    }
}

std::uint32_t Fat12Volume::allocateCluster() {
    // Starts where the last allocation ended and wraps round, so each cluster is tried once. With
    // 354 clusters and nextFree_ at 355, the first try is 2 + 353 % 354 = 355 and the second 2 +
    // 354 % 354 = 2. Gives 0, which is no data cluster, when the disk is full.
    for (std::uint32_t tried = 0; tried < layout_.clusterCount; ++tried) {
        std::uint32_t cluster = 2 + (nextFree_ - 2 + tried) % layout_.clusterCount;
        if (fatEntry(cluster) != 0) continue;
        // Marked as the end of a chain at once: the cluster is then no longer free, and the chain
        // it is linked to is properly ended. It is cleared so that the bytes past the file's end
        // are not left over from a deleted file.
        setFatEntry(cluster, endOfChain);
        std::memset(image_.data() + layout_.dataOffset + (cluster - 2) * layout_.clusterBytes, 0, layout_.clusterBytes);
        nextFree_ = cluster + 1 > layout_.clusterCount + 1 ? 2 : cluster + 1;
        return cluster;
    }
    return 0;
}

// A damaged chain is freed up to the damage; a loop ends after as many
// clusters as the disk has.
void Fat12Volume::freeChain(std::uint32_t first) {
    std::uint32_t cluster = first;
    for (std::uint32_t steps = 0; isDataCluster(cluster) && steps < layout_.clusterCount; ++steps) {
        // The link must be read before the entry is cleared, or the rest of the chain could not be
        // found. An end mark is no data cluster and ends the loop, and a first cluster of 0 frees
        // nothing.
        std::uint16_t next = fatEntry(cluster);
        if (next == 0) break;
        setFatEntry(cluster, 0);
        cluster = next;
    }
}

// Gives the cluster that holds the index-th piece of an open file, or 0 when the chain does not
// reach that far. The file remembers where the last walk stopped, so reading forward takes one
// step for each new cluster; an earlier index starts again from the directory entry. walkCluster 0
// means that nothing is remembered.
std::uint32_t Fat12Volume::clusterAt(OpenFile& file, std::uint32_t index) {
    if (index >= layout_.clusterCount) return 0;  // longer than the disk: a damaged chain
    if (file.walkCluster == 0 || file.walkIndex > index) {
        file.walkCluster = firstCluster(entryAt(file.entry));
        file.walkIndex = 0;
        if (!isDataCluster(file.walkCluster)) {
            file.walkCluster = 0;
            return 0;
        }
    }
    while (file.walkIndex < index) {
        std::uint16_t next = fatEntry(file.walkCluster);
        if (!isDataCluster(next)) {
            file.walkCluster = 0;
            return 0;
        }
        file.walkCluster = next;
        ++file.walkIndex;
    }
    return file.walkCluster;
}

void Fat12Volume::stampEntry(std::uint8_t* entry, bool created) {
    // The time comes through clock_, not straight from the system. The access field has room for a
    // date only.
    DosStamp stamp = dosStampOf(clock_(nullptr));
    putWord(entry + timeField, stamp.time);
    putWord(entry + dateField, stamp.date);
    putWord(entry + accessDateField, stamp.date);
    if (created) {
        putWord(entry + createdTimeField, stamp.time);
        putWord(entry + createdDateField, stamp.date);
    }
}

int Fat12Volume::newHandle(int slot, bool writing) {
    // A handle is an index into files_, and the lowest closed one is used again. Adding an element
    // may move the others, so a reference into files_ must not be kept across this call.
    OpenFile file;
    file.used = true;
    file.writing = writing;
    file.entry = slot;
    for (std::size_t handle = 0; handle < files_.size(); ++handle) {
        if (!files_[handle].used) {
            files_[handle] = file;
            return static_cast<int>(handle);
        }
    }
    files_.push_back(file);
    return static_cast<int>(files_.size() - 1);
}

std::int64_t Fat12Volume::fileRecords(const FatName& name) const {
    int slot = findFile(name);
    if (slot < 0) return -1;
    // Rounds up to whole records: 1000 bytes give (1000 + 511) / 512 = 2, an empty file gives 0.
    return (std::int64_t{fileSize(entryAt(slot))} + sectorSize - 1) / sectorSize;
}

int Fat12Volume::rename(const FatName& from, const FatName& to) {
    int slot = findFile(from);
    // The new name is refused when any entry has it, a hidden file, a subdirectory or a label
    // included, and also when it is the old name. Open handles outlive a rename because they refer
    // to the slot, not to the name.
    if (slot < 0 || findEntry(to) >= 0) return -1;
    FatName stored = to;
    if (static_cast<std::uint8_t>(stored[0]) == freeEntry) stored[0] = static_cast<char>(escapedE5);
    for (int part = slot - 1; part >= 0 && isLongNamePart(entryAt(part)) && entryAt(part)[0] != freeEntry; --part) {
        entryAt(part)[0] = freeEntry;
    }
    // Only the 11 name bytes change; attributes, times, first cluster and size stay, so a file
    // renamed aside and back is the same entry again.
    std::memcpy(entryAt(slot), stored.data(), stored.size());
    return 0;
}

std::int32_t Fat12Volume::freeBytes() const {
    std::uint64_t freeClusters = 0;
    for (std::uint32_t cluster = 2; cluster <= layout_.clusterCount + 1; ++cluster) {
        // Only an entry of 0 is free; clusters marked bad or lost in no chain do not count.
        if (fatEntry(cluster) == 0) ++freeClusters;
    }
    std::uint64_t bytes = freeClusters * layout_.clusterBytes;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

// An open file is not deleted or emptied under its handle.
int Fat12Volume::remove(const FatName& name) {
    int slot = findFile(name);
    if (slot < 0 || (entryAt(slot)[attributeField] & readOnly) != 0) return -1;
    for (const OpenFile& file : files_) {
        if (file.used && file.entry == slot) return -1;
    }
    freeChain(firstCluster(entryAt(slot)));
    releaseSlot(slot);
    return 0;
}

int Fat12Volume::openFile(const FatName& name) {
    int slot = findFile(name);
    return slot < 0 ? -1 : newHandle(slot, false);
}

int Fat12Volume::createFile(const FatName& name, bool replace) {
    if (!writable_) return -1;
    // findEntry, not findFile: a hidden file or a subdirectory of this name must block the
    // creation, or the directory would hold the name twice.
    int slot = findEntry(name);
    if (slot >= 0) {
        std::uint8_t* entry = entryAt(slot);
        if (!replace || !isFile(entry) || (entry[attributeField] & readOnly) != 0) return -1;
        for (const OpenFile& file : files_) {
            if (file.used && file.entry == slot) return -1;
        }
        // Must come before the first cluster is set to 0 below; after that the old chain could no
        // longer be found and its clusters would stay taken.
        freeChain(firstCluster(entry));
    } else {
        slot = freeSlot();
        if (slot < 0) return -1;  // the root directory is full
        FatName stored = name;
        if (static_cast<std::uint8_t>(stored[0]) == freeEntry) stored[0] = static_cast<char>(escapedE5);
        // Clears what a deleted entry left in the slot, such as its old stamps.
        std::memset(entryAt(slot), 0, entrySize);
        std::memcpy(entryAt(slot), stored.data(), stored.size());
    }
    std::uint8_t* entry = entryAt(slot);
    entry[attributeField] = archive;
    // An empty file owns no cluster. writeFile gives it the first one when there is a byte to
    // store, and the new handle starts without a last cluster to match.
    putWord(entry + clusterField, 0);
    putDoubleWord(entry + sizeField, 0);
    stampEntry(entry, true);
    return newHandle(slot, true);
}

std::int64_t Fat12Volume::readFile(int handle, void* buffer, std::uint32_t count) {
    if (!isOpen(handle)) return -1;
    OpenFile& file = files_[static_cast<std::size_t>(handle)];
    std::uint32_t size = fileSize(entryAt(file.entry));
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    // Copies cluster by cluster up to the count or the file's end, so the result is short only at
    // the end. A chain that breaks before the size is reached gives -1, even if some bytes were
    // already copied.
    while (done < count && file.position < size) {
        std::uint32_t cluster = clusterAt(file, file.position / layout_.clusterBytes);
        if (cluster == 0) return -1;
        std::uint32_t offset = file.position % layout_.clusterBytes;
        // The smallest of what is still wanted, what is left of this cluster and what is left of
        // the file. For a file of 1500 bytes, 1024-byte clusters and a count of 2000 the pieces
        // are 1024 and 476.
        std::uint32_t piece = std::min({count - done, layout_.clusterBytes - offset, size - file.position});
        std::memcpy(bytes + done, image_.data() + layout_.dataOffset + (cluster - 2) * layout_.clusterBytes + offset,
                    piece);
        done += piece;
        file.position += piece;
    }
    return done;
}

// Files are written from their start on, so a write always appends.
std::int64_t Fat12Volume::writeFile(int handle, const void* buffer, std::uint32_t count) {
    if (!isOpen(handle) || !files_[static_cast<std::size_t>(handle)].writing) return -1;
    OpenFile& file = files_[static_cast<std::size_t>(handle)];
    std::uint8_t* entry = entryAt(file.entry);
    std::uint32_t size = fileSize(entry);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        // A size that is a multiple of the cluster size, 0 included, leaves no room in the last
        // cluster. At 1500 bytes with 1024-byte clusters the offset is 476 and the next 548 bytes
        // still fit.
        std::uint32_t offset = size % layout_.clusterBytes;
        if (offset == 0) {  // the last cluster is full, or there is none yet
            std::uint32_t cluster = allocateCluster();
            if (cluster == 0) break;  // the disk is full: what fitted is stored
            // The first cluster is recorded in the directory entry, each later one in the table
            // entry of the cluster before it.
            if (file.lastCluster == 0) {
                putWord(entry + clusterField, static_cast<std::uint16_t>(cluster));
            } else {
                setFatEntry(file.lastCluster, static_cast<std::uint16_t>(cluster));
            }
            file.lastCluster = cluster;
        }
        std::uint32_t piece = std::min(count - done, layout_.clusterBytes - offset);
        std::memcpy(image_.data() + layout_.dataOffset + (file.lastCluster - 2) * layout_.clusterBytes + offset,
                    bytes + done, piece);
        done += piece;
        size += piece;
    }
    // Stored after a full disk too, so that the size always agrees with the chain. The caller sees
    // a full disk as a count smaller than it asked for, not as -1.
    putDoubleWord(entry + sizeField, size);
    file.written = file.written || done > 0;
    return done;
}

// As DOS does, the entry of a written file takes the time of its closing.
int Fat12Volume::closeFile(int handle) {
    if (!isOpen(handle)) return -1;
    OpenFile& file = files_[static_cast<std::size_t>(handle)];
    // A file to which nothing was written keeps the stamp it got when it was created, and one
    // opened for reading keeps its own. The creation fields are left alone in either case.
    if (file.written) stampEntry(entryAt(file.entry), false);
    file = OpenFile{};
    return 0;
}

bool Fat12Volume::isOpen(int handle) const {
    return handle >= 0 && static_cast<std::size_t>(handle) < files_.size() &&
           files_[static_cast<std::size_t>(handle)].used;
}

// What DOS sees of one root entry: the entry without its first cluster (where
// a file lies is not what DOS shows), and where its contents lie.
struct Fat12Volume::LogicalEntry {
    std::string text;       // the 32 bytes of the entry, the first cluster zeroed for a file
    std::uint32_t cluster;  // a file's first cluster
    std::uint32_t size;     // a file's size; 0 for a label or a subdirectory
};

// Reads the given image, not image_, but with the layout of this volume, so the image must have
// the same format. Sorting makes the order of the slots irrelevant: a file that went back into
// another slot does not count as a change.
std::vector<Fat12Volume::LogicalEntry> Fat12Volume::logicalEntries(const std::vector<std::uint8_t>& image) const {
    std::vector<LogicalEntry> entries;
    const std::uint8_t* root = image.data() + layout_.rootOffset;
    for (std::uint32_t slot = 0; slot < layout_.rootEntries; ++slot) {
        const std::uint8_t* entry = root + slot * entrySize;
        if (entry[0] == endOfDirectory) break;
        if (entry[0] == freeEntry || isLongNamePart(entry)) continue;
        LogicalEntry logical{std::string(reinterpret_cast<const char*>(entry), entrySize), 0, 0};
        // A subdirectory keeps its first cluster in the text and is compared by that alone; its
        // contents are not looked at. The methods here change files of the root directory only.
        if ((entry[attributeField] & (volumeLabel | subdirectory)) == 0) {
            logical.text[clusterField] = logical.text[clusterField + 1] = 0;
            logical.cluster = word(entry + clusterField);
            logical.size = doubleWord(entry + sizeField);
        }
        entries.push_back(std::move(logical));
    }
    std::sort(entries.begin(), entries.end(),
              [](const LogicalEntry& a, const LogicalEntry& b) { return a.text < b.text; });
    return entries;
}

// Compares the contents cluster by cluster, walking both chains; a chain
// that breaks (it cannot on a volume that was checked) differs from any
// other.
bool Fat12Volume::sameLogicalState(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
    std::vector<LogicalEntry> left = logicalEntries(a);
    std::vector<LogicalEntry> right = logicalEntries(b);
    if (left.size() != right.size()) return false;
    // A reader of its own for the first table of either image, since fatEntry looks at image_
    // alone.
    auto next = [&](const std::vector<std::uint8_t>& image, std::uint32_t cluster) {
        const std::uint8_t* p = image.data() + layout_.fatOffset + cluster + cluster / 2;
        return (cluster % 2 != 0 ? word(p) >> 4 : word(p)) & 0xFFFu;
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The text includes the size, the attributes and the times, so from here on the size of
        // the left file serves for both, and a file rewritten with the same bytes but a new time
        // counts as changed.
        if (left[i].text != right[i].text) return false;
        std::uint32_t one = left[i].cluster, other = right[i].cluster;
        for (std::uint32_t done = 0, steps = 0; done < left[i].size; done += layout_.clusterBytes, ++steps) {
            if (!isDataCluster(one) || !isDataCluster(other) || steps >= layout_.clusterCount) return false;
            // The last piece stops at the file's end: what lies behind it in the cluster is no
            // part of the file and may differ.
            std::uint32_t piece = std::min(layout_.clusterBytes, left[i].size - done);
            if (std::memcmp(a.data() + layout_.dataOffset + (one - 2) * layout_.clusterBytes,
                            b.data() + layout_.dataOffset + (other - 2) * layout_.clusterBytes, piece) != 0)
                return false;
            one = next(a, one);
            other = next(b, other);
        }
    }
    return true;
}

// nextFree_ belongs to the copy, so that allocation after restoreHeld goes on from the same place.
// The table of open files is not part of it.
void Fat12Volume::hold() {
    heldImage_ = image_;
    heldNextFree_ = nextFree_;
}

void Fat12Volume::restoreHeld() {
    // Without an earlier hold the copy is empty, its size differs, and the volume stays as it is.
    // The copy is kept, so it can be restored more than once.
    if (heldImage_.size() != image_.size()) return;
    image_ = heldImage_;
    nextFree_ = heldNextFree_;
}

// Brings the image file up to the state in memory with a single replacement, or does nothing when
// DOS would see no difference from what the file holds. 0 means nothing failed; after -1 error_
// has the message.
int Fat12Volume::flush() {
    if (!writable_) return 0;
    // What the file holds now: the bytes first read, or those of the last successful replacement.
    const std::vector<std::uint8_t>& held = heldIsOriginal_ ? original_ : written_;
    if (sameLogicalState(image_, held)) return 0;
    // When the changes have been undone, as after a rollback, the original bytes are written, not
    // an equivalent image with files in other clusters. If the file still holds the original, the
    // comparison above has already shown a difference.
    bool original = !heldIsOriginal_ && sameLogicalState(image_, original_);
    if (!original) {
        // Every copy of the allocation table says the same.
        std::uint32_t tableBytes = std::uint32_t{layout_.sectorsPerFat} * sectorSize;
        for (std::uint32_t copy = 1; copy < layout_.fatCount; ++copy) {
            std::memcpy(image_.data() + layout_.fatOffset + copy * tableBytes, image_.data() + layout_.fatOffset,
                        tableBytes);
        }
    }
    // The record follows what the file now holds, even when only the directory flush after the
    // rename failed. That is why the result below depends on error_ and not on this value.
    if (writeImageFile(original ? original_ : image_)) {
        heldIsOriginal_ = original;
        if (original) {
            written_.clear();
        } else {
            written_ = image_;
        }
    }
    return error_.empty() ? 0 : -1;
}

// Gives whether the image file now holds the bytes (the rename was done);
// error_ is set when anything failed, the directory flush included.
bool Fat12Volume::writeImageFile(const std::vector<std::uint8_t>& bytes) {
    error_.clear();
    hostfile::Replacement replacement(path_, calls_);
    bool changedMeanwhile = false;
    // The image must still be the file that was read: another program's
    // change since is not overwritten.
    auto stillHeld = [&] {
        struct stat now {};
        if (calls_.lstat(path_.c_str(), &now) != 0) return false;
        // Device and inode show a file put in its place, size and modification time a file
        // rewritten where it was. changedMeanwhile keeps this apart from an lstat that failed, so
        // that the message can say which it was.
        changedMeanwhile = !S_ISREG(now.st_mode) || now.st_dev != held_.st_dev || now.st_ino != held_.st_ino ||
                           now.st_size != held_.st_size || now.st_mtim.tv_sec != held_.st_mtim.tv_sec ||
                           now.st_mtim.tv_nsec != held_.st_mtim.tv_nsec;
        return !changedMeanwhile;
    };
    // The steps run in this order and stop at the first failure, which failedStep then names. The
    // new file gets the mode of the old one, because the rename puts a different file under the
    // image's name. stillHeld is handed to commit as its check.
    bool replaced = replacement.create(".install-" + std::to_string(::getpid()) + "-", 100) &&
                    replacement.setMode(held_.st_mode & 07777) && replacement.write(bytes.data(), bytes.size()) &&
                    replacement.commit(stillHeld);
    // The path now names a new file with its own inode and time; without this the next flush would
    // take it for another program's change and refuse.
    if (replaced) held_ = replacement.written();
    const std::string& temporary = replacement.temporary();
    std::string what;
    switch (replacement.failedStep()) {
    case hostfile::Step::none:
        return true;
    case hostfile::Step::create:
        what = "cannot create a new image beside " + path_;
        break;
    case hostfile::Step::mode:
        what = "cannot give " + temporary + " the image's mode";
        break;
    case hostfile::Step::write:
        what = "cannot write " + temporary;
        break;
    case hostfile::Step::flush:
        what = "cannot flush " + temporary;
        break;
    case hostfile::Step::examine:
        what = "cannot examine " + temporary;
        break;
    case hostfile::Step::close:
        what = "cannot close " + temporary;
        break;
    case hostfile::Step::check:
        what = changedMeanwhile ? path_ + " was changed by another program while install ran; not replaced"
                                : "cannot examine " + path_;
        break;
    case hostfile::Step::rename:
        what = "cannot rename " + temporary + " to " + path_;
        break;
    case hostfile::Step::flushDirectory:
        what = "cannot flush the directory " + replacement.directory();
        break;
    }
    // Put back because building the messages, or tidying up after the failed step, may have
    // changed errno, which reasonOf reads. A change by another program is no failed system call,
    // so it gets no errno text.
    errno = replacement.failedErrno();
    error_ = changedMeanwhile ? what : reasonOf(what);
    if (replacement.leftBehind()) error_ += "; " + temporary + " is left behind";
    // Not simply false: when the failure came after the rename the file already holds the new
    // bytes, and flush must know it.
    return replaced;
}

}  // namespace install
