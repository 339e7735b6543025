// A mutation fuzzer of floppy images for the real install program: clean
// images of every supported size with files on them (made by mformat and
// mcopy) are damaged at random in the boot sector's parameter block, the
// allocation tables, the root directory, the files' bytes or the file's
// length, and install runs on each. Every run must keep the promises made
// for images:
//   - a run that fails, rolls back or is refused leaves the image byte for byte;
//   - a completed run's driver and menu program read back through mtype
//     exactly, every file it does not install reads back as before, and an
//     image that fsck.fat found clean before is clean after;
//   - nothing outside the image changes (its directory, the release disk).
//
//   install_image_fuzz RUNS [SEED]
// A broken promise stops the run with status 1, keeps the image that broke it
// as image-fuzz-SEED-RUN.img in the current directory and says how to run it
// again. The closing line counts the runs by how they ended.
#include "tests/install/fat12_bytes.h"
#include "tests/install/program_runner.h"
#include "tests/install/shell_tools.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // path on the image ("DOCS/NOTE.TXT") -> contents

// A tool's standard output alone: what mdir lists and mtype reads.
ToolResult quietTool(const std::string& command) { return runTool(command, false); }

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of an image that mtools can read, subdirectories included.
Files imageFiles(const fs::path& image) {
    Files files;
    ToolResult listing = quietTool(quoted(MDIR_PROGRAM) + " -/ -a -b -i " + quoted(image) + " ::");
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("::/", 0) != 0 || line.back() == '/') continue;
        std::string name = line.substr(3);
        ToolResult read =
            quietTool(quoted(MTYPE_PROGRAM) + " -i " + quoted(image) + " " + quoted(fs::path("::" + name)));
        if (read.status == 0) files[name] = read.output;
    }
    return files;
}

bool fsckClean(const fs::path& image) {
    return quietTool(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(image)).status == 0;
}

// The release disk of the runs: small files, VARNEL.COM over several clusters.
Files releaseFiles() {
    Files all;
    for (const char* name : {"P_LOTUS.COM", "P_PE.COM", "P_PLAIN.COM", "PLAIN.COM", "PE.PRO", "PE.HLP", "ALTDRIVE.COM"})
        all[name] = std::string("release file ") + name + "\r\n\x1A";
    std::string driver;
    for (int i = 0; i < 2600; ++i) driver += static_cast<char>(i * 7 + 3);
    all["VARNEL.COM"] = driver;
    return all;
}

struct Application {
    const char* word;
    const char* menus;  // the menu program it installs
};
constexpr Application applications[] = {{"LOTUS", "P_LOTUS.COM"}, {"PE", "P_PE.COM"}, {"PLAIN", "P_PLAIN.COM"}};

// The names a run may write, rename or delete: every other file keeps its bytes.
bool installTouches(const std::string& name) {
    static const char* const touched[] = {"AUTOEXEC.BAT", "AUTOEXEC.OLD", "MOUSE.BAT",   "VARNEL.COM",
                                          "P_LOTUS.COM",  "P_PE.COM",     "P_PLAIN.COM", "PE.PRO",
                                          "PE.HLP",       "PLAIN.COM",    "ALTDRIVE.COM"};
    if (std::find(std::begin(touched), std::end(touched), name) != std::end(touched)) return true;
    return name.rfind("INSTAL", 0) == 0 && name.ends_with(".$$$");
}

struct Base {
    const char* format;
    std::string bytes;  // a clean image with files on it
};

class Fuzzer {
public:
    Fuzzer(fs::path root, unsigned seed) : root_(std::move(root)), seed_(seed), random_(seed) {}

