// The real menuview program on real files: the golden transcripts of the
// bundled example, the messages and exit statuses for files that are not
// menu programs, hand-made images it carries over only in part, and the
// command line.
#include <gtest/gtest.h>

#include <sstream>

#include "menuview/menuview.h"
#include "version/project_version.h"
#include "tests/menuview/support.h"

using namespace menuview;

// Cases name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const std::string workedExample = "B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n";

// The worked example as a program in `directory`, changed by `change` (image
// offsets and words, or bytes cut off the end), under `name`.
struct Change {
    std::vector<std::pair<std::size_t, unsigned>> words;  // image offset, new word
    std::size_t cut = 0;                                  // bytes cut off the end of the file
    std::string bytesAt;                                  // bytes written at image offset `bytesOffset`
    std::size_t bytesOffset = 0;
};

std::string changedProgram(const Change& change) {
    std::vector<std::uint8_t> program = compiledProgram(workedExample);
    constexpr std::size_t imageStart = 536;
    for (auto [offset, value] : change.words) {
        program[imageStart + offset] = static_cast<std::uint8_t>(value & 0xFF);
        program[imageStart + offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    for (std::size_t i = 0; i < change.bytesAt.size(); ++i) {
        program[imageStart + change.bytesOffset + i] = static_cast<std::uint8_t>(change.bytesAt[i]);
    }
    program.resize(program.size() - change.cut);
    return std::string(program.begin(), program.end());
}

TEST(Program, ShowsTheBundledExample) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "plain.pud", readWholeFile(projectDirectory() / "examples/plain.pud"));
    ProgramOutcome outcome = runMenuviewProgram({"plain.pud"}, dir.path);
    EXPECT_EQ(outcome.out, readWholeFile(projectDirectory() / "tests/menuview/golden/plain.pud.show"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

TEST(Program, DecompilesTheBundledExampleProgram) {
    ScratchDirectory dir;
    std::vector<std::uint8_t> program = compiledProgram(readWholeFile(projectDirectory() / "examples/plain.pud"));
    writeWholeFile(dir.path / "PLAIN.COM", std::string(program.begin(), program.end()));
    ProgramOutcome outcome = runMenuviewProgram({"--source", "PLAIN.COM"}, dir.path);
    EXPECT_EQ(outcome.out, readWholeFile(projectDirectory() / "tests/menuview/golden/plain.COM.source"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);

    // -o writes the same text to the file named, and nothing else is written.
    outcome = runMenuviewProgram({"--source", "-o", "back.pud", "PLAIN.COM"}, dir.path);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readWholeFile(dir.path / "back.pud"),
              readWholeFile(projectDirectory() / "tests/menuview/golden/plain.COM.source"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2u);
}

// -o replaces a file only once the new text is whole: when the new file
// cannot be made (here its name, the old one's and a suffix, is longer than
// a directory holds, which even root cannot get past), the old file is kept
// as it was and nothing is left beside it.
TEST(Program, AFailedOutputKeepsTheOldFile) {
    ScratchDirectory dir;
    std::vector<std::uint8_t> program = compiledProgram(readWholeFile(projectDirectory() / "examples/plain.pud"));
    writeWholeFile(dir.path / "PLAIN.COM", std::string(program.begin(), program.end()));
    const std::string oldName = std::string(250, 'o') + ".pud";
    writeWholeFile(dir.path / oldName, "the user's own source\n");
    ProgramOutcome outcome = runMenuviewProgram({"--source", "-o", oldName, "PLAIN.COM"}, dir.path);
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("cannot be written"), std::string::npos) << outcome.err;
    EXPECT_EQ(readWholeFile(dir.path / oldName), "the user's own source\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2u);
}

// A bare image, as dumped from the driver's memory, reads as the program does.
TEST(Program, ReadsABareImage) {
    ScratchDirectory dir;
    std::vector<std::uint8_t> program = compiledProgram(workedExample);
    writeWholeFile(dir.path / "W.COM", std::string(program.begin(), program.end()));
    writeWholeFile(dir.path / "dump.bin", std::string(program.begin() + 536, program.end()));
    ProgramOutcome fromProgram = runMenuviewProgram({"W.COM"}, dir.path);
    ProgramOutcome fromImage = runMenuviewProgram({"dump.bin"}, dir.path);
    EXPECT_EQ(fromImage.status, 0);
    EXPECT_EQ(fromImage.out.substr(0, fromImage.out.find('\n')),
              "dump.bin: menu image; image of 155 bytes, memory requirement 275 bytes");
    EXPECT_EQ(fromImage.out.substr(fromImage.out.find('\n')), fromProgram.out.substr(fromProgram.out.find('\n')));
    EXPECT_EQ(runMenuviewProgram({"--source", "dump.bin"}, dir.path).out,
              runMenuviewProgram({"--source", "W.COM"}, dir.path).out);
}

TEST(Program, SourcesKeepTheirLabels) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "w.pud", workedExample);
    ProgramOutcome outcome = runMenuviewProgram({"--source", "w.pud"}, dir.path);
    EXPECT_NE(outcome.out.find("B: button (menu (M))\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("M: menu (\n    title ('Go')\n    item ('Run', keys ('r'))\n)\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("mouse (left (B))\n"), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

// Files that are no menu program: exit status 1, one message, nothing on
// standard output.
TEST(Program, RefusesWhatIsNoMenuProgram) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;  // after "menuview: FILE: "
    };
    const Case cases[] = {
        {"wrong signature", changedProgram({{{0, 0xF100}}}),
         "not a menu program: the image signature is F100h, not F1F1h"},
        {"cut short", changedProgram({{}, 1}),
         "the header gives an image of 155 bytes, but the file holds 154 after the loader"},
        {"too short", std::string(10, '\xC3'),
         "too short for a menu program (10 bytes; the loader and the image header alone take 590)"},
        {"comment text outside", changedProgram({{{42, 1000}}}),
         "the comment text offset 1000 lies outside the image's blocks"},
        {"reference outside", changedProgram({{{56, 500}}}),
         "the block at offset 54 refers to offset 500, outside the image of 155 bytes"},
        {"mouse reference outside", changedProgram({{{52, 0xFFFF}}}),
         "the header refers to offset 65535, outside the image of 155 bytes"},
        {"blocks that do not fit", changedProgram({{{148, 15}}}),
         "the bytes from offset 54 to the comment text at offset 152 do not divide into cursor, button, menu and "
         "keystroke blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        writeWholeFile(dir.path / "X.COM", c.bytes);
        for (const char* mode : {"--source", "--no-color"}) {
            ProgramOutcome outcome = runMenuviewProgram({mode, "X.COM"}, dir.path);
            EXPECT_EQ(outcome.err, "menuview: X.COM: " + c.message + "\n");
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.status, 1);
        }
    }
}

// Hand-made images: the closest source, and on standard error each thing it
// could not carry over; the status is 0, since a source was written.
TEST(Program, SaysWhatAHandMadeImageLoses) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string messages;  // standard error, each line after "menuview: X.COM: "
        std::string inSource;  // a piece the source must hold
    };
    const Case cases[] = {
        {"a reference to no block", changedProgram({{{132, 60}}}),
         "not carried over: item 1 of the menu at offset 62 (keys) refers to offset 60, where no keystroke list block "
         "starts; the reference is left out\n"
         "not carried over: 1 keystroke list(s) after the last one in use refer to nothing and are left out\n"
         "the written source compiles to a different image\n",
         "    item ('Run')\n"},
        {"another format version", changedProgram({{{2, 0x0200}}}),
         "not carried over: the menu format version is 0200h, not 0100h\n"
         "the written source compiles to a different image\n",
         "Menu1: menu ("},
        {"a wrong memory requirement", changedProgram({{{40, 300}}}),
         "not carried over: the memory requirement is 300 bytes; the image and its largest box need 275\n"
         "the written source compiles to a different image\n",
         "mouse (left (Button1))"},
        {"one keystroke list for two entries", changedProgram({{{54, 148}}}),
         "not carried over: keystroke list at offset 148 is used by more than one entry; each gets its own copy\n"
         "the written source compiles to a different image\n",
         "Button1: button (keys ('r'), menu (Menu1))"},
        {"a title not centred", changedProgram({{}, 0, "Go  ", 77}),
         "not carried over: line 1 of menu Menu1 is not drawn as menucomp draws it; its text is kept\n"
         "the written source compiles to a different image\n",
         "    title ('Go')\n"},
        {"both novice and expert mode", changedProgram({{{24, 1}, {26, 1}}}),
         "not carried over: novicemode and expertmode are both on\n"
         "not carried over: novicemode is written as no, since menucomp refuses both modes at once\n"
         "the written source compiles to a different image\n",
         "novicemode (no)\nexpertmode (yes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        writeWholeFile(dir.path / "X.COM", c.bytes);
        ProgramOutcome outcome = runMenuviewProgram({"--source", "X.COM"}, dir.path);
        std::string expected;
        std::istringstream lines(c.messages);
        for (std::string line; std::getline(lines, line);) expected += "menuview: X.COM: " + line + "\n";
        EXPECT_EQ(outcome.err, expected);
        EXPECT_NE(outcome.out.find(c.inSource), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.status, 0);
    }
}

TEST(Program, SourceWithErrorsShowsTheCompilersMessages) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "bad.pud", "reversevideo (maybe)\n");
    ProgramOutcome outcome = runMenuviewProgram({"bad.pud"}, dir.path);
    EXPECT_EQ(outcome.err,
              "menuview: bad.pud: the source does not compile; menucomp says:\n"
              "   1.\treversevideo (maybe)\n"
              "    \t              ^\n"
              "****** Error: Invalid Flag - `Yes' or `No' expected  ******\n"
              "End Compilation:  1 Error.  No Warnings.\n"
              "Menu data not generated.\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 1);
}

TEST(Program, CommandLine) {
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;  // exactly; "" for none
        std::string outStart;
    };
    const std::string tryHelp = "Try 'menuview --help'.\n";
    const Case cases[] = {
        {{"--help"}, 0, "", "Usage: menuview [options] FILE\n"},
        {{"-h"}, 0, "", "Usage: menuview [options] FILE\n"},
        {{"--version"},
         0,
         "",
         std::string("menuview ") + version::projectVersion + " (" + version::projectName +
             ")\nHas no MS-DOS original; reads and runs the programs of LOADMENU  Version 3.01 that menucomp "
             "writes.\n"},
        {{"-o"}, 2, "menuview: -o needs a file name\n" + tryHelp, ""},
        {{"--output=", "a.com"}, 2, "menuview: --output= needs a file name\n" + tryHelp, ""},
        {{}, 2, "menuview: no file given\n" + tryHelp, ""},
        {{"a.com", "b.com"}, 2, "menuview: give one file only\n" + tryHelp, ""},
        {{"--frobnicate", "a.com"}, 2, "menuview: unknown option --frobnicate\n" + tryHelp, ""},
        {{"--png"}, 2, "menuview: --png needs a file name\n" + tryHelp, ""},
        {{"--menus-only", "a.com"}, 2, "menuview: --menus-only goes only with --png\n" + tryHelp, ""},
        {{"--source", "--png", "x.png", "a.com"}, 2, "menuview: --source and --png do not go together\n" + tryHelp, ""},
        {{"missing.com"}, 1, "menuview: missing.com: cannot be read: No such file or directory\n", ""},
        {{"."}, 1, "menuview: .: cannot be read: it is a directory\n", ""},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        ProgramOutcome outcome = runMenuviewProgram(c.words, dir.path);
        EXPECT_EQ(outcome.status, c.status) << c.err;
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out.substr(0, c.outStart.size()), c.outStart);
    }
}

