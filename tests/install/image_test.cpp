// FAT12 floppy images as drives: images made by mkfs.fat and mformat, the
// real install run on them end to end, read back with mtools and checked by
// fsck.fat; images that are no floppy refused; the DOS rules of the root
// directory; full disks and full root directories rolled back to the very
// bytes; and the faults: every host call of the image path failing, every
// DOS service failing, and the process killed at every host call.
#include "tests/install/fat12_bytes.h"
#include "install/fat12_image.h"
#include "tests/install/host_faults.h"
#include "tests/install/program_runner.h"
#include "tests/install/shell_tools.h"
#include "tests/install/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using hostfaults::Fault;
using hostfaults::FaultyCalls;

namespace {

using Files = std::map<std::string, std::string>;  // DOS name -> contents

std::string readBytes(const fs::path& path) { return readWholeFile(path); }

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A command with {} standing for the image.
std::string withImage(std::string command, const fs::path& image) {
    std::size_t at = command.find("{}");
    return command.replace(at, 2, quoted(image));
}

// mkfs.fat and mformat, found by the build.
std::string toolCommand(const std::string& command) {
    if (command.rfind("mkfs.fat ", 0) == 0) return quoted(MKFS_FAT_PROGRAM) + command.substr(8);
    if (command.rfind("mformat ", 0) == 0) return quoted(MFORMAT_PROGRAM) + command.substr(7);
    return command;
}

void makeImage(const fs::path& image, const std::string& command) {
    fs::remove(image);
    ToolResult made = runTool(withImage(toolCommand(command), image));
    ASSERT_EQ(made.status, 0) << command << "\n" << made.output;
}

// Puts files on an image with mcopy, under their DOS names.
void copyOnto(const fs::path& image, const Files& files, const fs::path& scratch) {
    fs::create_directories(scratch);
    std::string command = quoted(MCOPY_PROGRAM) + " -i " + quoted(image);
    for (const auto& [name, contents] : files) {
        writeBytes(scratch / name, contents);
        command += " " + quoted(scratch / name);
    }
    ToolResult copied = runTool(command + " ::/");
    ASSERT_EQ(copied.status, 0) << copied.output;
    fs::remove_all(scratch);
}

// Every file of the root directory as mtools reads it, hidden ones included.
Files imageFiles(const fs::path& image) {
    Files files;
    ToolResult listing = runTool(quoted(MDIR_PROGRAM) + " -a -b -i " + quoted(image) + " ::");
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("::/", 0) != 0 || line.back() == '/') continue;  // a directory
        std::string name = line.substr(3);
        ToolResult read = runTool(quoted(MTYPE_PROGRAM) + " -i " + quoted(image) + " " + quoted(fs::path("::" + name)));
        EXPECT_EQ(read.status, 0) << name;
        files[name] = read.output;
    }
    return files;
}

// fsck.fat finds nothing wrong: its version and one summary line, status 0.
void expectClean(const fs::path& image) {
    ToolResult check = runTool(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(image));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(
        std::regex_match(check.output, std::regex("fsck\\.fat [^\n]*\n[^\n]*: [0-9]+ files, [0-9]+/[0-9]+ clusters\n")))
        << check.output;
}

Fat12Layout layoutOf(const fs::path& image) {
    std::string bytes = readBytes(image);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    Fat12Layout layout{};
    std::string reason;
    EXPECT_TRUE(readFat12Layout(data, data.size(), layout, reason)) << reason;
    return layout;
}

// A root of its own: rel (the release disk) and whatever a test puts there.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : root_(fs::temp_directory_path() / ("install-image-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "rel");
        fs::create_directories(root_ / "disk");
        for (const auto& [file, contents] : release()) writeBytes(root_ / "rel" / file, contents);
    }
    ~Scratch() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }
    fs::path image() const { return root_ / "disk" / "boot.img"; }  // alone in its directory
    fs::path rel() const { return root_ / "rel"; }

    // Files of several clusters (VARNEL.COM), of one, and of under one.
    static const Files& release() {
        static const Files files = [] {
            Files all;
            for (const char* name :
                 {"P_LOTUS.COM", "P_PE.COM", "P_PLAIN.COM", "PLAIN.COM", "PE.PRO", "PE.HLP", "ALTDRIVE.COM"}) {
                all[name] = std::string("release file ") + name + "\r\n\x1A";
            }
            std::string driver;
            for (int i = 0; i < 1500; ++i) driver += static_cast<char>(i * 7 + 3);
            all["VARNEL.COM"] = driver;
            return all;
        }();
        return files;
    }

private:
    fs::path root_;
};

// The real install with B: the given path and one key on standard input.
ProgramOutcome installOnto(const Scratch& scratch, const fs::path& drive, const std::vector<std::string>& words,
                           const std::vector<std::string>& options = {}) {
    writeBytes(scratch.root() / "input", "x");
    std::vector<std::string> all = {"--drive", "B=" + drive.string()};
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), words.begin(), words.end());
    return runInstallProgram(scratch.root(), all);
}

Files directoryFiles(const fs::path& directory) {
    Files files;
    for (const auto& entry : fs::directory_iterator(directory))
        files[entry.path().filename()] = readBytes(entry.path());
    return files;
}

// ---- Formats that are accepted ------------------------------------------------

struct Format {
    const char* name;
    const char* command;  // makes the image {}
};

class AcceptedImage : public testing::TestWithParam<Format> {};

