// The release disk as built: build/release/ and build/release.img, checked
// with the real programs. Every menu source compiles again, warning-free,
// to the released bytes; every menu program loads into the release's own
// VARNEL.COM on the simulated PC and pops up its menu; PLAIN.COM ends at once
// and leaves the menus working; every keyword of install's application table
// is installed from the release onto an empty disk by the real install; and
// mtools and fsck.fat read the image back.
#include "contract/driver_interface.h"
#include "tests/driver/driver_rig.h"
#include "tests/install/program_runner.h"
#include "tests/install/support.h"
#include "install/tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using rig::Bytes;
using Files = std::map<std::string, std::string>;  // DOS file name -> contents

const fs::path releaseDir = RELEASE_DIR;

constexpr std::size_t loaderSize = 536;            // the loader in front of every menu image
constexpr std::size_t memoryRequirementWord = 40;  // image header: bytes the driver must hold
// VARNEL's menu area without /C.
constexpr unsigned defaultMenuArea = contract::defaultMenuArea;
constexpr unsigned leftButton = 1, rightButton = 4;

std::string releaseFile(const std::string& name) { return readWholeFile(releaseDir / name); }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Files filesIn(const fs::path& directory) {
    Files files;
    for (const auto& entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = readWholeFile(entry.path());
    return files;
}

// Every source name of every file list of install's table.
std::set<std::string> listedFiles() {
    std::set<std::string> names;
    for (const AppEntry& app : applicationTable)
        for (std::uint16_t row = 0; row < app.fileCount; ++row) names.insert(app.fileList[row].sourceName);
    return names;
}

// The batch names: each has a menu program P_<name>.COM and a source p_<name>.pud.
std::vector<std::string> batchNames() {
    std::set<std::string> names;
    for (const AppEntry& app : applicationTable)
        if (app.batchName != nullptr) names.insert(app.batchName);
    return {names.begin(), names.end()};
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string nameOfParam(const testing::TestParamInfo<std::string>& info) { return info.param; }

struct CommandResult {
    int status = -1;     // exit status; -1 when it did not end normally
    std::string output;  // standard output and standard error together
};

std::string quoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int raw = pclose(pipe);
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    return result;
}

// A fresh temporary directory, removed afterwards.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name)
        : root_(fs::temp_directory_path() / ("release-tests-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~ScratchDirectory() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// ---- what the release holds ----------------------------------------------

TEST(ReleaseDisk, HoldsEveryFileOfTheFileListsAndNothingElse) {
    std::set<std::string> expected = listedFiles();
    std::set<std::string> present;
    for (const auto& [name, contents] : filesIn(releaseDir)) {
        present.insert(name);
        EXPECT_FALSE(contents.empty()) << name;
    }
    EXPECT_EQ(present, expected);
}

// DOS programs read text with CR LF line ends; a bare LF shows as a stair.
TEST(ReleaseDisk, TextFilesHaveDosLineEnds) {
    for (const char* name : {"PE.PRO", "PE.HLP"}) {
        const std::string text = releaseFile(name);
        ASSERT_GE(text.size(), 2u) << name;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n')
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << name << " bare LF at " << i;
            else if (c == '\r')
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << name << " bare CR at " << i;
            else
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << " byte " << int(c) << " at " << i;
        }
    }
}

// ---- the menu sources ------------------------------------------------------

class ReleaseMenuSource : public testing::TestWithParam<std::string> {};

// The real menucomp, on a copy of the source: no error, no warning, the very
// bytes that the release holds, and a memory requirement that VARNEL's
// default menu area holds.
TEST_P(ReleaseMenuSource, CompilesWithoutWarningToTheReleasedProgram) {
    const std::string name = "P_" + GetParam();
    const std::string source = "p_" + lowerCase(GetParam()) + ".pud";
    ScratchDirectory dir(name);
    fs::copy_file(fs::path(RELEASE_SOURCES_DIR) / source, dir.root() / source);

    const CommandResult run =
        runCommand("cd " + quoted(dir.root().string()) + " && " + quoted(MENUCOMP_PROGRAM) + " -l " + name);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("\nEnd Compilation:  No Errors\\.  No Warnings\\.\n"
                                                         "Generated Menu Data:  [0-9]+ Bytes\\.\n$")))
        << run.output;

    const std::string program = readWholeFile(dir.root() / (name + ".COM"));
    EXPECT_EQ(program, releaseFile(name + ".COM"));
    ASSERT_GT(program.size(), loaderSize + memoryRequirementWord + 1);
    const Bytes image = rig::imageOf(bytesOf(program));
    EXPECT_LE(rig::word(image, memoryRequirementWord), defaultMenuArea);
}

