// The DOS name parser and the host layer on real temporary directories.
#include "install/host_dos.h"
#include "install/host_options.h"
#include "tests/install/host_faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// One row of the parser's table. drive and name are compared only when result is not NAME_INVALID,
// so the 0 and "" in the refused rows merely fill the fields.
struct NameCase {
    const char* text;
    int result;
    // 0 when the text names no drive, otherwise the letter's place in the alphabet: "b:" gives 2,
    // "C:" gives 3.
    std::uint8_t drive;
    const char* name;  // "NAME.EXT" when valid or wildcard
};

class ParseName : public testing::TestWithParam<NameCase> {};

TEST_P(ParseName, CutsToEightThreeOrRefuses) {
    const NameCase& c = GetParam();
    DosName name;
    EXPECT_EQ(parseDosName(c.text, name), c.result);
    if (c.result != NAME_INVALID) {
        // The longest text is 8 + 1 + 3 characters and the terminator, 13 bytes.
        char text[16];
        dosNameText(name, text);
        EXPECT_EQ(name.drive, c.drive);
        EXPECT_STREQ(text, c.name);
    }
}

// Base and extension are cut separately: "verylongname.extension" keeps eight and three
// characters, VERYLONG.EXT. A star fills the rest of its field with question marks, so "*.COM"
// becomes eight of them and COM. Leading blanks are skipped, but a blank inside a name, a second
// dot, a path separator, an empty name or a drive that is no letter refuses the whole text.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseName,
    testing::Values(NameCase{"P_LOTUS.COM", NAME_VALID, 0, "P_LOTUS.COM"},
                    NameCase{"b:p_lotus.com", NAME_VALID, 2, "P_LOTUS.COM"},
                    NameCase{"C:ANYP_LOTUS.COM", NAME_VALID, 3, "ANYP_LOT.COM"},
                    NameCase{"verylongname.extension", NAME_VALID, 0, "VERYLONG.EXT"},
                    NameCase{"  B:README", NAME_VALID, 2, "README"},
                    NameCase{"B:*.COM", NAME_WILDCARD, 2, "????????.COM"}, NameCase{"a?c", NAME_WILDCARD, 0, "A?C"},
                    NameCase{"B:", NAME_INVALID, 0, ""}, NameCase{"B:..", NAME_INVALID, 0, ""},
                    NameCase{"../etc/passwd", NAME_INVALID, 0, ""}, NameCase{"/etc/passwd", NAME_INVALID, 0, ""},
                    NameCase{"B:SUB\\X.COM", NAME_INVALID, 0, ""}, NameCase{"B:SUB/X.COM", NAME_INVALID, 0, ""},
                    NameCase{"B:MY FILE", NAME_INVALID, 0, ""}, NameCase{"B:A.B.C", NAME_INVALID, 0, ""},
                    NameCase{"1:X", NAME_INVALID, 0, ""}));

// Gives each test a fresh root whose subdirectory b serves as drive B:. Files put in root itself
// lie outside the drive, which lets a test see whether a call reached past it.
class HostFiles : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time in
        // separate directories.
        root = fs::temp_directory_path() / ("install-host-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a directory of the same name, and its
        // files would upset the exact listings below.
        fs::remove_all(root);
        fs::create_directories(root / "b");
    }
    void TearDown() override { fs::remove_all(root); }

    // Replaces any earlier contents. The stream is a temporary, so the file is flushed and closed
    // before the next statement looks at it.
    void write(const fs::path& path, const std::string& contents) { std::ofstream(path, std::ios::binary) << contents; }
    // A file that cannot be opened reads as an empty string, so a match with non-empty text also
    // shows that the file exists.
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Lists entries of every kind, links and directories included, in their exact spelling.
    // Comparing the whole set therefore catches a stray extra file as well as a missing one.
    std::set<std::string> names(const fs::path& directory) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory)) found.insert(entry.path().filename());
        return found;
    }

    fs::path root;
};

