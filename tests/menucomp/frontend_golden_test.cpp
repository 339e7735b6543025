// The compiler driver end to end: command line, prompt, file names, summary,
// exit status, the output-file rules and the two hard stops (storage and the
// size the loader can carry).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/menucomp/golden.h"

using namespace menucomp;

namespace {

using namespace golden;

// Compiles cleanly to a 57-byte image: header, no blocks, the default "\r\n$".
const std::string plain = "sensitivity(5)\n";
// With one source line, the whole listing is that line under number 1, and it comes before the
// summary.
const std::string plainListed = listed(1, plain);
// The requirement is the header's 54 bytes plus the 3 of the default text. No menu adds a work
// area, so it equals the image length.
const std::string plainSummary = summary(0, 0, 57);

// An unknown option is only reported: the run goes on and still ends with status 0. Those reports
// come before both the prompt and the listing, wherever the option stands among the words. The
// extension of a source name is dropped and .PUD put in its place, so TEST.txt reads TEST.PUD.
TEST(FrontendGolden, CommandLineAndPrompt) {
    // A word on the command line keeps its full length, but a reply to the prompt is held to 19
    // characters: of the 26 letters A to Z, A to S remain. The 18-letter reply reaches that limit
    // exactly when its line end is counted. A blank ends the reply, so " TEST" gives an empty name
    // and the compiler looks for plain .PUD, as it does at end of input.
    checkAll({
        {.name = "listing -l",
         .source = plain,
         .expected = plainListed + plainSummary,
         .status = 0,
         .words = {"-l", "TEST"}},
        {.name = "listing /L",
         .source = plain,
         .expected = plainListed + plainSummary,
         .status = 0,
         .words = {"/L", "TEST"}},
        {.name = "listing -list",
         .source = plain,
         .expected = plainListed + plainSummary,
         .status = 0,
         .words = {"-list", "TEST"}},
        {.name = "listing /Lxyz: only two characters count",
         .source = plain,
         .expected = plainListed + plainSummary,
         .status = 0,
         .words = {"/Lxyz", "TEST"}},
        {.name = "listing option after the source name",
         .source = plain,
         .expected = plainListed + plainSummary,
         .status = 0,
         .words = {"TEST", "-l"}},
        {.name = "no listing", .source = plain, .expected = plainSummary, .status = 0, .words = {"TEST"}},
        {.name = "unknown option echoed whole, run goes on",
         .source = plain,
         .expected = "Unknown option -x\n" + plainSummary,
         .status = 0,
         .words = {"-x", "TEST"}},
        {.name = "unknown options in order, before the listing",
         .source = plain,
         .expected = "Unknown option /quiet\nUnknown option -\n" + plainListed + plainSummary,
         .status = 0,
         .words = {"/quiet", "-l", "-", "TEST"}},
        {.name = "unknown option after the source name",
         .source = plain,
         .expected = "Unknown option -x\n" + plainSummary,
         .status = 0,
         .words = {"TEST", "-x"}},
        {.name = "extension replaced", .source = plain, .expected = plainSummary, .status = 0, .words = {"TEST.txt"}},
        {.name = "missing source",
         .source = plain,
         .expected = "Input file NOPE.PUD cannot be opened.\n",
         .status = 1,
         .words = {"NOPE"}},
        {.name = "source word taken whole",
         .source = plain,
         .expected = "Input file ABCDEFGHIJKLMN.PUD cannot be opened.\n",
         .status = 1,
         .words = {"ABCDEFGHIJKLMN"}},
        {.name = "source word of only an extension",
         .source = plain,
         .expected = "Input file .PUD cannot be opened.\n",
         .status = 1,
         .words = {".PUD"}},
        {.name = "prompt",
         .source = plain,
         .expected = "Source filename [.PUD]: " + plainSummary,
         .status = 0,
         .words = {},
         .input = "TEST\n"},
        {.name = "unknown option before the prompt",
         .source = plain,
         .expected = "Unknown option -x\nSource filename [.PUD]: " + plainSummary,
         .status = 0,
         .words = {"-x"},
         .input = "TEST\n"},
        {.name = "prompt with extension",
         .source = plain,
         .expected = "Source filename [.PUD]: " + plainSummary,
         .status = 0,
         .words = {},
         .input = "TEST.XYZ\n"},
        {.name = "prompt after the listing option",
         .source = plain,
         .expected = "Source filename [.PUD]: " + plainListed + plainSummary,
         .status = 0,
         .words = {"-l"},
         .input = "TEST\n"},
        {.name = "prompt: blank cuts the name",
         .source = plain,
         .expected = "Source filename [.PUD]: " + plainSummary,
         .status = 0,
         .words = {},
         .input = "TEST FOO\n"},
        {.name = "empty reply",
         .source = plain,
         .expected = "Source filename [.PUD]: Input file .PUD cannot be opened.\n",
         .status = 1,
         .words = {},
         .input = "\n"},
        {.name = "no reply at all",
         .source = plain,
         .expected = "Source filename [.PUD]: Input file .PUD cannot be opened.\n",
         .status = 1,
         .words = {},
         .input = ""},
        {.name = "reply beginning with a blank",
         .source = plain,
         .expected = "Source filename [.PUD]: Input file .PUD cannot be opened.\n",
         .status = 1,
         .words = {},
         .input = " TEST\n"},
        {.name = "reply of 18 characters and its line end",
         .source = plain,
         .expected = "Source filename [.PUD]: Input file ABCDEFGHIJKLMNOPQR.PUD cannot be opened.\n",
         .status = 1,
         .words = {},
         .input = "ABCDEFGHIJKLMNOPQR\n"},
        {.name = "reply cut to 19 characters",
         .source = plain,
         .expected = "Source filename [.PUD]: Input file ABCDEFGHIJKLMNOPQRS.PUD cannot be opened.\n",
         .status = 1,
         .words = {},
         .input = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"},
    });
}

// A source without a single statement is an error, not an empty program. The error has no source
// line echoed before it, since no statement was there to point at. With -l the blank and remark
// lines are still listed under their own numbers.
TEST(FrontendGolden, EmptySources) {
    checkAll({
        {.name = "empty file", .source = "", .expected = error("Invalid statement") + summary(1, 0)},
        {.name = "blank and comment lines",
         .source = "\n   \t\n; nothing here\n",
         .expected = error("Invalid statement") + summary(1, 0)},
        {.name = "blank and comment lines listed",
         .source = "\n; nothing here\n",
         .expected = listed(1, "\n") + listed(2, "; nothing here\n") + error("Invalid statement") + summary(1, 0),
         .words = {"-l", "TEST"}},
    });
}

TEST(FrontendGolden, SummaryCounts) {
    // Two errors and two warnings: the plural forms.
    const std::string line1 = "cursor() foo";
    // Both lines have the same shape, so the positions, counted from 0, agree: 6 is the opening
    // parenthesis after the six-letter keyword, and 9 is the first letter of the unknown word. The
    // line is echoed again for each report on it.
    const std::string line2 = "button() bar";
    // Warnings alone do not hold back the program. The empty cursor adds 8 bytes to the plain
    // image: 54 + 8 + 3 = 65.
    checkAll({
        {.name = "plural counts",
         .source = line1 + "\n" + line2 + "\n",
         .expected = echo(1, line1, 6) + warning("Unlabeled Cursor definition") + echo(1, line1, 9) +
                     error("Invalid statement") + echo(2, line2, 6) + warning("Unlabeled Button definition") +
                     echo(2, line2, 9) + error("Invalid statement") + summary(2, 2)},
        {.name = "warnings only: generated",
         .source = "cursor()\n",
         .expected = echo(1, "cursor()", 6) + warning("Unlabeled Cursor definition") + summary(0, 1, 65),
         .status = 0},
    });
}

// The compiler appends .PUD in capitals, as its messages show. Where file names are
// case-sensitive, test.pud is therefore found only by a lookup that ignores case.
TEST(FrontendGolden, SourceFoundWithoutRegardToCase) {
    CompileRequest request;
    request.source = plain;
    request.sourceName = "test.pud";
    CompileRun run = compile(request);
    EXPECT_EQ(run.output, banner + plainSummary);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.programWritten);
    // The program file is the loader followed by the image, so 536 bytes stand before the 57 that
    // the summary reports.
    EXPECT_EQ(run.program.size(), 536u + 57u);
}

// The base name has 14 letters, more than the eight of a DOS name. It must be cut neither when the
// source is opened nor when the program is named.
TEST(FrontendGolden, LongNameAppliesToBothFiles) {
    CompileRequest request;
    request.source = plain;
    request.sourceName = "ABCDEFGHIJKLMN.PUD";
    request.words = {"ABCDEFGHIJKLMN"};
    CompileRun run = compile(request);
    EXPECT_EQ(run.output, banner + plainSummary);
    EXPECT_EQ(run.status, 0);
    // The size is taken from the directory under the full name, so a shortened output name would
    // fail here.
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(run.directory) / "ABCDEFGHIJKLMN.COM"), 536u + 57u);
}

