// Sizes on the release disk, free space on the destination, and the copy
// of one file with its progress marks.
#include "install/copying.h"

#include "install/destination.h"
#include "install/output.h"

#include <cstdio>
#include <vector>

namespace install {

namespace {

constexpr std::uint32_t recordSize = 512;  // DOS sizes files in records of this many bytes
constexpr std::uint32_t blockSize = 512;   // the copy buffer when memory is short
constexpr std::int32_t largestRecordCount = INT32_MAX / static_cast<std::int32_t>(recordSize);

// Closes the release file a failed copy left open and gives its result, 1.
// The copy on the destination is the rollback's to close and delete.
int failCopy(InstallState& state, int source) {
    if (source >= 0) state.dos->closeFile(source);
    return 1;
}

}  // namespace

std::int32_t queryFileSize(InstallState& state, const char* name) {
    DosName parsed;
    if (state.dos->parseName(name, parsed) != NAME_VALID) return -1;
    std::int64_t records = state.dos->fileRecords(parsed);
    if (records == -1) return -2;
    if (records < 0) return -1;  // the disk failed to say
    // Sizes are held in 32 bits; a larger file is a name DOS cannot take.
    if (records > largestRecordCount) return -1;
    return static_cast<std::int32_t>(records * recordSize);
}

std::int32_t freeSpaceFromAllocation(const AllocationInfo& info) {
    std::uint32_t freeClusters = 0;
    for (std::uint32_t cluster = 2; cluster <= std::uint32_t{info.clusterCount} + 1; ++cluster) {
        std::size_t offset = cluster + cluster / 2;
        if (offset + 1 >= info.tableSize) break;  // a short table ends the count
        std::uint16_t word = static_cast<std::uint16_t>(info.table[offset] | info.table[offset + 1] << 8);
        if (cluster % 2 != 0) word = static_cast<std::uint16_t>(word >> 4);
        if ((word & 0x0FFF) == 0) ++freeClusters;
    }
    std::uint16_t clusterBytes = static_cast<std::uint16_t>(info.sectorsPerCluster * info.bytesPerSector);
    return static_cast<std::int32_t>(freeClusters * clusterBytes);
}

std::int32_t queryFreeSpace(InstallState& state, int drive) {
    DosServices& dos = *state.dos;
    if (dos.dosVersion() != 0) return dos.freeSpace(drive);
    // DOS 1 has no free-space service: count the free clusters of the
    // allocation table of the drive, made the default drive for the query.
    int remembered = dos.currentDrive();
    if (dos.selectDrive(drive - 1) == 0xFF) {
        dos.selectDrive(remembered);
        return -1;
    }
    AllocationInfo info{};
    std::int32_t result = dos.allocationInfo(info) ? freeSpaceFromAllocation(info) : -1;
    dos.selectDrive(remembered);
    return result;
}

int copyFile(InstallState& state, const char* sourceName, const char* destinationFileName, std::int32_t size,
             DestinationFile& file) {
    DosServices& dos = *state.dos;
    const char* drive = state.destination;
    printConsole(state, "Copying %s to drive %s ", destinationFileName, drive);

    int source = dos.openFile(sourceName);
    printConsole(state, ". ");
    if (source < 0) {
        printOut(state, "\nVarnel disk not in default drive\n");
        return 1;
    }

    // Whole-file mode reads the file in one request when memory allows;
    // otherwise it is copied in 512-byte blocks.
    std::uint32_t wholeSize = static_cast<std::uint32_t>(size) + blockSize;
    std::uint32_t available = dos.memoryAvailable();
    bool blockMode = available < wholeSize;
    if (blockMode && available < blockSize) {
        printOut(state, "\nInsufficient Memory for installation\n");
        return failCopy(state, source);
    }
    std::vector<std::uint8_t> buffer(blockMode ? blockSize : wholeSize, 0);

    std::int64_t wholeCount = 0;
    if (!blockMode) {
        wholeCount = dos.readFile(source, buffer.data(), wholeSize);
        if (wholeCount < 0) {
            printOut(state, "\nError reading %s from Varnel Disk\n", sourceName);
            return failCopy(state, source);
        }
        // The file must still be the one that was sized.
        if (wholeCount + blockSize < static_cast<std::uint32_t>(size) || wholeCount > size) {
            printOut(state, "\nInvalid file %s on Varnel Disk\n", sourceName);
            return failCopy(state, source);
        }
        printConsole(state, ". ");
        dos.closeFile(source);
        source = -1;
    }

    // A file that this copy replaces is kept aside until the run succeeds.
    int destination = createOnDestination(state, file, destinationFileName);
    if (destination < 0) {
        printOut(state, "\nUnable to create %s on drive %s\n", destinationFileName, drive);
        return failCopy(state, source);
    }
    printConsole(state, ". ");

    bool readFailed = false;
    bool writeFailed = false;
    bool storedShort = false;
    if (!blockMode) {
        std::uint32_t count = static_cast<std::uint32_t>(wholeCount);
        std::int64_t stored = dos.writeFile(destination, buffer.data(), count);
        writeFailed = stored < 0;
        storedShort = stored >= 0 && stored < count;
    } else {
        for (;;) {
            std::int64_t count = dos.readFile(source, buffer.data(), blockSize);
            if (count <= 0) {
                readFailed = count < 0;
                break;
            }
            std::int64_t stored = dos.writeFile(destination, buffer.data(), static_cast<std::uint32_t>(count));
            if (stored < 0) {
                writeFailed = true;
                break;
            }
            if (stored < count) {
                storedShort = true;
                break;
            }
            printConsole(state, ". ");
        }
    }
    printConsole(state, ". ");

    if (readFailed) {
        printOut(state, "\nError reading %s from Varnel disk\n", sourceName);
        return failCopy(state, source);
    }
    if (writeFailed) {
        printOut(state, "\nError writing %s on drive %s\n", destinationFileName, drive);
        return failCopy(state, source);
    }
    if (storedShort) {
        printOut(state, "\nNot enough room on drive %s\n", drive);
        return failCopy(state, source);
    }
    if (source >= 0) dos.closeFile(source);
    int finished = finishOnDestination(state, file);
    if (finished == -1) {
        printOut(state, "\nError writing %s on drive %s\n", destinationFileName, drive);
        return 1;
    }
    if (finished != 0) {
        printOut(state, "\nUnable to create %s on drive %s\n", destinationFileName, drive);
        return 1;
    }
    printOut(state, " Completed\n");
    return 0;
}

}  // namespace install
