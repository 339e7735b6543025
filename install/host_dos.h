// The DOS services on a modern host: drive letters map to directories or
// FAT12 floppy images given with --drive, the release disk (the DOS default
// drive) is the current directory or the one given with --release, standard
// output is the console and standard input the keyboard.
#pragma once

#include "install/dos_services.h"
#include "install/fat12_image.h"
#include "install/host_calls.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace install {

// Names on a drive never reach outside its directory: a DOS name has no
// path in it, and no symbolic link is followed when a file is created or
// written. A link is a file like any other to a rename or a delete (the link
// itself is renamed or deleted); a file is read through a link, which writes
// nothing. Only "no such file" is "not found": any other failure of a lookup
// (an unreadable directory, a failing stat) fails the service that asked.
//
// A drive whose path is a regular file is a FAT12 floppy image
// (fat12_image.h): its names are those of the root directory, stored upper
// case as DOS stores them; the image file is rewritten, whole and safely,
// only by flushDirectory. The release disk as an image is only read.
class HostDos : public DosServices {
public:
    // drives: upper-case letter -> directory or image; every file call goes
    // through calls; the release disk (drive 0, the default drive) is
    // releaseDirectory, a directory or an image.
    explicit HostDos(std::map<char, std::string> drives, HostCalls& calls = systemCalls(),
                     std::string releaseDirectory = ".");

    // Reads every drive and the release disk that is a regular file as a
    // floppy image, and checks that the release disk is there. Called once
    // before the installer starts; false with a one-line reason ("B=x.img:
    // not a FAT12 floppy image: ...") for anything that is not usable.
    bool attachImages(std::string& error);
    // The image of a drive (0: the release disk), or nullptr.
    Fat12Volume* volumeOf(int drive) const;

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

protected:
    // A problem of the host under the DOS services (an image that could not
    // be written): one line on standard error.
    virtual void hostProblem(const std::string& text);

private:
    // What a lookup found under one DOS name.
    enum class Found {
        file,    // a file (a regular file or a symbolic link): entry says which
        other,   // no file, but something else holds the name (a directory)
        none,    // nothing of that name
        failed,  // the disk did not say
    };
    struct Entry {
        std::string path;   // directory + "/" + the name as the host spells it
        std::string name;   // the name as the host spells it
        bool link = false;  // a symbolic link (never followed to write)
        off_t size = 0;     // of a regular file
    };

    // The host directory of a drive (0: the default drive), if it has one.
    std::optional<std::string> directoryOf(int drive) const;
    // Looks a DOS name up in the directory of its drive, without regard to
    // case (an exact match first) and without following links.
    Found lookUp(const DosName& name, Entry& entry) const;
    // Whether anything at all (a file, a link, a directory) holds a DOS name
    // in the directory of its drive; Found::file when something does.
    Found nameTaken(const DosName& name) const;
    // The names in a directory that equal a DOS name text without regard to
    // case, sorted; false when the listing could not be read to its end.
    bool listMatches(const std::string& directory, const char* text, std::vector<std::string>& matches) const;
    // One line on standard error: a release file is not where it was looked for.
    void noteMissingReleaseFile(const DosName& name) const;
    // Parses a full name and checks its drive; false for anything else.
    bool parseFull(const char* text, DosName& name);

    // The image and its own handle behind a handle of an image file.
    struct ImageHandle {
        Fat12Volume* volume;
        int handle;
    };
    // The open image file of a handle, or nullptr for a host file handle.
    const ImageHandle* imageHandle(int handle) const;
    // How imageOpen opens a file on an image.
    enum class ImageOpening {
        read,       // an existing file, for reading
        create,     // a new empty file, replacing one of the same name
        createNew,  // a new empty file, refused when the name is taken
    };
    // Opens or creates a file on an image drive: a handle of ours, or -1.
    int imageOpen(const char* name, ImageOpening how);

    std::map<char, std::string> drives_;
    HostCalls& calls_;
    std::string releaseDirectory_;
    std::map<int, std::unique_ptr<Fat12Volume>> volumes_;  // drive (0: release) -> its image
    std::map<int, ImageHandle> imageHandles_;              // handles of files on images
    int nextImageHandle_ = imageHandleBase;

    // Handles of image files lie far above the host's own descriptors.
    static constexpr int imageHandleBase = 1 << 24;
};

}  // namespace install