TEST(FrontendGolden, OlderProgramUntouchedWhenErrorsOccur) {
    CompileRequest request;
    request.source = "foo\n";
    request.existingProgram = "older program";
    CompileRun run = compile(request);
    EXPECT_EQ(run.output, banner + echo(1, "foo", 0) + error("Invalid statement") + summary(1, 0));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.program, "older program");
    // Nothing else was left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(run.directory)) ++entries;
    // The two entries are the source and the older program; a leftover temporary file would make
    // three.
    EXPECT_EQ(entries, 2u);
}

TEST(FrontendGolden, OlderProgramReplacedOnSuccess) {
    CompileRequest request;
    request.source = plain;
    request.existingProgram = "older program";
    CompileRun run = compile(request);
    EXPECT_EQ(run.status, 0);
    // The older text is 13 bytes long, so a size of 593 shows that the new program took its place.
    EXPECT_EQ(run.program.size(), 536u + 57u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(run.directory)) ++entries;
    // The new program takes over the older one's name, so the count stays at two.
    EXPECT_EQ(entries, 2u);
}

TEST(FrontendGolden, OutputThatCannotBeOpened) {
    CompileRequest request;
    request.source = plain;
    // A directory that already bears the output's name makes opening it as a file fail, whatever
    // rights the user running the test has.
    request.directories = {"TEST.COM"};
    CompileRun run = compile(request);
    // The message stands in place of the summary, although the source itself compiles without an
    // error.
    EXPECT_EQ(run.output, banner + "Output file TEST.COM cannot be opened.\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(run.directory) / "TEST.COM"));
}

TEST(FrontendGolden, MemoryStopWithNoStorage) {
    // A comment's text has to be kept for the image, so with a budget of 0 even this short one
    // cannot be stored.
    CompileRequest request;
    request.source = "comment('hello')\n";
    request.limits.storageBudget = 0;
    CompileRun run = compile(request);
    EXPECT_EQ(run.output, banner + "No more memory available\nCompilation terminated\n");
    // Running out of storage has its own exit status, 10, apart from the 1 given for errors in the
    // source. No summary is printed either.
    EXPECT_EQ(run.status, 10);
    EXPECT_FALSE(run.programWritten);
}

TEST(FrontendGolden, MemoryStopPartWayThroughTheListing) {
    std::string source;
    std::string line = "comment('" + std::string(80, 'x') + "')\n";
    // The comment texts alone come to 200 * 80 = 16000 bytes, four times the budget set below, so
    // the stop must come before the end of the source.
    for (int i = 0; i < 200; ++i) source += line;
    CompileRequest request;
    request.source = source;
    request.words = {"-l", "TEST"};
    request.limits.storageBudget = 4000;
    request.existingProgram = "older program";
    CompileRun run = compile(request);
    const std::string stop = "No more memory available\nCompilation terminated\n";
    // The sizes are unsigned: with a shorter output the subtractions below would wrap round and
    // substr would throw, so the test ends here instead.
    ASSERT_GE(run.output.size(), banner.size() + stop.size());
    // The listing up to the line that ran out, the stop, and nothing after it.
    EXPECT_EQ(run.output.substr(run.output.size() - stop.size()), stop);
    std::string listing = run.output.substr(banner.size(), run.output.size() - banner.size() - stop.size());
    std::string expected;
    // Whole listed lines are added until they are at least as long as the real listing. A listing
    // that broke off within a line would then be shorter than the expected text and fail the
    // comparison.
    for (int n = 1; expected.size() < listing.size(); ++n) expected += listed(n, line);
    EXPECT_EQ(listing, expected);
    EXPECT_GT(listing.size(), line.size());        // some comments fitted
    EXPECT_LT(listing.size(), 200 * line.size());  // but not all of them
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.program, "older program");
}