// A word names a program as it names a source to menucomp: without regard
// to case, and with .COM added when it has no extension. -oFILE and
// --output=FILE write the text where -o FILE does.
TEST(Program, FindsAProgramAsMenucompFindsASource) {
    ScratchDirectory dir;
    std::vector<std::uint8_t> program = compiledProgram(workedExample);
    writeWholeFile(dir.path / "FIRST.COM", std::string(program.begin(), program.end()));
    std::filesystem::create_directories(dir.path / "sub");
    writeWholeFile(dir.path / "sub/Other.com", std::string(program.begin(), program.end()));
    const std::string shown = runMenuviewProgram({"--source", "FIRST.COM"}, dir.path).out;
    ASSERT_NE(shown, "");
    for (const char* word : {"FIRST", "first", "first.com", "First.Com", "sub/other", "sub/OTHER.COM"}) {
        SCOPED_TRACE(word);
        ProgramOutcome outcome = runMenuviewProgram({"--source", word}, dir.path);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out, shown);
    }
    ProgramOutcome missing = runMenuviewProgram({"second"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "menuview: second: cannot be read: No such file or directory\n");
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--source", "-oout.pud", "first"},
                                               {"--source", "--output=out.pud", "first"},
                                               {"--source", "--output", "out.pud", "first"}}) {
        SCOPED_TRACE(words[1]);
        std::filesystem::remove(dir.path / "out.pud");
        ProgramOutcome outcome = runMenuviewProgram(words, dir.path);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(readWholeFile(dir.path / "out.pud"), shown);
    }
}

// Colour only when asked for and allowed (on a terminal): headings bold,
// names cyan, keystrokes green, and the highlight bar as the driver draws it.
TEST(Program, ColourMarksThePieces) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "w.pud", workedExample);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runMenuview({(dir.path / "w.pud").string()}, out, err, true), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("\x1b[1mButton\x1b[0m \x1b[36mB\x1b[0m\n  menu(\x1b[36mM\x1b[0m)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  \u2502\x1b[7m     Run     \x1b[0m\u2502  \x1b[32mkeys('r')\x1b[0m\n"), std::string::npos)
        << text;

    std::ostringstream plain;
    EXPECT_EQ(runMenuview({"--no-color", (dir.path / "w.pud").string()}, plain, err, true), 0);
    EXPECT_EQ(plain.str().find('\x1b'), std::string::npos);
    std::ostringstream notTerminal;
    EXPECT_EQ(runMenuview({(dir.path / "w.pud").string()}, notTerminal, err, false), 0);
    EXPECT_EQ(notTerminal.str(), plain.str());
}

}  // namespace