    bool prepare() {
        fs::remove_all(root_);
        fs::create_directories(root_ / "rel");
        fs::create_directories(root_ / "disk");
        fs::create_directories(root_ / "put");
        release_ = releaseFiles();
        for (const auto& [name, contents] : release_) writeBytes(root_ / "rel" / name, contents);
        writeBytes(root_ / "input", "x");
        const Files mine = {{"AUTOEXEC.BAT", "PATH C:\\DOS\r\nPROMPT $P$G\r\n"},
                            {"VARNEL.COM", std::string(3000, 'o')},
                            {"README.TXT", std::string(1800, 'r')},
                            {"SMALL.DAT", "s"}};
        for (const auto& [name, contents] : mine) writeBytes(root_ / "put" / name, contents);
        writeBytes(root_ / "put" / "a long name.txt", "long");
        writeBytes(root_ / "put" / "NOTE.TXT", std::string(700, 'n'));
        for (const char* format : {"160", "180", "320", "360", "720", "1200", "1440"}) {
            fs::path image = root_ / "base.img";
            fs::remove(image);
            std::string on = " -i " + quoted(image);
            bool made = quietTool(quoted(MFORMAT_PROGRAM) + " -C -f " + format + on + " ::").status == 0;
            for (const char* name : {"AUTOEXEC.BAT", "VARNEL.COM", "README.TXT", "a long name.txt", "SMALL.DAT"})
                made = made &&
                       quietTool(quoted(MCOPY_PROGRAM) + on + " " + quoted(root_ / "put" / name) + " ::/").status == 0;
            made =
                made && quietTool(quoted(MMD_PROGRAM) + on + " ::DOCS").status == 0 &&
                quietTool(quoted(MCOPY_PROGRAM) + on + " " + quoted(root_ / "put" / "NOTE.TXT") + " ::DOCS/").status ==
                    0;
            if (!made || !fsckClean(image)) {
                std::fprintf(stderr, "cannot make the %s KB image with mtools\n", format);
                return false;
            }
            bases_.push_back({format, readWholeFile(image)});
            fs::remove(image);
        }
        return true;
    }

    // One run; false when a promise broke.
    bool once(int number) {
        const Base& base = bases_[pick(bases_.size())];
        std::string bytes = base.bytes;
        std::string damage = mutate(bytes);
        const Application& application = applications[pick(std::size(applications))];
        const fs::path image = root_ / "disk" / "boot.img";
        writeBytes(image, bytes);
        ::chmod(image.c_str(), 0644);
        const bool wasClean = fsckClean(image);

        ProgramOutcome outcome = runInstallProgram(root_, {"--drive", "B=" + image.string(), application.word});
        std::string broken;
        const std::string after = readWholeFile(image);
        if (outcome.status == 0) {
            ++completed_;
            writeBytes(root_ / "before.img", bytes);
            const Files before = imageFiles(root_ / "before.img");
            fs::remove(root_ / "before.img");
            const Files now = imageFiles(image);
            for (const char* name : {"VARNEL.COM", application.menus}) {
                auto found = now.find(name);
                if (found == now.end() || found->second != release_.at(name))
                    broken += std::string(name) + " does not read back as the release's\n";
            }
            for (const auto& [name, contents] : before) {
                if (installTouches(name)) continue;
                auto found = now.find(name);
                if (found == now.end() || found->second != contents) broken += name + " is not as it was\n";
            }
            if (wasClean && !fsckClean(image)) broken += "fsck.fat finds the image damaged after a completed run\n";
            if (outcome.out.find("complete\n") == std::string::npos) broken += "status 0 without \"complete\"\n";
        } else if (outcome.status == 1 || outcome.status == 2) {
            ++(outcome.status == 1 ? failed_ : refused_);
            if (after != bytes) broken += "the image changed, status " + std::to_string(outcome.status) + "\n";
            if (outcome.out.find("complete\n") != std::string::npos) broken += "\"complete\" with a failure\n";
        } else {
            broken += "exit status " + std::to_string(outcome.status) + "\n";
        }
        if (std::distance(fs::directory_iterator(root_ / "disk"), fs::directory_iterator()) != 1)
            broken += "a file left beside the image\n";
        for (const auto& [name, contents] : release_) {
            if (readWholeFile(root_ / "rel" / name) != contents) broken += "the release's " + name + " changed\n";
        }
        if (broken.empty()) return true;
        std::string kept = "image-fuzz-" + std::to_string(seed_) + "-" + std::to_string(number) + ".img";
        writeBytes(kept, bytes);
        std::fprintf(stderr,
                     "run %d (seed %u): %s KB image, %s, install %s: status %d\n%s"
                     "standard output:\n%s\nstandard error:\n%s\nthe damaged image is kept as %s\n",
                     number, seed_, base.format, damage.c_str(), application.word, outcome.status, broken.c_str(),
                     outcome.out.c_str(), outcome.err.c_str(), kept.c_str());
        for (auto& entry : fs::directory_iterator(root_ / "disk"))
            if (entry.path() != image) fs::remove_all(entry.path());
        return false;
    }

    void summary(int runs) const {
        std::printf("image fuzz, seed %u: %d runs: %d completed, %d rolled back, %d refused\n", seed_, runs, completed_,
                    failed_, refused_);
    }

private:
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    std::uint32_t number(std::uint32_t most) { return std::uniform_int_distribution<std::uint32_t>(0, most)(random_); }

    static std::uint16_t word(const std::string& bytes, std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    }