// Comment lines whose image comes to exactly `imageLength` bytes: the header
// (54), each comment's text and "\r\n", and the final "$".
std::string commentsForImage(int imageLength) {
    // What is left for comments after the header and the final "$". The length must be 55, which
    // gives an empty source, or at least 57: 56 would leave one byte and a text length of -1.
    int rest = imageLength - 54 - 1;
    std::string source;
    while (rest > 0) {
        // Never leave a single byte, which no comment line can take.
        int text = rest - 2 <= 80 ? rest - 2 : (rest - 82 == 1 ? 79 : 80);
        // For an image of 138 bytes, rest is 83. A full text of 80 would leave 1, so 79 is taken
        // and 2 remain, which the next round fills with an empty comment.
        source += "comment('" + std::string(text, 'c') + "')\n";
        rest -= text + 2;
    }
    return source;
}

TEST(FrontendGolden, RequirementOf32767IsWritten) {
    // Here rest is 32712: 398 comments of 80 characters take 32636 bytes, and a last one of 74
    // takes the other 76.
    CompileRun run = compileSource(commentsForImage(32767));
    EXPECT_EQ(run.output, banner + summary(0, 0, 32767));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.program.size(), 536u + 32767u);
}

TEST(FrontendGolden, RequirementOf32768IsRefused) {
    CompileRequest request;
    request.source = commentsForImage(32768);
    request.existingProgram = "older program";
    CompileRun run = compile(request);
    // One byte more than the largest size is refused. It counts as an ordinary error in the
    // summary, which then gives no size.
    EXPECT_EQ(run.output, banner + lateError("Menu data exceeds 32767 bytes") + summary(1, 0));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.program, "older program");
}