TEST_F(HostFiles, NamesMatchWithoutRegardToCaseAndNewOnesAreUpperCase) {
    HostDos dos({{'B', (root / "b").string()}});
    write(root / "b" / "pe.pro", "old");
    int handle = dos.openFile("b:PE.PRO");
    ASSERT_GE(handle, 0);
    char buffer[8] = {};
    // Eight bytes are asked for and the file holds three: the count returned is what was read, not
    // an error.
    EXPECT_EQ(dos.readFile(handle, buffer, sizeof buffer), 3);
    EXPECT_EQ(dos.closeFile(handle), 0);

    // Creating over an existing file of another case replaces that file.
    handle = dos.createFile("B:pe.pro");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos.writeFile(handle, "new!", 4), 4);
    EXPECT_EQ(dos.closeFile(handle), 0);
    handle = dos.createFile("B:mouse.bat");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos.closeFile(handle), 0);
    // Names longer than 8.3 are cut as DOS cuts them.
    handle = dos.createFile("B:autoexecute.batch");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos.closeFile(handle), 0);
    // pe.pro keeps its lower-case spelling because the create reused it. A create that missed it
    // would have left PE.PRO as a fourth name.
    EXPECT_EQ(names(root / "b"), (std::set<std::string>{"pe.pro", "MOUSE.BAT", "AUTOEXEC.BAT"}));
    EXPECT_EQ(read(root / "b" / "pe.pro"), "new!");

    DosName from, to;
    ASSERT_EQ(dos.parseName("B:PE.PRO", from), NAME_VALID);
    // No drive is given here, so the rename has to take it from the old name.
    ASSERT_EQ(dos.parseName("oldpe.pro", to), NAME_VALID);
    EXPECT_EQ(dos.fileRecords(from), 1);
    EXPECT_EQ(dos.renameFile(from, to, nullptr, nullptr), 0);  // stays on B:
    EXPECT_EQ(read(root / "b" / "OLDPE.PRO"), "new!");
    // -1 means that no such file is there; a file that is there but cannot be sized gives -2
    // instead.
    EXPECT_EQ(dos.fileRecords(from), -1);
    ASSERT_EQ(dos.parseName("B:MOUSE.BAT", from), NAME_VALID);
    ASSERT_EQ(dos.parseName("AUTOEXEC.BAT", to), NAME_VALID);
    EXPECT_EQ(dos.renameFile(from, to, nullptr, nullptr), -1);  // the new name exists
    EXPECT_EQ(dos.deleteFile("B:Mouse.Bat"), 0);
    EXPECT_EQ(dos.deleteFile("B:MOUSE.BAT"), -1);
}

TEST_F(HostFiles, NothingLeavesTheMappedDirectory) {
    // The file really exists, so the refusals to open it below come from the name and not from a
    // missing target.
    write(root / "outside.txt", "secret");
    // With SUB in place, creating SUB/X.COM would succeed if the separator were let through to the
    // host.
    fs::create_directories(root / "b" / "SUB");
    HostDos dos({{'B', (root / "b").string()}});
    DosName name;
    EXPECT_EQ(dos.parseName("C:X.COM", name), NAME_INVALID);  // C: is not mapped
    EXPECT_EQ(dos.openFile("B:../outside.txt"), -1);
    EXPECT_EQ(dos.openFile("B:..\\outside.txt"), -1);
    EXPECT_EQ(dos.createFile("B:SUB/X.COM"), -1);
    EXPECT_EQ(dos.openFile("B:SUB"), -1);  // a directory is no file
    EXPECT_EQ(dos.createFile("B:*.COM"), -1);
    // Drives are counted from A: as 1, so 3 is the unmapped C: and 2 is B:.
    EXPECT_EQ(dos.freeSpace(3), -1);
    EXPECT_GT(dos.freeSpace(2), 0);
    EXPECT_EQ(names(root / "b"), (std::set<std::string>{"SUB"}));
}