INSTANTIATE_TEST_SUITE_P(EveryMenu, ReleaseMenuSource, testing::ValuesIn(batchNames()), nameOfParam);

// ---- the menu programs in the release's VARNEL -------------------------------

class ReleaseMenuOnVarnel : public testing::TestWithParam<std::string> {};

// Loaded by the real loader into VARNEL (default menu area): the comment
// lines are printed, the right button pops up the menu its button names, with
// the title line the image holds, and a second right click closes it with the
// screen put back and no key typed.
TEST_P(ReleaseMenuOnVarnel, LoadsAndPopsUpItsMenu) {
    const Bytes program = bytesOf(releaseFile("P_" + GetParam() + ".COM"));
    rig::Machine machine = rig::startDriver({}, "");
    ASSERT_TRUE(machine.driver.resident) << machine.driver.console;
    machine.program = program;
    machine.menus = rig::loadProgram(machine, program);

    const Bytes image = rig::imageOf(program);
    const std::size_t commentStart = rig::word(image, 42);
    const std::string comments(image.begin() + static_cast<std::ptrdiff_t>(commentStart), image.end() - 1);
    EXPECT_NE(machine.menus.console.find(comments), std::string::npos) << machine.menus.console;
    EXPECT_EQ(machine.menus.console.find("Unable"), std::string::npos) << machine.menus.console;

    const std::uint16_t rightBlock = rig::word(image, 52);
    ASSERT_NE(rightBlock, 0) << "the right button does nothing";
    const std::uint16_t menu = rig::word(image, rightBlock + 2);
    ASSERT_NE(menu, 0) << "the right button opens no menu";
    const rig::MenuBox box = rig::menuBox(image, menu);

    rig::send(machine, rig::click(machine, rightButton));
    const auto [top, left] = rig::boxCorner(*machine.pc);
    ASSERT_GE(top, 0) << "no menu on the screen";
    const std::vector<std::uint16_t> cells = pcsim::screenCells(*machine.pc);
    std::string titleLine;
    for (int column = 0; column < box.width; ++column)
        titleLine += static_cast<char>(cells[static_cast<std::size_t>(top * 80 + left + column)] & 0xFF);
    EXPECT_EQ(titleLine, box.lines[0]);

    rig::send(machine, rig::click(machine, rightButton));
    EXPECT_EQ(pcsim::screenCells(*machine.pc), rig::untouchedScreen(machine.pc->config));
    EXPECT_TRUE(pcsim::biosKeys(*machine.pc).empty());
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

INSTANTIATE_TEST_SUITE_P(EveryMenu, ReleaseMenuOnVarnel, testing::ValuesIn(batchNames()), nameOfParam);

// What MOUSE PLAIN does: VARNEL, P_PLAIN, then PLAIN.COM, which must end at
// once with exit code 0, print nothing and stay nowhere; the menus then still
// work at the prompt: the first item of the main menu types DIR and Enter.
TEST(PlainAtTheDosPrompt, EndsAtOnceAndLeavesTheMenusActive) {
    rig::Machine machine = rig::startDriver({}, "");
    ASSERT_TRUE(machine.driver.resident) << machine.driver.console;
    machine.program = bytesOf(releaseFile("P_PLAIN.COM"));
    machine.menus = rig::loadProgram(machine, machine.program);

    const pcsim::ProgramRun plain = pcsim::runProgram(*machine.pc, bytesOf(releaseFile("PLAIN.COM")), " ");
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_FALSE(plain.resident);
    EXPECT_EQ(plain.console, "");
    pcsim::settle(*machine.pc);

    rig::send(machine, rig::click(machine, rightButton));
    ASSERT_GE(rig::boxCorner(*machine.pc).first, 0) << "no menu after PLAIN";
    rig::send(machine, rig::click(machine, leftButton));
    EXPECT_EQ(pcsim::biosKeys(*machine.pc),
              (std::vector<std::uint16_t>{rig::key('D'), rig::key('I'), rig::key('R'), rig::keyEnter}));
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
}

// ---- install from the release ----------------------------------------------

class InstallFromRelease : public testing::TestWithParam<std::size_t> {};

std::string keywordOfParam(const testing::TestParamInfo<std::size_t>& info) {
    return applicationTable[info.param].keyword;
}

std::string batchLine(const std::string& name) { return "Creating " + name + " on drive B: . .  Completed\n"; }

// The real install, run in the release directory itself with B: an empty
// directory and one key on standard input: the exact transcript, every file
// of the list copied byte for byte, the two batch files, exit status 0, and
// the release left as it was. The keywords of the alternative driver copy
// ALTDRIVE.COM alone and an AUTOEXEC.BAT that starts it.
TEST_P(InstallFromRelease, InstallsItsFilesOntoAnEmptyDisk) {
    const AppEntry& app = applicationTable[GetParam()];
    const std::string keyword = app.keyword;
    ScratchDirectory dir("install-" + keyword);
    fs::create_directories(dir.root() / "b");
    fs::create_directory_symlink(releaseDir, dir.root() / "rel");
    std::ofstream(dir.root() / "input", std::ios::binary) << "x";
    const Files releaseBefore = filesIn(releaseDir);

    const ProgramOutcome outcome =
        runInstallProgram(dir.root(), {"--drive", "B=" + (dir.root() / "b").string(), keyword});

    std::string transcript = bannerLine + summary(keyword, "B:", "COM1") + "\n";
    Files expected;
    int status = 0;
    if (app.batchName != nullptr) {
        for (std::uint16_t row = 0; row < app.fileCount; ++row) {
            const std::string name = app.fileList[row].sourceName;
            transcript += copyLine(name, "B:");
            expected[name] = releaseBefore.at(name);
        }
        transcript += batchLine("AUTOEXEC.BAT") + batchLine("MOUSE.BAT") + "Installation of " + keyword + " complete\n";
        expected["AUTOEXEC.BAT"] = std::string("DATE\r\nTIME\r\nMOUSE ") + app.batchName + "\x1A";
        expected["MOUSE.BAT"] = "VARNEL /1\r\nP_%1\r\n%1 %2\x1A";
    } else {
        // The alternative driver alone, started by AUTOEXEC.BAT itself.
        const std::string driver = app.fileList[0].sourceName;
        transcript += copyLine(driver, "B:") + batchLine("AUTOEXEC.BAT") + "Installation of " + keyword + " complete\n";
        expected[driver] = releaseBefore.at(driver);
        expected["AUTOEXEC.BAT"] = "DATE\r\nTIME\r\nALTDRIVE /1\x1A";
    }

    EXPECT_EQ(outcome.out, transcript);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(filesIn(dir.root() / "b"), expected);
    EXPECT_EQ(filesIn(releaseDir), releaseBefore);
}

// The release as its floppy image onto a fresh 1.44 MB image made by
// mformat: the same transcript and the same files byte for byte as the same
// installation from the release directory onto a directory, and an image
// that fsck.fat finds nothing wrong in.
TEST_P(InstallFromRelease, FromTheReleaseImageOntoAnImage) {
    const std::string keyword = applicationTable[GetParam()].keyword;
    ScratchDirectory dir("image-" + keyword);
    fs::create_directories(dir.root() / "b");
    fs::create_directories(dir.root() / "disk");
    fs::create_directories(dir.root() / "rel");
    const fs::path image = dir.root() / "disk" / "boot.img";
    const CommandResult made = runCommand(quoted(MFORMAT_PROGRAM) + " -C -f 1440 -i " + quoted(image.string()) + " ::");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ofstream(dir.root() / "input", std::ios::binary) << "x";

    const ProgramOutcome fromImage =
        runInstallProgram(dir.root(), {"--release", RELEASE_IMAGE, "--drive", "B=" + image.string(), keyword});
    const ProgramOutcome fromDirectory = runInstallProgram(
        dir.root(), {"--release", releaseDir.string(), "--drive", "B=" + (dir.root() / "b").string(), keyword});
    EXPECT_EQ(fromImage.status, 0) << fromImage.out << fromImage.err;
    EXPECT_EQ(fromImage.err, "");
    EXPECT_EQ(fromImage.out, fromDirectory.out);

    const Files expected = filesIn(dir.root() / "b");
    const CommandResult listing = runCommand(quoted(MDIR_PROGRAM) + " -i " + quoted(image.string()) + " -b ::");
    std::set<std::string> listed;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    std::set<std::string> names;
    for (const auto& [name, contents] : expected) {
        names.insert("::/" + name);
        const CommandResult read = runCommand(quoted(MTYPE_PROGRAM) + " -i " + quoted(image.string()) + " ::" + name);
        EXPECT_EQ(read.output, contents) << name;
    }
    EXPECT_EQ(listed, names);
    const CommandResult check = runCommand(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(image.string()));
    EXPECT_EQ(check.status, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(EveryKeyword, InstallFromRelease, testing::Range<std::size_t>(0, applicationCount),
                         keywordOfParam);

// ---- the user's own menu programs -------------------------------------------

// Menus the user made, compiled by the real menucomp in a directory of their
// own, far from the release: DIRECTORY/NAME.COM.
fs::path compileOwnMenus(const fs::path& directory, const std::string& name) {
    fs::create_directories(directory);
    std::ofstream(directory / (name + ".PUD"), std::ios::binary)
        << "comment (\"Own menus for " << name << ".\")\n"
        << "Enter: button (keys ([enter]))\nPopup: button (menu (Main))\n"
        << "mouse (left (Enter), right (Popup))\n"
        << "Main: menu (title (\"" << name << "\") item (\"Save\", keys ([f10])))\n";
    const CommandResult compiled =
        runCommand("cd " + quoted(directory.string()) + " && " + quoted(MENUCOMP_PROGRAM) + " " + name + " </dev/null");
    EXPECT_EQ(compiled.status, 0) << compiled.output;
    return directory / (name + ".COM");
}

// A file's contents in an image, as mtype reads them.
Files imageFilesOf(const fs::path& image) {
    Files files;
    const CommandResult listing = runCommand(quoted(MDIR_PROGRAM) + " -i " + quoted(image.string()) + " -b ::");
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(line.rfind('/') + 1);
        files[name] = runCommand(quoted(MTYPE_PROGRAM) + " -i " + quoted(image.string()) + " ::" + name).output;
    }
    return files;
}

struct OwnRowCase {
    const char* given;    // NAME of --menus NAME=FILE, as the user types it
    const char* keyword;  // the built-in row it names
};

class OwnMenusForABuiltInRow : public testing::TestWithParam<OwnRowCase> {};

// --menus WP=FILE: the dialogue, the copies and the batch files are those of
// the built-in row, the transcript on standard output byte for byte, except
// that P_WP.COM is the user's program; one line on standard error says so.
// PE's list carries its profile and help from the release as ever; PLAIN's
// its application PLAIN.COM.
TEST_P(OwnMenusForABuiltInRow, ReplacesTheReleaseMenusOnly) {
    const OwnRowCase& c = GetParam();
    const std::string keyword = c.keyword;
    ScratchDirectory dir("own-" + keyword);
    fs::create_directories(dir.root() / "builtin");
    fs::create_directories(dir.root() / "own");
    fs::create_directories(dir.root() / "rel");
    const fs::path program = compileOwnMenus(dir.root() / "my menus", keyword);
    std::ofstream(dir.root() / "input", std::ios::binary) << "x";
    const Files releaseBefore = filesIn(releaseDir);

    const ProgramOutcome builtIn = runInstallProgram(
        dir.root(), {"--release", releaseDir.string(), "--drive", "B=" + (dir.root() / "builtin").string(), keyword});
    const ProgramOutcome own = runInstallProgram(
        dir.root(), {"--release", releaseDir.string(), "--drive", "B=" + (dir.root() / "own").string(), "--menus",
                     c.given + ("=" + program.string())});

    ASSERT_EQ(builtIn.status, 0) << builtIn.out << builtIn.err;
    EXPECT_EQ(own.status, 0) << own.out << own.err;
    EXPECT_EQ(own.out, builtIn.out);
    Files expected = filesIn(dir.root() / "builtin");
    const std::string replaced = "P_" + keyword + ".COM";
    ASSERT_EQ(expected.count(replaced), 1u);
    expected[replaced] = readWholeFile(program);
    EXPECT_EQ(filesIn(dir.root() / "own"), expected);
    EXPECT_EQ(own.err, "mouse-install: " + replaced + " comes from your own menu program " + program.string() +
                           ", in place of the release's " + keyword + " menus (MOUSE " + keyword + " starts it)\n");
    EXPECT_EQ(filesIn(releaseDir), releaseBefore);
}

INSTANTIATE_TEST_SUITE_P(Rows, OwnMenusForABuiltInRow,
                         testing::Values(OwnRowCase{"WP", "WP"}, OwnRowCase{"pe", "PE"}, OwnRowCase{"Plain", "PLAIN"}),
                         [](const testing::TestParamInfo<OwnRowCase>& info) {
                             return std::string(info.param.keyword);
                         });

class OwnMenusForAnApplicationOfItsOwn : public testing::TestWithParam<const char*> {};

// --menus EDIT=FILE onto a fresh 1.44 MB image made by mformat: the same
// transcript and files as the older road (the program copied into a copy of
// the release as P_EDIT.COM, then --application EDIT) onto a directory; an
// image that fsck.fat finds nothing wrong in and mtools reads back. A long
// name's program is P_ and its first six characters, as DOS cuts "P_%1".
TEST_P(OwnMenusForAnApplicationOfItsOwn, OntoAFreshImageAsByTheReleaseCopyRoad) {
    const std::string name = GetParam();
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string menuName = "P_" + upper.substr(0, 6) + ".COM";
    ScratchDirectory dir("own-app-" + upper);
    fs::create_directories(dir.root() / "b");
    fs::create_directories(dir.root() / "disk");
    const fs::path program = compileOwnMenus(dir.root() / "src", upper);
    fs::copy(releaseDir, dir.root() / "rel");
    fs::copy_file(program, dir.root() / "rel" / menuName);
    const fs::path image = dir.root() / "disk" / "boot.img";
    const CommandResult made = runCommand(quoted(MFORMAT_PROGRAM) + " -C -f 1440 -i " + quoted(image.string()) + " ::");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ofstream(dir.root() / "input", std::ios::binary) << "x";

    const ProgramOutcome copyRoad = runInstallProgram(
        dir.root(), {"--drive", "A=" + (dir.root() / "b").string(), "--application", name, "A:", "/2"});
    const ProgramOutcome own =
        runInstallProgram(dir.root(), {"--release", releaseDir.string(), "--drive", "A=" + image.string(), "--menus",
                                       name + "=" + program.string(), "A:", "/2"});
    ASSERT_EQ(copyRoad.status, 0) << copyRoad.out << copyRoad.err;
    EXPECT_EQ(own.status, 0) << own.out << own.err;
    EXPECT_EQ(own.out, copyRoad.out);
    EXPECT_EQ(own.err, "mouse-install: " + menuName + " comes from your own menu program " + program.string() +
                           " (MOUSE " + upper + " starts it)\n");
    const Files installed = filesIn(dir.root() / "b");
    EXPECT_EQ(installed.at("AUTOEXEC.BAT"), "DATE\r\nTIME\r\nMOUSE " + upper + "\x1A");
    EXPECT_EQ(installed.at(menuName), readWholeFile(program));
    EXPECT_EQ(imageFilesOf(image), installed);
    const CommandResult check = runCommand(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(image.string()));
    EXPECT_EQ(check.status, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Names, OwnMenusForAnApplicationOfItsOwn, testing::Values("EDIT", "WordPerf"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Own menus larger than VARNEL's area without /C: MOUSE.BAT starts VARNEL
// with the area they need, and standard error says so.
TEST(OwnMenus, LargerThanTheDefaultAreaGetTheirArea) {
    ScratchDirectory dir("own-large");
    fs::create_directories(dir.root() / "b");
    fs::create_directories(dir.root() / "rel");
    fs::create_directories(dir.root() / "src");
    std::ofstream source(dir.root() / "src" / "BIG.PUD", std::ios::binary);
    source << "Open: button(menu(M0))\nmouse(right(Open))\n";
    for (int menu = 0; menu < 30; ++menu) {
        source << "M" << menu << ": menu(title('Menu " << menu << "')";
        for (int item = 0; item < 10; ++item)
            source << "\n  item('" << std::string(50, static_cast<char>('a' + item)) << "' menu(M" << (menu + 1) % 30
                   << "))";
        source << ")\n";
    }
    source.close();
    const CommandResult compiled = runCommand("cd " + quoted((dir.root() / "src").string()) + " && " +
                                              quoted(MENUCOMP_PROGRAM) + " BIG </dev/null");
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    const std::string program = readWholeFile(dir.root() / "src" / "BIG.COM");
    const unsigned requirement =
        static_cast<unsigned char>(program[536 + 40]) | static_cast<unsigned char>(program[536 + 41]) << 8;
    ASSERT_GT(requirement, defaultMenuArea);
    std::ofstream(dir.root() / "input", std::ios::binary) << "x";
    const ProgramOutcome own =
        runInstallProgram(dir.root(), {"--release", releaseDir.string(), "--drive", "B=" + (dir.root() / "b").string(),
                                       "--menus", "BIG=" + (dir.root() / "src" / "BIG.COM").string(), "B:"});
    EXPECT_EQ(own.status, 0) << own.out << own.err;
    const std::string area = std::to_string(requirement);
    EXPECT_EQ(readWholeFile(dir.root() / "b" / "MOUSE.BAT"), "VARNEL /1 /C:" + area + "\r\nP_%1\r\n%1 %2\x1A");
    EXPECT_NE(own.err.find("P_BIG.COM needs " + area +
                           " bytes for its menus, more than VARNEL holds without /C: "
                           "MOUSE.BAT starts VARNEL with /C:" +
                           area + "\n"),
              std::string::npos)
        << own.err;
}

// What cannot be installed as an own menu program stops before anything is
// read or written: status 2, one line on standard error, no transcript.
// {own} stands for a real menu program, {release} for the release directory.
TEST(OwnMenus, RefusedWithOneLineAndStatus2) {
    ScratchDirectory dir("own-refused");
    fs::create_directories(dir.root() / "b");
    fs::create_directories(dir.root() / "rel");
    const std::string own = compileOwnMenus(dir.root() / "src", "MINE").string();
    std::ofstream(dir.root() / "input", std::ios::binary) << "x";
    const std::string varnel = (releaseDir / "VARNEL.COM").string();
    const std::string tiny = (dir.root() / "TINY.COM").string();
    std::ofstream(tiny, std::ios::binary) << "\xCD\x20";
    struct Refusal {
        std::vector<std::string> words;  // after --drive B=...
        std::string error;               // the line on standard error, without "mouse-install: "
    };
    const std::vector<Refusal> refusals = {
        {{"--menus", "ALTDRIVE=" + own},
         "--menus ALTDRIVE=" + own + ": ALTDRIVE installs a driver alone: it has no menu program to replace"},
        {{"--menus", "MOUSE=" + own},
         "--menus MOUSE=" + own + ": application name 'MOUSE': MOUSE.BAT would start itself as the application"},
        {{"--menus", "COM1=" + own},
         "--menus COM1=" + own + ": application name 'COM1': COM1 is a DOS device, not a program"},
        {{"--menus", "WP=/nonexistent/WP.COM"},
         "--menus WP=/nonexistent/WP.COM: /nonexistent/WP.COM: No such file or directory"},
        {{"--menus", "WP=" + (dir.root() / "src").string()},
         "--menus WP=" + (dir.root() / "src").string() + ": " + (dir.root() / "src").string() + ": not a file"},
        {{"--menus", "WP=" + varnel},
         "--menus WP=" + varnel + ": " + varnel +
             ": not a menu program (no menu image after the loader; menucomp NAME writes one)"},
        {{"--menus", "WP=" + tiny}, "--menus WP=" + tiny + ": " + tiny + ": too short for a menu program (2 bytes)"},
        {{"--menus", "=" + own}, "bad --menus '=" + own + "': expected NAME=FILE, for example WP=/home/me/WP.COM"},
        {{"--menus", "WP"}, "bad --menus 'WP': expected NAME=FILE, for example WP=/home/me/WP.COM"},
        {{"--menus"}, "--menus needs NAME=FILE"},
        {{"--application", "EDIT", "--menus", "WP=" + own}, "give --menus NAME=FILE or --application NAME, not both"},
    };
    for (const Refusal& refusal : refusals) {
        std::vector<std::string> words = {"--release", releaseDir.string(), "--drive",
                                          "B=" + (dir.root() / "b").string()};
        words.insert(words.end(), refusal.words.begin(), refusal.words.end());
        const ProgramOutcome outcome = runInstallProgram(dir.root(), words);
        EXPECT_EQ(outcome.status, 2) << refusal.error;
        EXPECT_EQ(outcome.out, "") << refusal.error;
        EXPECT_EQ(outcome.err, "mouse-install: " + refusal.error + "\n");
        EXPECT_TRUE(fs::is_empty(dir.root() / "b")) << refusal.error;
    }
}

// ---- the floppy image ----------------------------------------------------------

// A standard 1.44 MB floppy (the boot sector's parameter block says so), that
// mdir lists with exactly the release's files, mtype reads back byte for
// byte, and fsck.fat finds nothing wrong in.
TEST(ReleaseImage, IsAFloppyThatMtoolsAndFsckReadBack) {
    const std::string image = RELEASE_IMAGE;
    const Bytes bytes = bytesOf(readWholeFile(image));
    ASSERT_EQ(bytes.size(), 1474560u);
    EXPECT_EQ(rig::word(bytes, 11), 512);   // bytes per sector
    EXPECT_EQ(rig::word(bytes, 19), 2880);  // sectors on the disk
    EXPECT_EQ(bytes[21], 0xF0);             // media byte of a 1.44 MB floppy
    EXPECT_EQ(rig::word(bytes, 510), 0xAA55);

    const Files release = filesIn(releaseDir);
    const CommandResult listing = runCommand(quoted(MDIR_PROGRAM) + " -i " + quoted(image) + " -b ::");
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> listed;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    std::set<std::string> expected;
    for (const auto& [name, contents] : release) expected.insert("::/" + name);
    EXPECT_EQ(listed, expected);

    for (const auto& [name, contents] : release) {
        const CommandResult read = runCommand(quoted(MTYPE_PROGRAM) + " -i " + quoted(image) + " ::" + name);
        EXPECT_EQ(read.status, 0) << name;
        EXPECT_EQ(read.output, contents) << name;
    }

    // fsck.fat prints its version and one summary line when all is well.
    const CommandResult check = runCommand(quoted(FSCK_FAT_PROGRAM) + " -n " + quoted(image));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(
        std::regex_match(check.output, std::regex("fsck\\.fat [^\n]*\n[^\n]*: [0-9]+ files, [0-9]+/[0-9]+ clusters\n")))
        << check.output;
}

}  // namespace
