// The floppy image reader's libFuzzer target. The input picks a clean image
// (160 KB or 720 KB, with files, a long name and a subdirectory, made once by
// mformat and mcopy) and damages it: each four bytes after the first put a
// byte at an offset, most of them in the boot sector, the tables and the root
// directory. The image is then read as a writable drive. One that is refused
// must be left as it was; one that is taken is changed as install changes a
// disk (files read, a file written, one renamed, one deleted), written, and
// must read back undamaged with the new file's bytes: install never makes
// damage of its own.
#include "install/fat12_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace install;  // the tests name the installer's records and services as it does

namespace fs = std::filesystem;

namespace {

fs::path workDirectory() {
    static const fs::path directory = fs::temp_directory_path() / ("install-volume-fuzz-" + std::to_string(::getpid()));
    return directory;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> bases;

// The host's calls, but a flush to the disk only succeeds: the runs need no
// durability, and a real flush a run would make the fuzzer crawl.
class QuickCalls : public HostCalls {
public:
    int fsync(int) override { return 0; }
};
QuickCalls calls;

std::string makeBase(const char* format) {
    const fs::path image = workDirectory() / "base.img";
    const fs::path put = workDirectory() / "put";
    fs::create_directories(put);
    writeAll(put / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    writeAll(put / "VARNEL.COM", std::string(3000, 'v'));
    writeAll(put / "a long name.txt", "long");
    writeAll(put / "NOTE.TXT", std::string(700, 'n'));
    std::string on = " -i '" + image.string() + "'";
    std::string commands = std::string(MFORMAT_PROGRAM) + " -C -f " + format + on + " :: && " + MCOPY_PROGRAM + on +
                           " '" + (put / "AUTOEXEC.BAT").string() + "' '" + (put / "VARNEL.COM").string() + "' '" +
                           (put / "a long name.txt").string() + "' ::/ && mmd" + on + " ::DOCS && " + MCOPY_PROGRAM +
                           on + " '" + (put / "NOTE.TXT").string() + "' ::DOCS/";
    fs::remove(image);
    if (std::system(commands.c_str()) != 0) std::abort();
    std::string bytes = readAll(image);
    fs::remove(image);
    return bytes;
}

// Opens, reads and closes a file; false for a damaged chain.
bool readWhole(Fat12Volume& volume, const FatName& name) {
    int handle = volume.openFile(name);
    if (handle < 0) return true;
    char buffer[1024];
    std::int64_t got = 0;
    while ((got = volume.readFile(handle, buffer, sizeof buffer)) > 0) {}
    volume.closeFile(handle);
    return got == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::create_directories(workDirectory());
    bases = {makeBase("160"), makeBase("720")};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string bytes = bases[data[0] % bases.size()];
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        std::uint32_t offset = data[at] | data[at + 1] << 8 | (data[at + 2] & 0x7F) << 16;
        // Mostly the first 12 KB: the boot sector, the tables and the root.
        offset %= (data[at + 2] & 0x80) != 0 ? static_cast<std::uint32_t>(bytes.size()) : 12288u;
        bytes[offset] = static_cast<char>(data[at + 3]);
    }
    if (size % 4 == 2) bytes.resize(bytes.size() - 512);  // the file's length too, now and then
    const fs::path image = workDirectory() / "disk" / "boot.img";
    fs::create_directories(image.parent_path());
    writeAll(image, bytes);

    std::string error;
    {
        Fat12Volume volume(calls);
        if (!volume.load(image.string(), true, error)) {
            if (readAll(image) != bytes) std::abort();  // a refused image is left as it was
            return 0;
        }
        // What install does to a disk, through the volume's services.
        const FatName autoexec = fatNameOf("AUTOEXEC", "BAT"), old = fatNameOf("AUTOEXEC", "OLD");
        const FatName driver = fatNameOf("VARNEL", "COM"), menus = fatNameOf("P_PLAIN", "COM");
        if (!readWhole(volume, autoexec) || !readWhole(volume, driver)) std::abort();  // chains were checked
        volume.rename(autoexec, old);
        volume.remove(driver);
        int handle = volume.createFile(menus, false);
        std::string written(2500, 'm');
        if (handle >= 0) {
            std::int64_t stored = volume.writeFile(handle, written.data(), static_cast<std::uint32_t>(written.size()));
            written.resize(static_cast<std::size_t>(stored < 0 ? 0 : stored));
            volume.closeFile(handle);
        }
        if (volume.flush() != 0) return 0;
        // Read back: undamaged, with the new file's bytes.
        Fat12Volume again(calls);
        if (!again.load(image.string(), true, error)) {
            std::fprintf(stderr, "install damaged an image it took: %s\n", error.c_str());
            std::abort();
        }
        if (handle >= 0) {
            int reading = again.openFile(menus);
            std::string back(written.size() + 1, '\0');
            std::int64_t got = again.readFile(reading, back.data(), static_cast<std::uint32_t>(back.size()));
            if (reading < 0 || got != static_cast<std::int64_t>(written.size()) ||
                back.substr(0, written.size()) != written)
                std::abort();
            again.closeFile(reading);
        }
    }
    return 0;
}