// A link on a drive is a file in the way: renamed or deleted itself, never
// written through; reading may follow it to a regular file only.
TEST_F(HostFiles, LinksAreNeverFollowedToWrite) {
    fs::path b = root / "b";
    write(root / "outside.txt", "outside");
    // Targets are resolved from the link's own directory, so this one points at root/missing.com,
    // which does not exist. A create that followed the link would make that file.
    fs::create_symlink("../missing.com", b / "VARNEL.COM");
    fs::create_symlink("../outside.txt", b / "Mouse.Bat");
    ::mkfifo((root / "fifo").c_str(), 0600);
    // Opening a FIFO to read normally blocks until a writer comes, so an open that waited on this
    // link would hang the test.
    fs::create_symlink("../fifo", b / "PIPE.COM");
    HostDos dos({{'B', b.string()}});

    EXPECT_EQ(dos.createFile("B:VARNEL.COM"), -1);
    EXPECT_EQ(dos.createNewFile("B:VARNEL.COM"), -1);
    EXPECT_EQ(dos.createFile("B:MOUSE.BAT"), -1);
    // symlink_status looks at the name itself, so even a dangling link left there would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "missing.com")));
    EXPECT_EQ(read(root / "outside.txt"), "outside");

    DosName name;
    ASSERT_EQ(dos.parseName("B:VARNEL.COM", name), NAME_VALID);
    EXPECT_EQ(dos.fileRecords(name), -2);  // there, but it cannot be sized
    ASSERT_EQ(dos.parseName("B:MOUSE.BAT", name), NAME_VALID);
    // Sized through the link: the seven bytes of outside.txt round up to one record.
    EXPECT_EQ(dos.fileRecords(name), 1);
    int handle = dos.openFile("B:MOUSE.BAT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos.closeFile(handle), 0);
    EXPECT_EQ(dos.openFile("B:PIPE.COM"), -1);  // no regular file behind it: refused at once

    // Renamed and deleted as links; the spelling of the name is reported.
    DosName from, to;
    NameSpelling was{};
    ASSERT_EQ(dos.parseName("B:MOUSE.BAT", from), NAME_VALID);
    ASSERT_EQ(dos.parseName("INSTAL00.$$$", to), NAME_VALID);
    EXPECT_EQ(dos.renameFile(from, to, nullptr, &was), 0);
    EXPECT_STREQ(was.text, "Mouse.Bat");
    // The entry is still a link with its old target text, so the link was moved and not the file
    // behind it.
    EXPECT_EQ(fs::read_symlink(b / "INSTAL00.$$$"), "../outside.txt");
    EXPECT_EQ(dos.deleteFile("B:VARNEL.COM"), 0);
    EXPECT_EQ(names(b), (std::set<std::string>{"INSTAL00.$$$", "PIPE.COM"}));
    EXPECT_EQ(read(root / "outside.txt"), "outside");
}

// A new name is made only where nothing of that DOS name is, in any case
// and of any kind; a rename back can give the name its own spelling.
TEST_F(HostFiles, NewNamesNeverDoubleAnOldOne) {
    fs::path b = root / "b";
    write(b / "oldpe.pro", "older");
    write(b / "pe.pro", "mine");
    // A directory holds the DOS name too. createFile may replace a regular file of another case,
    // but it must refuse this.
    fs::create_directory(b / "Mouse.Bat");
    HostDos dos({{'B', b.string()}});
    EXPECT_EQ(dos.createNewFile("B:OLDPE.PRO"), -1);
    EXPECT_EQ(dos.createNewFile("B:MOUSE.BAT"), -1);
    EXPECT_EQ(dos.createFile("B:MOUSE.BAT"), -1);

    DosName from, to;
    ASSERT_EQ(dos.parseName("B:PE.PRO", from), NAME_VALID);
    ASSERT_EQ(dos.parseName("OLDPE.PRO", to), NAME_VALID);
    EXPECT_EQ(dos.renameFile(from, to, nullptr, nullptr), -1);
    ASSERT_EQ(dos.parseName("INSTAL00.$$$", to), NAME_VALID);
    NameSpelling was{};
    // Fills was with the spelling found on the drive, "pe.pro", for the rename back below.
    ASSERT_EQ(dos.renameFile(from, to, nullptr, &was), 0);
    ASSERT_EQ(dos.parseName("B:INSTAL00.$$$", from), NAME_VALID);
    ASSERT_EQ(dos.parseName("PE.PRO", to), NAME_VALID);
    // Passing was as the third argument restores "pe.pro"; with null there the new name would be
    // upper case, as with OLDPE.PRO in the first test.
    EXPECT_EQ(dos.renameFile(from, to, &was, nullptr), 0);
    EXPECT_EQ(names(b), (std::set<std::string>{"oldpe.pro", "pe.pro", "Mouse.Bat"}));

    int handle = dos.createNewFile("B:VARNEL.COM");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos.writeFile(handle, "new", 3), 3);
    EXPECT_EQ(dos.commitFile(handle), 0);
    EXPECT_EQ(dos.closeFile(handle), 0);
    EXPECT_EQ(dos.flushDirectory(2), 0);
    EXPECT_EQ(dos.flushDirectory(3), -1);  // C: is not mapped
    EXPECT_EQ(read(b / "VARNEL.COM"), "new");
}

