// Text from the file on the user's terminal: the real menuview on files whose
// texts hold escape sequences, and --run's message when the loader refuses.
#include <gtest/gtest.h>

#include <sstream>

#include "menuview/menuview.h"
#include "tests/menuview/support.h"

using namespace menuview;

namespace {

// A comment and a title with escape sequences, and code page 437 bytes.
const std::string escapingSource =
    "comment('Clear\x1B[2J now \x82\xFF')\n"
    "B: button(menu(M)) M: menu(title('T\x1B[1mX') item('Run' keys(r))) mouse(left(B))\n";

// The release's PLAIN program, as the release disk holds it.
std::vector<std::uint8_t> releaseProgram() {
    return compiledProgram(readWholeFile(projectDirectory() / "release/p_plain.pud"));
}

// A program whose menu format version (the image's word at file offset 538)
// the resident driver does not have: the loader refuses it, and the message
// is the loader's refusal, its two lines joined, not the banner it printed first.
TEST(Escaping, RunSaysTheLoadersRefusal) {
    ScratchDirectory dir;
    std::vector<std::uint8_t> program = releaseProgram();
    constexpr std::size_t versionOffset = 538;
    ASSERT_EQ(program[versionOffset], 0x00);
    ASSERT_EQ(program[versionOffset + 1], 0x01);
    program[versionOffset] = 0x01;  // 0101h
    writeWholeFile(dir.path / "V.COM", std::string(program.begin(), program.end()));
    writeWholeFile(dir.path / "keys.script", "keys\n");
    ProgramOutcome outcome = runMenuviewProgram({"--run", "--script", "keys.script", "V.COM"}, dir.path);
    EXPECT_EQ(outcome.err,
              "menuview: V.COM: the menus did not load: Unable to load menus: Menu version does not match Resident "
              "Mouse driver version.\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 1);
}

// Show: the comment lines, which DOS prints (so their control bytes act as
// controls), are escaped; the boxes are drawn as the driver draws them, every
// byte its glyph (ESC is the arrow U+2190). No byte 1Bh reaches the terminal.
TEST(Escaping, ShowEscapesTheCommentAndDrawsTheBoxes) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "e.pud", escapingSource);
    ProgramOutcome outcome = runMenuviewProgram({"e.pud"}, dir.path);
    EXPECT_NE(outcome.out.find("\n  Clear\\e[2J now \xC3\xA9\\xFF\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(" T\xE2\x86\x90[1mX "), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

// --source: into a pipe or a file the exact bytes (they compile back); on a
// terminal each line escaped.
TEST(Escaping, SourceOnATerminalIsEscaped) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "e.pud", escapingSource);
    ProgramOutcome piped = runMenuviewProgram({"--source", "e.pud"}, dir.path);
    EXPECT_NE(piped.out.find("comment ('Clear\x1B[2J now \x82\xFF')\n"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.status, 0);

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runMenuview({"--source", (dir.path / "e.pud").string()}, out, err, false, true), 0);
    EXPECT_NE(out.str().find("comment ('Clear\\e[2J now \xC3\xA9\\xFF')\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("title ('T\\e[1mX')"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find('\x1B'), std::string::npos);
}

// Messages on standard error stay one line each and carry no raw control
// byte: a file name, menucomp's transcript of a source that does not compile
// (its tabs kept, so the caret stands under its character), a script's word.
TEST(Escaping, MessagesShowFileTextEscaped) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "X\n.COM", "not a program");
    ProgramOutcome named = runMenuviewProgram({"X\n.COM"}, dir.path);
    EXPECT_EQ(named.err,
              "menuview: X\\n.COM: too short for a menu program (13 bytes; the loader and the image header alone "
              "take 590)\n");

    writeWholeFile(dir.path / "bad.pud", "reversevideo (\x1B[2J\x82)\n");
    ProgramOutcome compiled = runMenuviewProgram({"bad.pud"}, dir.path);
    EXPECT_EQ(compiled.err,
              "menuview: bad.pud: the source does not compile; menucomp says:\n"
              "   1.\treversevideo (\\e[2J\xC3\xA9)\n"
              "    \t               ^\n"
              "****** Error: Invalid Flag - `Yes' or `No' expected  ******\n"
              "End Compilation:  1 Error.  No Warnings.\n"
              "Menu data not generated.\n");

    writeWholeFile(dir.path / "e.pud", escapingSource);
    writeWholeFile(dir.path / "s.script", "jump\x1B[2J\n");
    ProgramOutcome script = runMenuviewProgram({"--run", "--script", "s.script", "e.pud"}, dir.path);
    EXPECT_EQ(script.err, "menuview: s.script:1: unknown step 'jump\\e[2J' (move, press, release, screen, keys)\n");
    EXPECT_EQ(script.status, 2);
}

}  // namespace