    // Sets a 12-bit entry of the allocation tables at `table` (of `tableBytes`) in `copies` copies.
    static void setEntry(std::string& bytes, std::size_t table, std::size_t tableBytes, unsigned copies,
                         std::uint32_t cluster, std::uint16_t value) {
        for (unsigned copy = 0; copy < copies; ++copy) {
            if (!putClusterEntry(bytes, table + copy * tableBytes, cluster, value)) return;
        }
    }

    // One to three kinds of damage (sometimes none); says what was done.
    std::string mutate(std::string& bytes) {
        // The layout as the clean image's parameter block gives it.
        const std::size_t reserved = word(bytes, 14), fats = static_cast<unsigned char>(bytes[16]);
        const std::size_t rootEntries = word(bytes, 17), perFat = word(bytes, 22);
        const std::size_t table = reserved * 512, tableBytes = perFat * 512;
        const std::size_t root = table + fats * tableBytes, data = root + rootEntries * 32;
        const std::uint32_t clusters =
            static_cast<std::uint32_t>((bytes.size() - data) / 512 / static_cast<unsigned char>(bytes[13]));
        std::string said;
        const std::uint32_t count = number(3);
        for (std::uint32_t i = 0; i < count; ++i) {
            switch (number(5)) {
            case 0: {  // a byte of the parameter block
                std::size_t at = 11 + number(50);
                bytes[at] = static_cast<char>(number(255));
                said += "boot byte " + std::to_string(at) + "; ";
                break;
            }
            case 1: {  // an entry of the tables: free, bad, the end, another cluster or any value
                std::uint32_t cluster = number(std::min<std::uint32_t>(clusters + 1, 40));
                const std::uint16_t values[] = {0,
                                                0xFF7,
                                                0xFFF,
                                                static_cast<std::uint16_t>(number(0xFFF)),
                                                static_cast<std::uint16_t>(2 + number(12)),
                                                static_cast<std::uint16_t>(cluster)};
                std::uint16_t value = values[number(5)];
                unsigned copies = number(3) == 0 ? 1 : static_cast<unsigned>(fats);
                setEntry(bytes, table, tableBytes, copies, cluster, value);
                said += "cluster " + std::to_string(cluster) + " = " + std::to_string(value) +
                        (copies == 1 ? " in the first table; " : "; ");
                break;
            }
            case 2: {  // a field of a root entry
                std::size_t slot = number(9);
                std::size_t at = root + slot * 32;
                const std::size_t fields[] = {0, 0, 1, 11, 26, 26, 28, 29};
                std::size_t field = fields[number(7)];
                char value = static_cast<char>(number(255));
                if (field == 0) {
                    const char firsts[] = {0, static_cast<char>(0xE5), 0x05, 'Q', 0x1B};
                    value = firsts[number(4)];
                }
                if (field == 26) value = static_cast<char>(number(14));
                bytes[at + field] = value;
                said += "root slot " + std::to_string(slot) + " byte " + std::to_string(field) + "; ";
                break;
            }
            case 3: {  // the bytes of a file: still a clean image
                std::size_t at =
                    data + number(static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - data, 8192) - 1));
                bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
                said += "data byte " + std::to_string(at) + "; ";
                break;
            }
            case 4: {  // the file's length
                if (number(1) == 0) {
                    bytes.resize(bytes.size() - 512 * (1 + number(3)));
                } else {
                    bytes.append(512 * (1 + number(3)), '\0');
                }
                said += "length " + std::to_string(bytes.size()) + "; ";
                return said;  // the layout above no longer holds
            }
            default:  // the boot sector's signature bytes
                bytes[number(2)] = static_cast<char>(number(255));
                said += "jump bytes; ";
                break;
            }
        }
        return said.empty() ? "undamaged" : said;
    }

    fs::path root_;
    unsigned seed_;
    std::mt19937 random_;
    Files release_;
    std::vector<Base> bases_;
    int completed_ = 0, failed_ = 0, refused_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: install_image_fuzz RUNS [SEED]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const unsigned seed =
        argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : std::random_device{}();
    Fuzzer fuzzer(fs::temp_directory_path() / ("install-image-fuzz-" + std::to_string(::getpid())), seed);
    int status = 0;
    int done = 0;
    if (!fuzzer.prepare()) {
        status = 1;
    } else {
        for (; done < runs; ++done) {
            if (!fuzzer.once(done)) {
                std::fprintf(stderr, "again: install_image_fuzz %d %u\n", done + 1, seed);
                status = 1;
                ++done;
                break;
            }
        }
    }
    fuzzer.summary(done);
    fs::remove_all(fs::temp_directory_path() / ("install-image-fuzz-" + std::to_string(::getpid())));
    return status;
}