TEST(FrontendGolden, RequirementCountsTheMenuWorkArea) {
    // An image of 30000 bytes with a menu of 25 rows by 80 columns needs 4000
    // more: 34000 is refused although the image itself would fit.
    std::string menu = "expertmode(yes)\nM: menu(title('" + std::string(76, 't') + "')\n";
    // The 23 items make the 25 rows counted below, and the title of 76 characters makes the 80
    // columns.
    for (int i = 0; i < 23; ++i) menu += "item('i')\n";
    menu += ")\nB: button(menu(M)) mouse(left(B))\n";
    // Header 54, button 8, menu 10 + 25 * 80 + 23 * 8 = 2194, comment "\r\n$".
    CompileRun small = compileSource(menu);
    // No comment statement is present here, so the default text's 3 bytes count. The work area of
    // 4000 is 25 * 80 * 2.
    EXPECT_EQ(small.output, banner + summary(0, 0, 54 + 8 + 2194 + 3 + 4000));
    // Comment lines of n - 55 bytes bring the image to n + 2202 bytes.
    CompileRun fits = compileSource(menu + commentsForImage(32767 - 4000 - 2202));
    // The comments replace the default text. The image is 26565 + 2202 = 28767 bytes, and the work
    // area brings the requirement to exactly 32767.
    EXPECT_EQ(fits.output, banner + summary(0, 0, 32767));
    // The work area counts towards the requirement but is not stored in the file, so it is
    // subtracted here.
    EXPECT_EQ(fits.program.size(), 536u + 32767u - 4000u);
    // One more byte of comment gives an image of 28768 and a requirement of 32768.
    CompileRun large = compileSource(menu + commentsForImage(32768 - 4000 - 2202));
    EXPECT_EQ(large.output, banner + lateError("Menu data exceeds 32767 bytes") + summary(1, 0));
    EXPECT_FALSE(large.programWritten);
}

}  // namespace
