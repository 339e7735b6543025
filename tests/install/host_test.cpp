// The DOS name parser and the host layer on real temporary directories.
#include "host_dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

struct NameCase {
    const char* text;
    int result;
    uint8_t drive;
    const char* name;  // "NAME.EXT" when valid or wildcard
};

class ParseName : public testing::TestWithParam<NameCase> {};

TEST_P(ParseName, CutsToEightThreeOrRefuses) {
    const NameCase& c = GetParam();
    DosName name;
    EXPECT_EQ(parseDosName(c.text, name), c.result);
    if (c.result != NAME_INVALID) {
        char text[16];
        dosNameText(name, text);
        EXPECT_EQ(name.drive, c.drive);
        EXPECT_STREQ(text, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ParseName, testing::Values(
    NameCase{"P_LOTUS.COM", NAME_VALID, 0, "P_LOTUS.COM"},
    NameCase{"b:p_lotus.com", NAME_VALID, 2, "P_LOTUS.COM"},
    NameCase{"C:ANYP_LOTUS.COM", NAME_VALID, 3, "ANYP_LOT.COM"},
    NameCase{"verylongname.extension", NAME_VALID, 0, "VERYLONG.EXT"},
    NameCase{"  B:README", NAME_VALID, 2, "README"},
    NameCase{"B:*.COM", NAME_WILDCARD, 2, "????????.COM"},
    NameCase{"a?c", NAME_WILDCARD, 0, "A?C"},
    NameCase{"B:", NAME_INVALID, 0, ""},
    NameCase{"B:..", NAME_INVALID, 0, ""},
    NameCase{"../etc/passwd", NAME_INVALID, 0, ""},
    NameCase{"/etc/passwd", NAME_INVALID, 0, ""},
    NameCase{"B:SUB\\X.COM", NAME_INVALID, 0, ""},
    NameCase{"B:SUB/X.COM", NAME_INVALID, 0, ""},
    NameCase{"B:MY FILE", NAME_INVALID, 0, ""},
    NameCase{"B:A.B.C", NAME_INVALID, 0, ""},
    NameCase{"1:X", NAME_INVALID, 0, ""}));

class HostFiles : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("install-host-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "b");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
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
    EXPECT_EQ(names(root / "b"), (std::set<std::string>{"pe.pro", "MOUSE.BAT", "AUTOEXEC.BAT"}));
    EXPECT_EQ(read(root / "b" / "pe.pro"), "new!");

    DosName from, to;
    ASSERT_EQ(dos.parseName("B:PE.PRO", from), NAME_VALID);
    ASSERT_EQ(dos.parseName("oldpe.pro", to), NAME_VALID);
    EXPECT_EQ(dos.fileRecords(from), 1);
    EXPECT_EQ(dos.renameFile(from, to, nullptr, nullptr), 0);  // stays on B:
    EXPECT_EQ(read(root / "b" / "OLDPE.PRO"), "new!");
    EXPECT_EQ(dos.fileRecords(from), -1);
    ASSERT_EQ(dos.parseName("B:MOUSE.BAT", from), NAME_VALID);
    ASSERT_EQ(dos.parseName("AUTOEXEC.BAT", to), NAME_VALID);
    EXPECT_EQ(dos.renameFile(from, to, nullptr, nullptr), -1);  // the new name exists
    EXPECT_EQ(dos.deleteFile("B:Mouse.Bat"), 0);
    EXPECT_EQ(dos.deleteFile("B:MOUSE.BAT"), -1);
}

TEST_F(HostFiles, NothingLeavesTheMappedDirectory) {
    write(root / "outside.txt", "secret");
    fs::create_directories(root / "b" / "SUB");
    HostDos dos({{'B', (root / "b").string()}});
    DosName name;
    EXPECT_EQ(dos.parseName("C:X.COM", name), NAME_INVALID);  // C: is not mapped
    EXPECT_EQ(dos.openFile("B:../outside.txt"), -1);
    EXPECT_EQ(dos.openFile("B:..\\outside.txt"), -1);
    EXPECT_EQ(dos.createFile("B:SUB/X.COM"), -1);
    EXPECT_EQ(dos.openFile("B:SUB"), -1);  // a directory is no file
    EXPECT_EQ(dos.createFile("B:*.COM"), -1);
    EXPECT_EQ(dos.freeSpace(3), -1);
    EXPECT_GT(dos.freeSpace(2), 0);
    EXPECT_EQ(names(root / "b"), (std::set<std::string>{"SUB"}));
}

TEST_F(HostFiles, SizesAreRecordsRoundedUp) {
    HostDos dos({{'B', (root / "b").string()}});
    for (auto [length, records] : {std::pair{0, 0}, {1, 1}, {512, 1}, {513, 2}, {40000, 79}}) {
        write(root / "b" / "F.COM", std::string(static_cast<std::size_t>(length), 'x'));
        DosName name;
        ASSERT_EQ(dos.parseName("B:F.COM", name), NAME_VALID);
        EXPECT_EQ(dos.fileRecords(name), records) << length;
    }
}

struct OptionCase {
    std::vector<const char*> arguments;  // after the program name
    bool accepted;
    std::vector<std::string> words;
    std::map<char, std::string> drives;
};

class HostOptionParsing : public testing::TestWithParam<OptionCase> {};

TEST_P(HostOptionParsing, LeadingDoubleDashWordsOnly) {
    const OptionCase& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("install")};
    for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
    HostOptions options;
    std::string error;
    EXPECT_EQ(parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.accepted);
    if (!c.accepted) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(std::vector<std::string>(options.words.begin(), options.words.end()), c.words);
    EXPECT_EQ(options.drives, c.drives);
}

INSTANTIATE_TEST_SUITE_P(Arguments, HostOptionParsing, testing::Values(
    OptionCase{{"--drive", "b=/tmp/x", "LOTUS", "--drive"}, true, {"LOTUS", "--drive"}, {{'B', "/tmp/x"}}},
    OptionCase{{"--drive=C=dir", "--", "--odd", "/m"}, true, {"--odd", "/m"}, {{'C', "dir"}}},
    OptionCase{{"-m", "PE"}, true, {"-m", "PE"}, {}},
    OptionCase{{"--drive"}, false, {}, {}},
    OptionCase{{"--drive", "B:/tmp"}, false, {}, {}},
    OptionCase{{"--drive", "1=/tmp"}, false, {}, {}},
    OptionCase{{"--frobnicate"}, false, {}, {}}));

}  // namespace