// The same installation onto the image and onto a directory holding the same
// files: the same transcript, the same files byte for byte (AUTOEXEC.BAT
// backed up and rewritten), fsck.fat content, and the image keeps its mode.
TEST_P(AcceptedImage, InstallsAsOnADirectory) {
    Scratch scratch(GetParam().name);
    makeImage(scratch.image(), GetParam().command);
    ASSERT_FALSE(HasFailure());
    const Files before = {{"AUTOEXEC.BAT", "REM the user's own\r\n"}, {"README.TXT", "unrelated"}};
    copyOnto(scratch.image(), before, scratch.root() / "put");
    ::chmod(scratch.image().c_str(), 0604);
    fs::create_directories(scratch.root() / "b");
    for (const auto& [name, contents] : before) writeBytes(scratch.root() / "b" / name, contents);

    const ProgramOutcome onImage = installOnto(scratch, scratch.image(), {"LOTUS"});
    const ProgramOutcome onDirectory = installOnto(scratch, scratch.root() / "b", {"LOTUS"});
    EXPECT_EQ(onImage.status, 0) << onImage.out << onImage.err;
    EXPECT_EQ(onImage.err, "");
    EXPECT_EQ(onImage.out, onDirectory.out);
    EXPECT_NE(onImage.out.find("B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n"), std::string::npos) << onImage.out;
    const Files installed = directoryFiles(scratch.root() / "b");
    EXPECT_EQ(installed.at("AUTOEXEC.OLD"), before.at("AUTOEXEC.BAT"));
    EXPECT_EQ(imageFiles(scratch.image()), installed);
    expectClean(scratch.image());
    struct stat info {};
    ASSERT_EQ(::stat(scratch.image().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(fs::directory_iterator(scratch.root() / "disk")->path(), scratch.image()) << "a file left beside";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AcceptedImage,
    testing::Values(
        Format{"mkfs_1440", "mkfs.fat -C {} 1440"}, Format{"mkfs_1200", "mkfs.fat -C {} 1200"},
        Format{"mkfs_720", "mkfs.fat -C {} 720"}, Format{"mkfs_360", "mkfs.fat -C {} 360"},
        Format{"mkfs_320", "mkfs.fat -C {} 320"}, Format{"mkfs_160", "mkfs.fat -C {} 160"},
        Format{"mkfs_1440_one_table_2_sectors_112_entries", "mkfs.fat -f 1 -s 2 -r 112 -C {} 1440"},
        Format{"mkfs_720_4_sectors_16_entries", "mkfs.fat -s 4 -r 16 -C {} 720"},
        Format{"mformat_1440_labelled", "mformat -C -f 1440 -v KESTRIX -i {} ::"},
        Format{"mformat_1200", "mformat -C -f 1200 -i {} ::"}, Format{"mformat_720", "mformat -C -f 720 -i {} ::"},
        Format{"mformat_360", "mformat -C -f 360 -i {} ::"}, Format{"mformat_320", "mformat -C -f 320 -i {} ::"},
        Format{"mformat_180", "mformat -C -f 180 -i {} ::"}, Format{"mformat_160", "mformat -C -f 160 -i {} ::"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Images that are refused --------------------------------------------------

struct Refusal {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes the image
    const char* reason;                         // what the message says
    bool release = false;                       // given as --release rather than as B:
    bool damaged = false;                       // fsck.fat -n finds it damaged too
};

void patch(const fs::path& image, std::size_t offset, const std::string& bytes) {
    std::string all = readBytes(image);
    all.replace(offset, bytes.size(), bytes);
    writeBytes(image, all);
}

// Sets the entry of a cluster in the first `copies` allocation tables.
void setClusterEntryIn(std::string& all, const Fat12Layout& layout, std::uint32_t cluster, std::uint16_t value,
                       std::uint32_t copies = 4) {
    for (std::uint32_t copy = 0; copy < std::min<std::uint32_t>(copies, layout.fatCount); ++copy)
        putClusterEntry(all, layout.fatOffset + copy * layout.sectorsPerFat * 512u, cluster, value);
}

void setClusterEntry(const fs::path& image, std::uint32_t cluster, std::uint16_t value, std::uint32_t copies = 4) {
    std::string all = readBytes(image);
    setClusterEntryIn(all, layoutOf(image), cluster, value, copies);
    writeBytes(image, all);
}

// Where the root directory entry of an 11-character directory name lies.
std::size_t rootEntryOffset(const fs::path& image, const std::string& name) {
    const Fat12Layout layout = layoutOf(image);
    const std::string all = readBytes(image);
    for (std::size_t slot = 0; slot < layout.rootEntries; ++slot) {
        std::size_t at = layout.rootOffset + slot * 32;
        if (all.compare(at, 11, name) == 0) return at;
    }
    ADD_FAILURE() << name << " is not in the root directory";
    return 0;
}

// A fresh image of the command with the files on it, the first on cluster 2
// and the rest after it in the order of their names.
std::function<void(const fs::path&)> imageWith(const char* command, Files files,
                                               std::function<void(const fs::path&)> damage) {
    return [=](const fs::path& image) {
        makeImage(image, command);
        for (const auto& file : files) copyOnto(image, {file}, image.parent_path() / "put");
        damage(image);
    };
}

const Files varnel5000 = {{"VARNEL.COM", std::string(5000, 'v')}};  // clusters 2 to 11 of a 1.44 MB image
const Files twoSmallFiles = {{"A.TXT", "first"}, {"B.TXT", "second"}};

class RefusedImage : public testing::TestWithParam<Refusal> {};

// One line on standard error, exit status 2, nothing on standard output, and
// the file as it was.
TEST_P(RefusedImage, WithOneLineAndStatus2) {
    const Refusal& c = GetParam();
    Scratch scratch(c.name);
    c.make(scratch.image());
    ASSERT_FALSE(HasFailure());
    const std::string bytes = readBytes(scratch.image());
    fs::create_directories(scratch.root() / "b");
    const ProgramOutcome outcome =
        c.release ? installOnto(scratch, scratch.root() / "b", {"LOTUS"}, {"--release", scratch.image().string()})
                  : installOnto(scratch, scratch.image(), {"LOTUS"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    const std::string prefix =
        std::string("mouse-install: ") + (c.release ? "--release " : "B=") + scratch.image().string() + ": ";
    EXPECT_TRUE(outcome.err.starts_with(prefix)) << outcome.err;
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.find('\x1B'), std::string::npos) << "a byte of the image reached the terminal raw";
    EXPECT_EQ(readBytes(scratch.image()), bytes);
    if (c.damaged) {
        ToolResult check = runTool(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(scratch.image()));
        EXPECT_NE(check.status, 0) << "fsck.fat finds nothing wrong:\n" << check.output;
    }
}

auto image1440 = [](const fs::path& image) { makeImage(image, "mkfs.fat -C {} 1440"); };

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImage,
    testing::Values(
        Refusal{"junk",
                [](const fs::path& image) {
                    std::string junk(1474560, 0);
                    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 31 + i / 512);
                    writeBytes(image, junk);
                },
                "no BIOS parameter block"},
        Refusal{"empty", [](const fs::path& image) { writeBytes(image, ""); }, "holds 0 bytes"},
        Refusal{"fat16", [](const fs::path& image) { makeImage(image, "mkfs.fat -F 16 -C {} 20000"); },
                "holds 20480000 bytes"},
        Refusal{"fat16_named",
                [](const fs::path& image) {
                    image1440(image);
                    patch(image, 54, "FAT16   ");
                },
                "the file system FAT16"},
        Refusal{"longer_than_its_volume",
                [](const fs::path& image) {
                    image1440(image);
                    std::ofstream(image, std::ios::binary | std::ios::app) << std::string(512, 0);
                },
                "holds 1475072 bytes"},
        // mkfs.fat makes a 180 KB image hold a volume of 352 sectors.
        Refusal{"volume_smaller_than_the_file", [](const fs::path& image) { makeImage(image, "mkfs.fat -C {} 180"); },
                "gives 352 sectors, but the file holds 360"},
        Refusal{"sector_size",
                [](const fs::path& image) {
                    image1440(image);
                    patch(image, 11, std::string("\x00\x04", 2));
                },
                "1024 bytes per sector"},
        Refusal{"too_many_clusters",
                [](const fs::path& image) {
                    image1440(image);
                    patch(image, 22, std::string("\x01\x00", 2));
                },
                "an allocation table too small"},
        Refusal{"table_without_media_byte",
                [](const fs::path& image) {
                    image1440(image);
                    patch(image, 512, std::string("\x00", 1));
                },
                "does not begin with the media byte"},
        Refusal{"symbolic_link",
                [](const fs::path& image) {
                    image1440(image.parent_path() / "real.img");
                    fs::create_symlink("real.img", image);
                },
                "symbolic link"},
        Refusal{"release_junk", [](const fs::path& image) { writeBytes(image, std::string(368640, 'x')); },
                "no BIOS parameter block", true},
        // Bytes of the image are never shown raw.
        Refusal{"file_system_label_with_an_escape",
                [](const fs::path& image) {
                    image1440(image);
                    patch(image, 54, "FAT\n\x1B[2J");
                },
                "the file system FAT\\n\\e"},
        // Damage that install would write into: refused before anything is written.
        Refusal{
            "file_on_a_cluster_marked_free",
            imageWith("mkfs.fat -C {} 1440", varnel5000, [](const fs::path& image) { setClusterEntry(image, 4, 0); }),
            "a damaged FAT12 image: cluster 4 of VARNEL.COM is marked free; nothing was written "
            "(check and repair it with fsck.fat)",
            false, true},
        Refusal{"small_file_on_a_cluster_marked_free",
                imageWith("mformat -C -f 160 -i {} ::", {{"X.TXT", "the user's words"}},
                          [](const fs::path& image) { setClusterEntry(image, 2, 0); }),
                "cluster 2 of X.TXT is marked free", false, true},
        Refusal{"cross_linked",
                imageWith("mkfs.fat -C {} 720", twoSmallFiles,
                          [](const fs::path& image) {
                              patch(image, rootEntryOffset(image, "B       TXT") + 26, std::string("\x02\x00", 2));
                          }),
                "B.TXT and A.TXT share cluster 2", false, true},
        Refusal{
            "chain_that_loops",
            imageWith("mkfs.fat -C {} 1440", varnel5000, [](const fs::path& image) { setClusterEntry(image, 11, 2); }),
            "the chain of VARNEL.COM loops at cluster 2", false, true},
        Refusal{"chain_that_leaves_the_disk",
                imageWith("mkfs.fat -C {} 1440", varnel5000,
                          [](const fs::path& image) { setClusterEntry(image, 3, 0xFF0); }),
                "VARNEL.COM leads to cluster 4080, outside the disk", false, true},
        Refusal{"cluster_marked_bad",
                imageWith("mkfs.fat -C {} 1440", varnel5000,
                          [](const fs::path& image) { setClusterEntry(image, 5, 0xFF7); }),
                "cluster 5 of VARNEL.COM is marked bad", false, true},
        Refusal{"size_beyond_the_chain",
                imageWith("mkfs.fat -C {} 720", twoSmallFiles,
                          [](const fs::path& image) {
                              patch(image, rootEntryOffset(image, "A       TXT") + 28,
                                    std::string("\xA0\x86\x01\x00", 4));
                          }),
                "A.TXT holds 100000 bytes in 1 cluster", false, true},
        Refusal{"tables_that_differ",
                imageWith("mkfs.fat -C {} 720", twoSmallFiles,
                          [](const fs::path& image) { setClusterEntry(image, 2, 0, 1); }),
                "its allocation tables differ at cluster 2", false, true},
        Refusal{"in_a_subdirectory",
                [](const fs::path& image) {
                    makeImage(image, "mkfs.fat -C {} 720");
                    ASSERT_EQ(runTool(quoted(MMD_PROGRAM) + " -i " + quoted(image) + " ::SUB").status, 0);
                    writeBytes(image.parent_path() / "Y.TXT", "below");
                    ASSERT_EQ(runTool(quoted(MCOPY_PROGRAM) + " -i " + quoted(image) + " " +
                                      quoted(image.parent_path() / "Y.TXT") + " ::SUB/Y.TXT")
                                  .status,
                              0);
                    fs::remove(image.parent_path() / "Y.TXT");
                    setClusterEntry(image, 3, 0);
                },
                "cluster 3 of SUB\\Y.TXT is marked free", false, true},
        Refusal{"entry_past_the_end_marker",
                imageWith("mkfs.fat -C {} 1440", twoSmallFiles,
                          [](const fs::path& image) {
                              patch(image, rootEntryOffset(image, "A       TXT"), std::string(1, '\0'));
                              setClusterEntry(image, 2, 0);
                          }),
                "B.TXT lies past the end of the root directory (an entry whose first byte is 00h)"},
        Refusal{"name_with_an_escape",
                imageWith("mkfs.fat -C {} 720", {{"X.TXT", "x"}},
                          [](const fs::path& image) {
                              patch(image, rootEntryOffset(image, "X       TXT"), "X\x1B[2J");
                              setClusterEntry(image, 2, 0);
                          }),
                "cluster 2 of X\\e[2J.TXT is marked free", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageOptions, ReleaseThatIsNotThereAndHelp) {
    Scratch scratch("options");
    fs::create_directories(scratch.root() / "b");
    ProgramOutcome missing = installOnto(scratch, scratch.root() / "b", {"LOTUS"}, {"--release", "/nonexistent/rel"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "mouse-install: --release /nonexistent/rel: No such file or directory\n");
    ProgramOutcome help = runInstallProgram(scratch.root(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--drive L=IMAGE"), std::string::npos);
    EXPECT_NE(help.out.find("--release PATH"), std::string::npos);
    // Two drives on one image would overwrite each other.
    makeImage(scratch.image(), "mkfs.fat -C {} 720");
    ProgramOutcome twice =
        installOnto(scratch, scratch.image(), {"LOTUS"}, {"--drive", "C=" + scratch.image().string()});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("the same image as drive"), std::string::npos) << twice.err;
}

// ---- Full disks and full root directories ------------------------------------

struct Full {
    const char* name;
    const char* command;
    std::string words;    // the application
    int freeClusters;     // left free by a filler (-1: fill the root directory instead)
    int rootEntries;      // of the format
    std::string message;  // in the transcript
};

class FullImage : public testing::TestWithParam<Full> {};

// The DOS messages, exit status 1, and the image byte for byte as it was.
TEST_P(FullImage, RollsBackToTheVeryBytes) {
    const Full& c = GetParam();
    Scratch scratch(c.name);
    makeImage(scratch.image(), c.command);
    ASSERT_FALSE(HasFailure());
    const Fat12Layout layout = layoutOf(scratch.image());
    ASSERT_EQ(layout.rootEntries, c.rootEntries);
    Files filler;
    if (c.freeClusters >= 0) {
        filler["FILLER.BIN"] =
            std::string((layout.clusterCount - static_cast<std::uint32_t>(c.freeClusters)) * layout.clusterBytes, 'f');
    } else {  // one root entry left
        char name[16];
        for (int i = 0; i + 1 < c.rootEntries; ++i) {
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            filler[name] = "x";
        }
    }
    copyOnto(scratch.image(), filler, scratch.root() / "put");
    const std::string before = readBytes(scratch.image());

    const ProgramOutcome outcome = installOnto(scratch, scratch.image(), {c.words});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(readBytes(scratch.image()) == before) << "the image changed";
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root() / "disk"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullImage,
    testing::Values(
        // 4096-byte clusters: the estimate of 512-byte records falls short, the copy runs out.
        Full{"copy_runs_out", "mkfs.fat -s 8 -C {} 1440", "PE", 2, 224,
             "Copying PE.PRO to drive B: . . . . \nNot enough room on drive B:\n\nB:P_PE.COM deleted\n"
             "B:VARNEL.COM deleted\nB:PE.PRO deleted\nError detected installing PE\n"},
        Full{"space_check", "mkfs.fat -C {} 1440", "PE", 6, 224,
             "Insufficient space on destination disk\nNeed 7168 Bytes for installation\n"},
        Full{"root_full_1440", "mkfs.fat -C {} 1440", "LOTUS", -1, 224,
             "Copying VARNEL.COM to drive B: . . \nUnable to create VARNEL.COM on drive B:\n\nB:P_LOTUS.COM deleted\n"
             "Error detected installing LOTUS\n"},
        Full{"root_full_360", "mformat -C -f 360 -i {} ::", "LOTUS", -1, 112,
             "Unable to create VARNEL.COM on drive B:\n"},
        Full{"root_full_160", "mformat -C -f 160 -i {} ::", "LOTUS", -1, 64,
             "Unable to create VARNEL.COM on drive B:\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Memory -------------------------------------------------------------------

// The sanitizers keep freed memory and shadow every byte: peak memory says
// nothing of the program there, so the bound is checked in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool plainMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool plainMemory = false;
#else
constexpr bool plainMemory = true;
#endif
#else
constexpr bool plainMemory = true;
#endif

// Gives an image of `command` `entries` root entries that all hold one chain
// over the whole data area (cross-linked), each claiming all of it.
void crossLink(const fs::path& image, std::uint32_t entries) {
    const Fat12Layout layout = layoutOf(image);
    std::string all = readBytes(image);
    for (std::uint32_t cluster = 2; cluster <= layout.clusterCount + 1; ++cluster) {
        setClusterEntryIn(all, layout, cluster,
                          static_cast<std::uint16_t>(cluster == layout.clusterCount + 1 ? 0xFFF : cluster + 1));
    }
    const std::uint32_t size = layout.clusterCount * layout.clusterBytes;
    for (std::uint32_t slot = 0; slot < entries; ++slot) {
        char entry[33];
        std::snprintf(entry, sizeof entry, "F%07uTXT", slot);
        entry[11] = 0x20;
        std::memset(entry + 12, 0, 14);
        entry[26] = 2;
        entry[27] = 0;
        for (int i = 0; i < 4; ++i) entry[28 + i] = static_cast<char>(size >> (8 * i));
        all.replace(layout.rootOffset + slot * 32, 32, entry, 32);
    }
    writeBytes(image, all);
}

// Memory stays within a stated bound of the image's size however the root's
// entries share clusters: a cross-linked root of 1,600 or 8,000 entries is
// refused at once, and an image with 1,600 files of its own installs, each
// within a fixed amount plus six times the image's size of a run on an empty
// image.
TEST(ImageMemory, BoundedByTheImageSize) {
    Scratch scratch("memory");
    makeImage(scratch.image(), "mkfs.fat -C {} 1440");
    const ProgramOutcome empty = installOnto(scratch, scratch.image(), {"LOTUS"});
    ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
    const long imageKilobytes = 1440;
    const long bound = plainMemory ? empty.peakKilobytes + 6 * imageKilobytes : LONG_MAX;
    for (std::uint32_t entries : {1600u, 8000u}) {
        SCOPED_TRACE(std::to_string(entries) + " cross-linked entries");
        makeImage(scratch.image(), "mkfs.fat -r " + std::to_string(entries) + " -C {} 1440");
        ASSERT_FALSE(HasFailure());
        crossLink(scratch.image(), entries);
        const std::string before = readBytes(scratch.image());
        const ProgramOutcome outcome = installOnto(scratch, scratch.image(), {"LOTUS"});
        EXPECT_EQ(outcome.status, 2) << outcome.out;
        EXPECT_NE(outcome.err.find("F0000001.TXT and F0000000.TXT share cluster 2"), std::string::npos) << outcome.err;
        EXPECT_LE(outcome.peakKilobytes, bound);
        EXPECT_TRUE(readBytes(scratch.image()) == before);
    }
    makeImage(scratch.image(), "mkfs.fat -r 1600 -C {} 1440");
    Files many;
    char name[16];
    for (int i = 0; i < 1590; ++i) {
        std::snprintf(name, sizeof name, "F%04d.TXT", i);
        many[name] = std::string(400, static_cast<char>('a' + i % 26));
    }
    copyOnto(scratch.image(), many, scratch.root() / "put");
    const ProgramOutcome outcome = installOnto(scratch, scratch.image(), {"LOTUS"});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_LE(outcome.peakKilobytes, bound);
    expectClean(scratch.image());
}

// ---- The root directory as DOS keeps it --------------------------------------

// The host DOS on one image as B:, its console in a transcript, every key an
// "x", the entries dated by a fixed clock, and host problems collected.
class ImageDos : public HostDos {
public:
    ImageDos(const fs::path& image, const fs::path& release, HostCalls& calls)
        : HostDos({{'B', image.string()}}, calls, release.string()) {}
    std::string transcript;
    std::string problems;

    void consoleWrite(std::string_view text) override { transcript += text; }
    void standardWrite(std::string_view text) override { transcript += text; }
    bool readLine(char*, std::size_t) override {
        transcript += "^C\n";
        return false;
    }
    int waitKey() override { return 'x'; }

protected:
    void hostProblem(const std::string& text) override { problems += text + "\n"; }
};

constexpr time_t fixedTime = 1'000'000'000;
time_t fixedClock(time_t* out) {
    if (out != nullptr) *out = fixedTime;
    return fixedTime;
}

// attachImages, then the fixed clock on B:.
std::string withoutLastByte(const std::string& bytes) { return bytes.substr(0, bytes.size() - 1); }

bool attach(ImageDos& dos, std::string& error) {
    if (!dos.attachImages(error)) return false;
    if (dos.volumeOf(2) == nullptr) {
        error = "B: is no image";
        return false;
    }
    dos.volumeOf(2)->setClock(fixedClock);
    return true;
}

// A volume label, a subdirectory and a hidden file hold their names: no
// service finds them as files, none replaces, renames or deletes them, and an
// installation that needs those names rolls back leaving every byte.
TEST(ImageNames, LabelsDirectoriesAndHiddenFilesHoldTheirNames) {
    Scratch scratch("held");
    makeImage(scratch.image(), "mformat -C -f 720 -i {} ::");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(runTool(quoted(MLABEL_PROGRAM) + " -i " + quoted(scratch.image()) + " '::MOUSE   BAT'").status, 0);
    ASSERT_EQ(runTool(quoted(MMD_PROGRAM) + " -i " + quoted(scratch.image()) + " ::VARNEL.COM").status, 0);
    copyOnto(scratch.image(), {{"AUTOEXEC.BAT", "hidden"}, {"OTHER.TXT", "other"}}, scratch.root() / "put");
    ASSERT_EQ(runTool(quoted(MATTRIB_PROGRAM) + " -i " + quoted(scratch.image()) + " +h ::AUTOEXEC.BAT").status, 0);
    const std::string before = readBytes(scratch.image());
    {
        FaultyCalls calls(scratch.root() / "none");
        ImageDos dos(scratch.image(), scratch.rel(), calls);
        std::string error;
        ASSERT_TRUE(attach(dos, error)) << error;
        for (const char* name : {"MOUSE.BAT", "VARNEL.COM", "AUTOEXEC.BAT"}) {
            SCOPED_TRACE(name);
            std::string full = std::string("B:") + name;
            DosName parsed{};
            ASSERT_EQ(dos.parseName(full.c_str(), parsed), NAME_VALID);
            DosName other{};
            dos.parseName("B:OTHER.TXT", other);
            DosName free{};
            dos.parseName("B:FREE.TXT", free);
            EXPECT_EQ(dos.fileRecords(parsed), -1);
            EXPECT_EQ(dos.openFile(full.c_str()), -1);
            EXPECT_EQ(dos.createFile(full.c_str()), -1);
            EXPECT_EQ(dos.createNewFile(full.c_str()), -1);
            EXPECT_EQ(dos.deleteFile(full.c_str()), -1);
            EXPECT_EQ(dos.renameFile(other, parsed, nullptr, nullptr), -1);
            EXPECT_EQ(dos.renameFile(parsed, free, nullptr, nullptr), -1);
        }
        EXPECT_EQ(dos.flushDirectory(2), 0);
    }
    EXPECT_TRUE(readBytes(scratch.image()) == before);

    const ProgramOutcome outcome = installOnto(scratch, scratch.image(), {"LOTUS"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("Unable to create VARNEL.COM on drive B:\n"), std::string::npos) << outcome.out;
    EXPECT_TRUE(readBytes(scratch.image()) == before);
    expectClean(scratch.image());
}

// A read-only file is found and renamed aside, not deleted: the run completes
// and says where the old driver is kept.
TEST(ImageNames, AReadOnlyFileIsKeptAside) {
    Scratch scratch("read-only");
    makeImage(scratch.image(), "mkfs.fat -C {} 1440");
    copyOnto(scratch.image(), {{"VARNEL.COM", "old driver"}}, scratch.root() / "put");
    ASSERT_EQ(runTool(quoted(MATTRIB_PROGRAM) + " -i " + quoted(scratch.image()) + " +r ::VARNEL.COM").status, 0);
    const ProgramOutcome outcome = installOnto(scratch, scratch.image(), {"LOTUS"});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("Previous B:VARNEL.COM kept as B:INSTAL00.$$$\n"), std::string::npos) << outcome.out;
    Files files = imageFiles(scratch.image());
    EXPECT_EQ(files["INSTAL00.$$$"], "old driver");
    EXPECT_EQ(files["VARNEL.COM"], Scratch::release().at("VARNEL.COM"));
    expectClean(scratch.image());
}

// An entry whose first byte is 00h ends the directory for DOS; past it only
// deleted entries (E5h) may follow (anything else is refused as damage). A
// run that takes the end's slot and rolls back leaves the image byte for
// byte, and one that completes leaves a clean image.
TEST(ImageNames, TheEndMarkerEndsTheDirectory) {
    for (bool rollsBack : {true, false}) {
        SCOPED_TRACE(rollsBack ? "rolled back" : "completed");
        Scratch scratch(rollsBack ? "end-rollback" : "end-complete");
        makeImage(scratch.image(), "mkfs.fat -C {} 1440");
        ASSERT_FALSE(HasFailure());
        if (rollsBack) {
            ASSERT_EQ(runTool(quoted(MMD_PROGRAM) + " -i " + quoted(scratch.image()) + " ::MOUSE.BAT").status, 0);
        }
        for (const char* name : {"A.TXT", "Y.TXT"}) copyOnto(scratch.image(), {{name, name}}, scratch.root() / "put");
        // A.TXT's entry made the end of the directory, Y.TXT's deleted after it.
        patch(scratch.image(), rootEntryOffset(scratch.image(), "A       TXT"), std::string(1, '\0'));
        patch(scratch.image(), rootEntryOffset(scratch.image(), "Y       TXT"), "\xE5");
        for (std::uint32_t cluster : {2u, 3u, 4u}) {
            if (cluster > 2 || !rollsBack) setClusterEntry(scratch.image(), cluster, 0);
        }
        const std::string before = readBytes(scratch.image());
        ASSERT_EQ(runTool(quoted(MDIR_PROGRAM) + " -b -i " + quoted(scratch.image()) + " ::").output,
                  rollsBack ? "::/MOUSE.BAT/\n" : "");

        const ProgramOutcome outcome = installOnto(scratch, scratch.image(), {"LOTUS"});
        if (rollsBack) {
            EXPECT_EQ(outcome.status, 1) << outcome.out;
            EXPECT_TRUE(readBytes(scratch.image()) == before) << "the image changed";
        } else {
            EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
            EXPECT_EQ(imageFiles(scratch.image()).at("VARNEL.COM"), Scratch::release().at("VARNEL.COM"));
            expectClean(scratch.image());
        }
    }
}

// New entries carry the host clock's local date and time as mdir shows them;
// a deleted or renamed file loses the long name in front of it; a write on a
// full disk stores what fits, exactly the free space; every copy of the
// allocation table is the same.
TEST(ImageEntries, DatesLongNamesFullWritesAndTableCopies) {
    Scratch scratch("entries");
    makeImage(scratch.image(), "mformat -C -f 160 -i {} ::");
    copyOnto(scratch.image(), {{"a long name.txt", "long"}, {"second long name.txt", "second"}},
             scratch.root() / "put");
    FaultyCalls calls(scratch.root() / "none");
    ImageDos dos(scratch.image(), scratch.rel(), calls);
    std::string error;
    ASSERT_TRUE(attach(dos, error)) << error;

    DosName longName{};
    DosName renamed{};
    ASSERT_EQ(dos.parseName("B:SECOND~1.TXT", longName), NAME_VALID);
    ASSERT_EQ(dos.parseName("B:RENAMED.TXT", renamed), NAME_VALID);
    EXPECT_EQ(dos.renameFile(longName, renamed, nullptr, nullptr), 0);
    EXPECT_EQ(dos.deleteFile("B:ALONGN~1.TXT"), 0);

    const std::int32_t room = dos.freeSpace(2);
    ASSERT_GT(room, 0);
    ASSERT_EQ(room % 512, 0);
    int handle = dos.createNewFile("B:BIG.DAT");
    ASSERT_GE(handle, 0);
    std::vector<std::uint8_t> big(static_cast<std::size_t>(room) + 3000, 0x5A);
    EXPECT_EQ(dos.writeFile(handle, big.data(), static_cast<std::uint32_t>(big.size())), room);
    EXPECT_EQ(dos.writeFile(handle, big.data(), 1), 0);
    EXPECT_EQ(dos.freeSpace(2), 0);
    EXPECT_EQ(dos.closeFile(handle), 0);
    EXPECT_EQ(dos.flushDirectory(2), 0);
    EXPECT_EQ(dos.problems, "");

    expectClean(scratch.image());
    char stamp[64];
    struct tm local {};
    localtime_r(&fixedTime, &local);
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d  %2d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    ToolResult listing = runTool(quoted(MDIR_PROGRAM) + " -i " + quoted(scratch.image()) + " ::BIG.DAT");
    EXPECT_NE(listing.output.find(stamp), std::string::npos) << listing.output << stamp;
    ToolResult names = runTool(quoted(MDIR_PROGRAM) + " -b -i " + quoted(scratch.image()) + " ::");
    EXPECT_EQ(names.output, "::/BIG.DAT\n::/RENAMED.TXT\n");  // the new entry in the first free slot
    Files files = imageFiles(scratch.image());
    EXPECT_EQ(files["BIG.DAT"], std::string(static_cast<std::size_t>(room), 'Z'));
    EXPECT_EQ(files["RENAMED.TXT"], "second");

    const Fat12Layout layout = layoutOf(scratch.image());
    const std::string bytes = readBytes(scratch.image());
    const std::size_t tableBytes = layout.sectorsPerFat * 512u;
    ASSERT_EQ(layout.fatCount, 2);
    EXPECT_TRUE(bytes.substr(layout.fatOffset, tableBytes) == bytes.substr(layout.fatOffset + tableBytes, tableBytes));
}

// ---- Faults ------------------------------------------------------------------

struct ImageScenario {
    const char* name;
    const char* command;
    std::vector<const char*> words;
    Files before;
};

const std::vector<ImageScenario> imageScenarios = {
    {"lotus_360",
     "mformat -C -f 360 -i {} ::",
     {"LOTUS"},
     {{"AUTOEXEC.BAT", "REM mine\r\n"}, {"AUTOEXEC.OLD", "REM older\r\n"}, {"VARNEL.COM", "old driver"}}},
    {"pe_1440",
     "mkfs.fat -C {} 1440",
     {"PE"},
     {{"PE.PRO", "my profile"}, {"PE.HLP", "my help"}, {"MOUSE.BAT", "old mouse"}, {"INSTAL00.$$$", "a user's file"}}},
    // Three files kept aside and deleted at the end: the one write holds it all.
    {"pe_720_crowded",
     "mkfs.fat -C {} 720",
     {"PE"},
     {{"AUTOEXEC.BAT", "REM mine\r\n"},
      {"PE.PRO", "my profile"},
      {"VARNEL.COM", "old driver"},
      {"MOUSE.BAT", "old mouse"}}},
};

// A prepared scenario: the image before, and what a clean run leaves.
struct PreparedImage {
    std::string before;  // the image's bytes
    Files installed;     // the files a clean run leaves
    std::string installedBytes;
    std::vector<std::string> log;  // the clean run's host calls on the image's directory
    int serviceCalls = 0;          // the clean run's DOS services that can fail
};

struct ImageRun {
    int status;
    std::string transcript;
    std::string problems;
};

// DOS services over the host DOS that make the failAt-th service that can
// fail give its failure (a write also stores half or nothing); a close that
// fails has closed, as on DOS.
class FaultyServices : public DosServices {
public:
    explicit FaultyServices(ImageDos& inner) : inner_(inner) {}
    int failAt = 0;
    FaultKind kind = FaultKind::fail;
    int calls = 0;
    std::vector<std::string> log;

    void consoleWrite(std::string_view text) override { inner_.consoleWrite(text); }
    void standardWrite(std::string_view text) override { inner_.standardWrite(text); }
    bool readLine(char* buffer, std::size_t capacity) override { return inner_.readLine(buffer, capacity); }
    int waitKey() override { return inner_.waitKey(); }
    int parseName(const char* text, DosName& name) override { return inner_.parseName(text, name); }
    int dosVersion() override { return inner_.dosVersion(); }
    int currentDrive() override { return inner_.currentDrive(); }
    int selectDrive(int drive) override { return inner_.selectDrive(drive); }
    bool allocationInfo(AllocationInfo& info) override { return inner_.allocationInfo(info); }
    std::uint32_t memoryAvailable() override { return inner_.memoryAvailable(); }

    std::int64_t fileRecords(const DosName& name) override { return fault("size") ? -2 : inner_.fileRecords(name); }
    int renameFile(const DosName& from, const DosName& to, const NameSpelling* spelling, NameSpelling* was) override {
        return fault("rename") ? -1 : inner_.renameFile(from, to, spelling, was);
    }
    std::int32_t freeSpace(int drive) override { return fault("free") ? -1 : inner_.freeSpace(drive); }
    int openFile(const char* name) override { return fault("open") ? -1 : inner_.openFile(name); }
    int createFile(const char* name) override { return fault("create") ? -1 : inner_.createFile(name); }
    int createNewFile(const char* name) override { return fault("createNew") ? -1 : inner_.createNewFile(name); }
    std::int64_t readFile(int handle, void* buffer, std::uint32_t count) override {
        return fault("read") ? -1 : inner_.readFile(handle, buffer, count);
    }
    std::int64_t writeFile(int handle, const void* buffer, std::uint32_t count) override {
        if (!fault("write")) return inner_.writeFile(handle, buffer, count);
        if (kind == FaultKind::fail) return -1;
        return inner_.writeFile(handle, buffer, kind == FaultKind::storeHalf ? count / 2 : 0);
    }
    int closeFile(int handle) override {
        int closed = inner_.closeFile(handle);
        return fault("close") ? -1 : closed;
    }
    int commitFile(int handle) override { return fault("commit") ? -1 : inner_.commitFile(handle); }
    int flushDirectory(int drive) override { return fault("flush") ? -1 : inner_.flushDirectory(drive); }
    int deleteFile(const char* name) override { return fault("delete") ? -1 : inner_.deleteFile(name); }
    bool writesWhole(int drive) override { return inner_.writesWhole(drive); }
    void holdDrive(int drive) override { inner_.holdDrive(drive); }
    void giveBackDrive(int drive) override { inner_.giveBackDrive(drive); }

private:
    bool fault(const char* what) {
        log.emplace_back(what);
        return ++calls == failAt;
    }
    ImageDos& inner_;
};

// One installation in process onto the image, through calls, with the DOS
// services failing at serviceFault (0: none).
ImageRun runOnImage(const Scratch& scratch, FaultyCalls& calls, const std::vector<const char*>& words,
                    int serviceFault = 0, FaultKind kind = FaultKind::fail, int* serviceCalls = nullptr) {
    ImageDos dos(scratch.image(), scratch.rel(), calls);
    std::string error;
    if (!attach(dos, error)) return {2, "", error};
    FaultyServices services(dos);
    services.failAt = serviceFault;
    services.kind = kind;
    auto state = std::make_unique<InstallState>();
    initialiseState(*state, services);
    int status = runInstallation(*state, words);
    if (serviceCalls != nullptr) *serviceCalls = services.calls;
    return {status, dos.transcript, dos.problems};
}

PreparedImage prepareImage(const Scratch& scratch, const ImageScenario& scenario) {
    PreparedImage prepared;
    makeImage(scratch.image(), scenario.command);
    copyOnto(scratch.image(), scenario.before, scratch.root() / "put");
    prepared.before = readBytes(scratch.image());
    FaultyCalls clean(scratch.image().parent_path());
    ImageRun done = runOnImage(scratch, clean, scenario.words, 0, FaultKind::fail, &prepared.serviceCalls);
    EXPECT_EQ(done.status, exitCompleted) << done.transcript << done.problems;
    prepared.installed = imageFiles(scratch.image());
    prepared.installedBytes = readBytes(scratch.image());
    prepared.log = clean.log;
    expectClean(scratch.image());
    return prepared;
}

bool isKeptAside(const std::string& name) {
    return name.size() == 12 && name.rfind("INSTAL", 0) == 0 && name.ends_with(".$$$");
}

// The files without those kept aside (INSTALnn.$$$ holding old contents) that
// a completed run may leave when deleting them did not reach the image.
Files withoutKeptAside(Files files, const Files& before, const Files& installed) {
    for (auto it = files.begin(); it != files.end();) {
        bool old =
            std::any_of(before.begin(), before.end(), [&](const auto& file) { return file.second == it->second; });
        if (isKeptAside(it->first) && installed.count(it->first) == 0 && old) {
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    return files;
}

// What a run must leave: status 1 (or 2, refused before it began) and the
// image byte for byte as before; or status 0 and the very image the clean run
// wrote (exact) or, where a DOS service failed and the installer took
// another way, the clean run's files on a clean image, with at most files
// kept aside that hold old contents. The image's directory holds the image
// alone.
std::string checkImageRun(const ImageRun& run, const Scratch& scratch, const PreparedImage& prepared,
                          const Files& before, bool exact) {
    std::string problems;
    const std::string now = readBytes(scratch.image());
    if (run.status == exitFailed || run.status == exitBadHostOption) {
        if (now != prepared.before) problems += "the image is not as it was\n";
    } else if (run.status == exitCompleted) {
        // Written once, whole: the kept-aside files are deleted in that write.
        if (exact && now != prepared.installedBytes) problems += "not the clean run's image\n";
        if (!exact && now != prepared.installedBytes) {
            if (withoutKeptAside(imageFiles(scratch.image()), before, prepared.installed) != prepared.installed) {
                problems += "not the clean run's files\n";
            }
            ToolResult check = runTool(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(scratch.image()));
            if (check.status != 0) problems += "fsck.fat: " + check.output;
        }
    } else {
        problems += "exit status " + std::to_string(run.status) + "\n";
    }
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(scratch.image().parent_path()))
        beside += entry.path() != scratch.image();
    if (beside != 0) problems += "a file left beside the image\n";
    return problems;
}

const std::map<std::string, std::vector<int>> imageErrnos = {
    {"open", {EACCES, EIO, EEXIST, ENOSPC, EINTR}},
    {"read", {EIO, EINTR}},
    {"write", {EIO, ENOSPC, EINTR}},
    {"fsync", {EIO, EINVAL}},
    {"fstat", {EIO}},
    {"fchmod", {EPERM}},
    {"close", {EIO}},
    {"lstat", {EIO, ENOENT}},
    {"stat", {EIO}},
    {"access", {EACCES}},
    {"rename", {EIO, EXDEV}},
    {"unlink", {EIO}},
};

class ImageFaults : public testing::TestWithParam<ImageScenario> {};

// Every host call on the image's directory fails in turn, with each errno it
// can give (every write also stores half, or fills the disk).
TEST_P(ImageFaults, EveryHostCall) {
    const ImageScenario& scenario = GetParam();
    Scratch scratch(std::string("host-") + scenario.name);
    const PreparedImage prepared = prepareImage(scratch, scenario);
    ASSERT_FALSE(HasFailure());
    int points = 0;
    for (std::size_t at = 1; at <= prepared.log.size(); ++at) {
        const std::string& call = prepared.log[at - 1];
        const std::string name = call.substr(0, call.find(' '));
        std::vector<std::pair<Fault, int>> faults;
        for (int error : imageErrnos.at(name)) faults.emplace_back(Fault::fail, error);
        if (name == "write") faults.insert(faults.end(), {{Fault::half, 0}, {Fault::diskFull, 0}});
        for (auto [kind, error] : faults) {
            ++points;
            writeBytes(scratch.image(), prepared.before);
            FaultyCalls calls(scratch.image().parent_path());
            calls.failAt = static_cast<int>(at);
            calls.kind = kind;
            calls.error = error;
            ImageRun run = runOnImage(scratch, calls, scenario.words);
            std::string problems = checkImageRun(run, scratch, prepared, scenario.before, true);
            EXPECT_EQ(problems, "") << "call " << at << " (" << call << "), " << static_cast<int>(kind) << " errno "
                                    << error << "\n"
                                    << run.transcript << run.problems;
        }
    }
    std::cout << scenario.name << ": " << prepared.log.size() << " host calls, " << points << " fault points\n";
}

// Every DOS service that can fail fails in turn over the image (every write
// also stores half, or nothing).
TEST_P(ImageFaults, EveryDosService) {
    const ImageScenario& scenario = GetParam();
    Scratch scratch(std::string("dos-") + scenario.name);
    const PreparedImage prepared = prepareImage(scratch, scenario);
    ASSERT_FALSE(HasFailure());
    FaultyCalls probe(scratch.image().parent_path());
    writeBytes(scratch.image(), prepared.before);
    ImageDos probeDos(scratch.image(), scratch.rel(), probe);
    std::vector<std::string> services;
    {
        std::string error;
        ASSERT_TRUE(attach(probeDos, error));
        FaultyServices logging(probeDos);
        auto state = std::make_unique<InstallState>();
        initialiseState(*state, logging);
        ASSERT_EQ(runInstallation(*state, scenario.words), exitCompleted);
        services = logging.log;
    }
    for (std::size_t at = 1; at <= services.size(); ++at) {
        std::vector<FaultKind> kinds{FaultKind::fail};
        if (services[at - 1] == "write") kinds.insert(kinds.end(), {FaultKind::storeHalf, FaultKind::storeNothing});
        for (FaultKind kind : kinds) {
            writeBytes(scratch.image(), prepared.before);
            FaultyCalls calls(scratch.image().parent_path());
            ImageRun run = runOnImage(scratch, calls, scenario.words, static_cast<int>(at), kind);
            std::string problems = checkImageRun(run, scratch, prepared, scenario.before, false);
            EXPECT_EQ(problems, "") << "service " << at << " (" << services[at - 1] << "), kind "
                                    << static_cast<int>(kind) << "\n"
                                    << run.transcript << run.problems;
        }
    }
}

// The process killed (SIGKILL) at every host call on the image's directory:
// the image is the old one byte for byte, or the complete new one, and
// fsck.fat finds nothing wrong with it. Only a new image not yet renamed may
// be left beside it.
TEST_P(ImageFaults, KilledAtEveryHostCall) {
    const ImageScenario& scenario = GetParam();
    Scratch scratch(std::string("kill-") + scenario.name);
    const PreparedImage prepared = prepareImage(scratch, scenario);
    ASSERT_FALSE(HasFailure());
    for (std::size_t at = 1; at <= prepared.log.size(); ++at) {
        writeBytes(scratch.image(), prepared.before);
        std::fflush(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            FaultyCalls calls(scratch.image().parent_path());
            calls.failAt = static_cast<int>(at);
            calls.kind = Fault::sigkill;
            runOnImage(scratch, calls, scenario.words);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << "not killed at call " << at;
        const std::string now = readBytes(scratch.image());
        EXPECT_TRUE(now == prepared.before || now == prepared.installedBytes)
            << "killed at call " << at << ": neither the old image nor the complete new one";
        for (const auto& entry : fs::directory_iterator(scratch.image().parent_path())) {
            if (entry.path() == scratch.image()) continue;
            EXPECT_TRUE(entry.path().filename().string().starts_with("boot.img.install-")) << entry.path();
            fs::remove(entry.path());
        }
    }
}

// Another program changes the image (one byte no file holds, and its time)
// just before each host call on its directory: install either completes and
// the image is the clean run's, or it fails (status 1 or 2) and the image is
// as the other program left it, never written over. "complete" comes only
// with status 0.
TEST_P(ImageFaults, AnotherProgramChangesTheImageAtEveryHostCall) {
    const ImageScenario& scenario = GetParam();
    Scratch scratch(std::string("meddle-") + scenario.name);
    const PreparedImage prepared = prepareImage(scratch, scenario);
    ASSERT_FALSE(HasFailure());
    std::string meddled = prepared.before;
    meddled.back() = static_cast<char>(meddled.back() ^ 0x5A);  // the last sector: no file reaches it
    for (std::size_t at = 1; at <= prepared.log.size(); ++at) {
        writeBytes(scratch.image(), prepared.before);
        FaultyCalls calls(scratch.image().parent_path());
        calls.failAt = static_cast<int>(at);
        calls.kind = Fault::meddle;
        calls.meddler = [&] {
            std::string now = readBytes(scratch.image());
            now.back() = static_cast<char>(now.back() ^ 0x5A);
            writeBytes(scratch.image(), now);
            struct timespec times[2] = {{1, 0}, {1, 0}};
            ::utimensat(AT_FDCWD, scratch.image().c_str(), times, 0);
        };
        ImageRun run = runOnImage(scratch, calls, scenario.words);
        const std::string now = readBytes(scratch.image());
        const std::string where = "changed at call " + std::to_string(at) + " (" + prepared.log[at - 1] + ")\n";
        const bool completed = run.transcript.find("complete\n") != std::string::npos;
        if (run.status == exitCompleted) {
            EXPECT_TRUE(completed) << where << run.transcript;
            EXPECT_EQ(withoutLastByte(now), withoutLastByte(prepared.installedBytes)) << where << run.transcript;
        } else {
            EXPECT_FALSE(completed) << where << run.transcript;
            EXPECT_TRUE(now == meddled || now == prepared.before) << where << run.transcript << run.problems;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.image().parent_path()), fs::directory_iterator()), 1)
            << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Installations, ImageFaults, testing::ValuesIn(imageScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