// Only "no such file" is "not found": a lookup whose stat or listing fails
// fails the service that asked.
TEST_F(HostFiles, AFailedLookupFailsTheService) {
    fs::path b = root / "b";
    // Rebuilds the drive from nothing. The probing run and the failing run must start from the
    // same files, or the call numbers taken from the first would not fit the second.
    auto plant = [&] {
        fs::remove_all(b);
        fs::create_directories(b);
        write(b / "oldpe.pro", "older");
        write(b / "pe.pro", "mine");
    };
    // A create gives 0 when it made or opened a file (closed again), else -1.
    auto created = [](HostDos& dos, int handle) { return handle < 0 ? -1 : dos.closeFile(handle); };
    for (const char* failing : {"lstat", "opendir", "readdir"}) {
        SCOPED_TRACE(failing);
        // The service with the first such call on B: failing.
        auto failAt = [&](const std::string& call, auto service) {
            plant();
            // A first run without a fault only records the service's calls, to learn the number of
            // the one to fail.
            hostfaults::FaultyCalls probe(b);
            HostDos probing({{'B', b.string()}}, probe);
            service(probing);
            for (std::size_t at = 1; at <= probe.log.size(); ++at) {
                // Log entries start with the call's name, so this is a prefix test. Calls are
                // numbered from 1: if the third entry is the first to begin with "readdir", failAt
                // becomes 3.
                if (probe.log[at - 1].rfind(call, 0) != 0) continue;
                plant();
                hostfaults::FaultyCalls calls(b);
                calls.failAt = static_cast<int>(at);
                HostDos dos({{'B', b.string()}}, calls);
                return service(dos);
            }
            // Reached when the service made no such call. 0 matches none of the expected -1 and
            // -2, so the test fails rather than passing without having tried the fault.
            return 0;
        };
        DosName oldpe, pe, backup;
        ASSERT_EQ(parseDosName("B:OLDPE.PRO", oldpe), NAME_VALID);
        ASSERT_EQ(parseDosName("B:PE.PRO", pe), NAME_VALID);
        ASSERT_EQ(parseDosName("OLDPE.PRO", backup), NAME_VALID);
        // The file is there, so -1 would wrongly report it as absent; callers can tell the two
        // apart only by this value.
        EXPECT_EQ(failAt(failing, [&](HostDos& dos) { return static_cast<int>(dos.fileRecords(oldpe)); }), -2);
        EXPECT_EQ(failAt(failing, [&](HostDos& dos) { return dos.renameFile(pe, backup, nullptr, nullptr); }), -1);
        EXPECT_EQ(failAt(failing, [&](HostDos& dos) { return created(dos, dos.createFile("B:OLDPE.PRO")); }), -1);
        // Looks at the drive as the failed createFile left it: the old contents must not have been
        // truncated.
        EXPECT_EQ(read(b / "oldpe.pro"), "older");
        EXPECT_EQ(failAt(failing, [&](HostDos& dos) { return created(dos, dos.createNewFile("B:OLDPE.PRO")); }), -1);
        // A failed lookup taken for "not found" would have added a second file, OLDPE.PRO, beside
        // oldpe.pro.
        EXPECT_EQ(names(b), (std::set<std::string>{"oldpe.pro", "pe.pro"}));
        // NEW.COM really is absent, yet a lookup that could not establish this must still stop the
        // create.
        EXPECT_EQ(failAt(failing, [&](HostDos& dos) { return created(dos, dos.createNewFile("B:NEW.COM")); }), -1);
        EXPECT_EQ(names(b), (std::set<std::string>{"oldpe.pro", "pe.pro"}));
    }
}

TEST_F(HostFiles, SizesAreRecordsRoundedUp) {
    HostDos dos({{'B', (root / "b").string()}});
    // A record is 512 bytes here: 40000 is 78 full records (39936 bytes) and 64 bytes more, hence
    // 79. An empty file has 0 records, which is distinct from the -1 of a missing one.
    for (auto [length, records] : {std::pair{0, 0}, {1, 1}, {512, 1}, {513, 2}, {40000, 79}}) {
        write(root / "b" / "F.COM", std::string(static_cast<std::size_t>(length), 'x'));
        DosName name;
        ASSERT_EQ(dos.parseName("B:F.COM", name), NAME_VALID);
        EXPECT_EQ(dos.fileRecords(name), records) << length;
    }
}

// One command line and what it should parse to. words and drives are compared only when accepted
// is true.
struct OptionCase {
    std::vector<const char*> arguments;  // after the program name
    bool accepted;
    std::vector<std::string> words;
    std::map<char, std::string> drives;
};

class HostOptionParsing : public testing::TestWithParam<OptionCase> {};

TEST_P(HostOptionParsing, LeadingDoubleDashWordsOnly) {
    const OptionCase& c = GetParam();
    // The pointers lead to string literals, so the parser must not write through them. Unlike
    // main's argv this vector has no null at its end, so the parser must stop by the count.
    std::vector<char*> argv{const_cast<char*>("install")};
    for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
    HostOptions options;
    std::string error;
    EXPECT_EQ(parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.accepted);
    if (!c.accepted) {
        EXPECT_FALSE(error.empty());
        return;
    }
    // Copied into strings so that the words are compared by their text.
    EXPECT_EQ(std::vector<std::string>(options.words.begin(), options.words.end()), c.words);
    EXPECT_EQ(options.drives, c.drives);
}

// Options end at the first plain word or at "--", which is itself dropped: after LOTUS a second
// "--drive" is just a word, and so is "--odd" after "--". A single dash, as in "-m", also starts
// the words. In "--drive=C=dir" the second equals sign parts letter from directory, and a
// lower-case letter is stored as upper case. Refused are a missing value, a value without an
// equals sign, a drive that is no letter and an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostOptionParsing,
    testing::Values(
        OptionCase{{"--drive", "b=/tmp/x", "LOTUS", "--drive"}, true, {"LOTUS", "--drive"}, {{'B', "/tmp/x"}}},
        OptionCase{{"--drive=C=dir", "--", "--odd", "/m"}, true, {"--odd", "/m"}, {{'C', "dir"}}},
        OptionCase{{"-m", "PE"}, true, {"-m", "PE"}, {}}, OptionCase{{"--drive"}, false, {}, {}},
        OptionCase{{"--drive", "B:/tmp"}, false, {}, {}}, OptionCase{{"--drive", "1=/tmp"}, false, {}, {}},
        OptionCase{{"--frobnicate"}, false, {}, {}}));

}  // namespace
