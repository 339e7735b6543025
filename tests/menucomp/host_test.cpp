// menucomp as a host program, end to end: the real binary run on real files
// in a fresh directory, its standard output, standard error, exit status and
// the files it leaves compared exactly. Source paths, the upper-case program
// name, several sources, -o, the host options, --diagnostics=gnu and --utf8.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/menucomp/golden.h"
#include "version/project_version.h"
#include "menucomp/language/key_advice.h"

using namespace menucomp;

namespace {

namespace fs = std::filesystem;
using namespace golden;

// A file that does not exist reads as an empty string, the same as an empty file. Comparisons of a
// program that was not written with an empty in-memory program rest on this.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parent directories are made first, so a case can name a source such as "v1.2/menu.v3.pud"
// without further setup. The temporary stream closes at the end of its statement, so the bytes are
// in the file before menucomp starts.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Outcome {
    // Exit statuses run from 0 to 255, so -1 cannot be mistaken for one.
    int status = -1;  // exit status; -1 when the program did not end normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// A fresh directory for one run: `work` is where the files are and where
// menucomp runs (unless told otherwise); the run's own streams live apart.
struct Scratch {
    fs::path root;
    fs::path work;
    // The process number keeps test programs running side by side apart, and the counter keeps the
    // directories within one program apart. What an earlier process with the same number left is
    // removed first, because files() would otherwise list it as output of this run.
    Scratch() {
        static int number = 0;
        root = fs::temp_directory_path() /
               ("menucomp-host-" + std::to_string(::getpid()) + "-" + std::to_string(number++));
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
        fs::create_directories(root / "run");
    }
    // The form with an error code is used because a destructor must not throw; a directory that
    // cannot be removed does not fail the test.
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs menucomp in `directory` (relative to work) with `words`; "@" in a
    // word stands for the absolute path of work.
    Outcome run(std::vector<std::string> words, const std::string& input = "", const std::string& directory = ".") {
        // Each replacement starts the search again from the front of the word, so the loop ends
        // only because the path of work holds no "@" itself. The words are taken by value, which
        // leaves the table of the calling test unchanged.
        for (std::string& word : words) {
            for (std::size_t at; (at = word.find('@')) != std::string::npos;) word.replace(at, 1, work.string());
        }
        // The file is written even for empty input, so a run that reads standard input meets the
        // end of the file instead of waiting on the terminal of the test program.
        writeFile(root / "run/in", input);
        std::vector<std::string> argv = {MENUCOMP_PROGRAM};
        argv.insert(argv.end(), words.begin(), words.end());
        // These are pointers into the strings of argv, so argv must stay unchanged and alive until
        // execv has taken them. The null pointer at the end marks the end of the list for execv.
        std::vector<char*> args;
        for (std::string& word : argv) args.push_back(word.data());
        args.push_back(nullptr);
        fs::path cwd = work / directory;
        // From here two processes run the same code. The child gets 0 and goes on to become
        // menucomp; the parent gets the child's number, or -1 when no child could be made.
        pid_t child = fork();
        if (child == 0) {
            int in = open((root / "run/in").c_str(), O_RDONLY);
            int out = open((root / "run/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((root / "run/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The streams are opened before the change of directory. A child that cannot be set up
            // leaves with 126, which differs from the 0, 1 and 2 the cases expect. It uses _exit,
            // because a normal exit would run the exit handlers copied from the test program and
            // flush its buffered output a second time.
            if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
            // The streams are replaced only after all of them opened, and they survive execv, so
            // menucomp starts with these files as its standard input, output and error.
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(args[0], args.data());
            // Reached only when execv failed, since on success it does not return; 127 is what a
            // shell gives for a command it cannot find.
            _exit(127);
        }
        Outcome outcome;
        int raw = 0;
        // The status stays -1 when the fork failed, the wait failed or a signal ended menucomp, so
        // a crash fails the comparison with any expected status. Waiting also ensures that the
        // output files are complete before they are read below.
        if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
        outcome.out = readFile(root / "run/out");
        outcome.err = readFile(root / "run/err");
        return outcome;
    }

    // Every regular file under work, as a path relative to it, with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        // Only regular files count, so an empty directory does not show in a comparison. The
        // streams of the run lie in root/run, outside work, and therefore never appear here.
        for (const auto& entry : fs::recursive_directory_iterator(work)) {
            if (entry.is_regular_file()) found[fs::relative(entry.path(), work).string()] = readFile(entry.path());
        }
        return found;
    }
};

// Compiles cleanly to a 57-byte image.
const std::string plain = "sensitivity(5)\n";
// The text is "End Compilation:  No Errors.  No Warnings." followed by "Generated Menu Data:  57
// Bytes.", each with its line end.
const std::string plainSummary = summary(0, 0, 57);

// The expected bytes come from the compiler's own in-memory entry, not from a stored image. The
// comparisons therefore show that the program on disk belongs to the right source and is what the
// library makes of it; they do not pin the image format.
std::string programOf(const std::string& source) {
    MemoryCompilation compiled = compileInMemory(source);
    return std::string(compiled.program.begin(), compiled.program.end());
}

// ---- source paths and program names -----------------------------------------

struct PathCase {
    std::string name;
    std::map<std::string, std::string> sources;  // files made under work before the run
    std::vector<std::string> words;
    std::string directory = ".";  // where menucomp runs, under work
    std::string expected;         // standard output after the banner
    std::string errors;           // standard error ("@" is work's path)
    int status = 0;
    std::map<std::string, std::string> programs;  // each program written (under work) and its source
    std::string input;                            // the prompt's reply
};

// Each case is one run in a new directory, judged by five things: standard output, standard error,
// exit status, the names of the files afterwards and their bytes. The file comparison covers what
// the output cannot show, such as a program put in the wrong directory or under a name in the
// wrong case.
TEST(HostPaths, SourceWordsAreHostPaths) {
    // This source differs from `plain` so that two programs of one run cannot be exchanged
    // unnoticed. Its size is 62 bytes against 57, five more, as many as the text 'other' has
    // characters.
    const std::string other = "sensitivity(6)\ncomment('other')\n";
    const std::string otherSummary = summary(0, 0, 62);
    // A field that a case leaves out keeps its default: status 0, an empty standard error and no
    // program. Programs are listed as name and source, so {"sub/B.COM", "sub/b.pud"} asks for the
    // compiled bytes of sub/b.pud in sub/B.COM. In the case with the words a, bad, missing and c,
    // two sources fail and the status is 1, yet A.COM and C.COM must be there, because a failure
    // does not stop the sources after it.
    const std::vector<PathCase> cases = {
        {.name = "bare name",
         .sources = {{"plain.pud", plain}},
         .words = {"plain"},
         .expected = plainSummary,
         .programs = {{"PLAIN.COM", "plain.pud"}}},
        {.name = "upper-case word finds the lower-case file",
         .sources = {{"plain.pud", plain}},
         .words = {"PLAIN"},
         .expected = plainSummary,
         .programs = {{"PLAIN.COM", "plain.pud"}}},
        {.name = "mixed case with an extension",
         .sources = {{"plain.pud", plain}},
         .words = {"Plain.PUD"},
         .expected = plainSummary,
         .programs = {{"PLAIN.COM", "plain.pud"}}},
        {.name = "relative directory kept as given, file found without regard to case",
         .sources = {{"Menus/plain.pud", plain}},
         .words = {"Menus/PLAIN"},
         .expected = plainSummary,
         .programs = {{"Menus/PLAIN.COM", "Menus/plain.pud"}}},
        {.name = "./ is no extension",
         .sources = {{"plain.pud", plain}},
         .words = {"./plain"},
         .expected = plainSummary,
         .programs = {{"PLAIN.COM", "plain.pud"}}},
        {.name = "../dir/x from a sibling directory",
         .sources = {{"dir/edit.pud", plain}, {"here/keep", ""}},
         .words = {"../dir/edit.txt"},
         .directory = "here",
         .expected = plainSummary,
         .programs = {{"dir/EDIT.COM", "dir/edit.pud"}}},
        {.name = "absolute path, never an option",
         .sources = {{"abs/menu.pud", plain}},
         .words = {"@/abs/menu"},
         .expected = plainSummary,
         .programs = {{"abs/MENU.COM", "abs/menu.pud"}}},
        {.name = "only the last period starts the extension",
         .sources = {{"v1.2/menu.v3.pud", plain}},
         .words = {"v1.2/menu.v3.txt"},
         .expected = plainSummary,
         .errors = "menucomp: warning: v1.2/menu.v3.pud: DOS cannot hold the program name MENU.V3.COM: "
                   "DOS refuses the character '.' in names\n",
         .programs = {{"v1.2/MENU.V3.COM", "v1.2/menu.v3.pud"}}},
        {.name = "long name: no cut, one warning",
         .sources = {{"averylongmenuname.pud", plain}},
         .words = {"averylongmenuname"},
         .expected = plainSummary,
         .errors = "menucomp: warning: averylongmenuname.pud: DOS cannot hold the program name "
                   "AVERYLONGMENUNAME.COM: it has 17 characters, DOS names at most 8\n",
         .programs = {{"AVERYLONGMENUNAME.COM", "averylongmenuname.pud"}}},
        {.name = "blank in the name: no cut, one warning",
         .sources = {{"my menus/my menu.pud", plain}},
         .words = {"my menus/my menu"},
         .expected = plainSummary,
         .errors = "menucomp: warning: my menus/my menu.pud: DOS cannot hold the program name MY MENU.COM: "
                   "DOS refuses the character ' ' in names\n",
         .programs = {{"my menus/MY MENU.COM", "my menus/my menu.pud"}}},
        {.name = "missing source: the built name",
         .sources = {},
         .words = {"../nowhere/Edit.x"},
         .expected = "Input file ../nowhere/Edit.PUD cannot be opened.\n",
         .status = 1},
        {.name = "several sources, each its own summary",
         .sources = {{"a.pud", plain}, {"sub/b.pud", other}},
         .words = {"a", "sub/b"},
         .expected = plainSummary + otherSummary,
         .programs = {{"A.COM", "a.pud"}, {"sub/B.COM", "sub/b.pud"}}},
        {.name = "several sources: the worst status, the others still written",
         .sources = {{"a.pud", plain}, {"bad.pud", "reversevideo(maybe)\n"}, {"c.pud", other}},
         .words = {"a", "bad", "missing", "c"},
         .expected = plainSummary + echo(1, "reversevideo(maybe)", 13) +
                     error("Invalid Flag - `Yes' or `No' expected") + summary(1, 0) +
                     "Input file missing.PUD cannot be opened.\n" + otherSummary,
         .status = 1,
         .programs = {{"A.COM", "a.pud"}, {"C.COM", "c.pud"}}},
        {.name = "listing option applies to every source",
         .sources = {{"a.pud", plain}, {"b.pud", plain}},
         .words = {"a", "-l", "b"},
         .expected = listed(1, plain) + plainSummary + listed(1, plain) + plainSummary,
         .programs = {{"A.COM", "a.pud"}, {"B.COM", "b.pud"}}},
        {.name = "/l is the listing option, /x unknown",
         .sources = {{"a.pud", plain}},
         .words = {"/x", "/l", "a"},
         .expected = "Unknown option /x\n" + listed(1, plain) + plainSummary,
         .programs = {{"A.COM", "a.pud"}}},
        {.name = "-o puts the program there and nothing beside the source",
         .sources = {{"src/a.pud", plain}, {"out/.keep", ""}},
         .words = {"-o", "out/prog.bin", "src/a"},
         .expected = plainSummary,
         .programs = {{"out/prog.bin", "src/a.pud"}}},
        {.name = "--output=FILE after the source",
         .sources = {{"a.pud", plain}},
         .words = {"a", "--output=Prog.com"},
         .expected = plainSummary,
         .programs = {{"Prog.com", "a.pud"}}},
        {.name = "-o naming the source itself leaves it alone",
         .sources = {{"a.pud", plain}},
         .words = {"-o", "a.pud", "a"},
         .expected = "Output file a.pud cannot be opened.\n",
         .errors = "menucomp: a.pud is the source itself; it is left as it is\n",
         .status = 1},
        {.name = "-o into a missing directory",
         .sources = {{"a.pud", plain}},
         .words = {"-o", "none/x.com", "a"},
         .expected = "Output file none/x.com cannot be opened.\n",
         .status = 1},
        {.name = "the prompt keeps the DOS rules; the program is upper case",
         .sources = {{"plain.pud", plain}},
         .words = {},
         .expected = "Source filename [.PUD]: " + plainSummary,
         .programs = {{"PLAIN.COM", "plain.pud"}},
         .input = "plain.xyz more\n"},
        {.name = "-oFILE, as compilers take it",
         .sources = {{"a.pud", plain}},
         .words = {"-oOUT.COM", "a"},
         .expected = plainSummary,
         .programs = {{"OUT.COM", "a.pud"}}},
        {.name = "after --, -h and -oFILE are DOS words",
         .sources = {{"a.pud", plain}},
         .words = {"--", "-h", "-oX.COM", "a"},
         .expected = "Unknown option -h\nUnknown option -oX.COM\n" + plainSummary,
         .programs = {{"A.COM", "a.pud"}}},
        {.name = "after --, a word with dashes is a DOS word",
         .sources = {{"a.pud", plain}},
         .words = {"--", "--utf8", "a"},
         .expected = "Unknown option --utf8\n" + plainSummary,
         .programs = {{"A.COM", "a.pud"}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is made inside the loop, so it is removed at the end of each case and no
        // case sees the files of another.
        Scratch scratch;
        for (const auto& [path, bytes] : c.sources) writeFile(scratch.work / path, bytes);
        Outcome outcome = scratch.run(c.words, c.input, c.directory);
        // The banner is expected once, in front of everything, also when a case gives several
        // sources.
        EXPECT_EQ(outcome.out, banner + c.expected);
        std::string errors = c.errors;
        // The messages hold the absolute path of work, which is known only now. It is put in for
        // "@" in the same way as in the words of the run.
        for (std::size_t at; (at = errors.find('@')) != std::string::npos;)
            errors.replace(at, 1, scratch.work.string());
        EXPECT_EQ(outcome.err, errors);
        EXPECT_EQ(outcome.status, c.status);
        // Exactly the sources and the programs named, each program the bytes of its source.
        std::map<std::string, std::string> expectedFiles = c.sources;
        // The name must be one of the case's own sources; at() throws for one that is not, so a
        // slip in the table fails the test and does not compare with an empty source.
        for (const auto& [program, source] : c.programs) expectedFiles[program] = programOf(c.sources.at(source));
        // The maps must be equal, so an extra file fails as much as a missing one, and a source
        // that the run changed fails by its bytes. That is what checks the case whose -o names
        // a.pud itself: the directory must still hold a.pud alone, with its old content.
        EXPECT_EQ(scratch.files(), expectedFiles);
    }
}

// The four runs share one directory on purpose. A program named after the word as typed, such as
// Plain.COM or plain.COM, would stay beside PLAIN.COM and be found by the comparison.
TEST(HostPaths, OneProgramWhateverTheCaseOfTheWord) {
    Scratch scratch;
    writeFile(scratch.work / "Plain.pud", plain);
    // The last word has an extension that no file here has, which must still lead to Plain.pud.
    for (const char* word : {"plain", "PLAIN", "Plain.PUD", "pLaIn.txt"}) {
        SCOPED_TRACE(word);
        Outcome outcome = scratch.run({word});
        EXPECT_EQ(outcome.status, 0);
        // The extra parentheses keep the commas of the template arguments and the braces from
        // being taken as separators of the macro's arguments.
        EXPECT_EQ(scratch.files(),
                  (std::map<std::string, std::string>{{"Plain.pud", plain}, {"PLAIN.COM", programOf(plain)}}));
    }
}

// ---- host options ---------------------------------------------------------------

TEST(HostOptions, HelpAndVersion) {
    Scratch scratch;
    // A source that would compile is present, so that the lists which name "a" show that the
    // option stops the compilation even when it comes after the source.
    writeFile(scratch.work / "a.pud", plain);
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--help"}, {"a", "--help"}, {"-h"}, {"a", "-h", "-l"}, {"--version"}}) {
        SCOPED_TRACE(words.front());
        Outcome outcome = scratch.run(words);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // Only the list for the version ends in --version. The others, among them {"a", "-h",
        // "-l"} whose last word is not a help option at all, must print the help.
        if (words.back() != "--version") {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the output begins with the usage line. It also shows that no banner goes
            // before it.
            EXPECT_EQ(outcome.out.rfind("Usage: menucomp [options] [-l] [source ...]\n", 0), 0u) << outcome.out;
            for (const char* option :
                 {"-oFILE", "--output", "--diagnostics=gnu", "--utf8", "-h, --help", "--version", "Exit status"}) {
                EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
            }
        } else {
            // The project's one version, and the DOS programs whose behaviour is kept.
            EXPECT_EQ(outcome.out, std::string("menucomp ") + version::projectVersion + " (" + version::projectName +
                                       ")\nCompiles as the MS-DOS PUD Menu Compiler  IBM PC Version 1.03 did; its "
                                       "programs load with LOADMENU  Version 3.01.\n");
        }
        // Four of the five lists give no source or would otherwise compile one; whichever it is,
        // the prompt for a source name must not appear.
        EXPECT_EQ(outcome.out.find("Source filename"), std::string::npos);
        EXPECT_EQ(scratch.files().size(), 1u);  // nothing compiled
    }
}

// Such words are refused before any work starts: standard output stays empty, without even the
// banner, and no source is compiled. Status 2 keeps a wrong command line apart from a source that
// failed, which gives 1.
TEST(HostOptions, BadOptionIsOneLineAndStatusTwo) {
    // Each pair holds the words and the middle part of the message; the loop adds the program name
    // in front and the pointer to --help behind. An option is quoted as it was typed, so for "-o x
    // --output y" the message names --output, the second of the two.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"a", "--Utf8"}, "unknown option '--Utf8'"},
        {{"--diagnostics=msvc", "a"}, "'--diagnostics=msvc': the one form of diagnostics is --diagnostics=gnu"},
        {{"--diagnostics", "a"}, "'--diagnostics': the one form of diagnostics is --diagnostics=gnu"},
        {{"a", "-o"}, "'-o' needs a file name"},
        {{"--output=", "a"}, "'--output=' needs a file name"},
        {{"-o", "x", "--output", "y", "a"}, "'--output': only one output file may be given"},
        {{"-o", "x", "a", "b"}, "-o names the program of one source, and 2 are given"},
    };
    for (const auto& [words, problem] : cases) {
        SCOPED_TRACE(problem);
        Scratch scratch;
        // Both sources exist and are valid, so a refusal can come only from the options. In the
        // case with two sources for one -o, neither may be compiled.
        writeFile(scratch.work / "a.pud", plain);
        writeFile(scratch.work / "b.pud", plain);
        Outcome outcome = scratch.run(words);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "menucomp: " + problem + " (menucomp --help lists the options)\n");
        // The two sources are all that is left, so no program was written, neither beside them nor
        // as "x" or "y".
        EXPECT_EQ(scratch.files().size(), 2u);
    }
}

// ---- --diagnostics=gnu --------------------------------------------------------------

// Errors and warnings of every kind of place: a caret after a tab, a late
// report at the end of a statement, a line longer than the reader takes at
// once, a parenthesis left open at the end of the file, and the label reports
// at the end of the source pointing at the definition or the first reference.
TEST(GnuDiagnostics, EveryReportPointsWhereAnEditorCanJump) {
    const std::string source =
        "; menus for the editor\n"
        "Unused: button(keys([enter]))\n"
        "\treversevideo(maybe)\n"
        "Main: menu(title('Main')\n"
        "  item('Go' menu(Missing)))\n"
        "Empty: menu()\n"
        "b: button(menu(Main)) button(menu(Empty)) mouse(left(b))\n" +
        std::string(300, ' ') +
        "reversevideo(maybe)\n"
        "Tail: menu(item('x')\n"
        "  title('a'\n"
        "  item((((\n";
    Scratch scratch;
    // The file has a capital that the word below lacks. The reports must carry the name as found
    // on disk, since an editor opens exactly that path.
    writeFile(scratch.work / "menus/Edit.pud", source);
    // This run without the option is the reference: the second one must repeat its standard output
    // byte for byte and only add to standard error. Its own standard error is empty here because
    // none of these mistakes calls for a note.
    Outcome plainRun = scratch.run({"menus/edit"});
    Outcome gnuRun = scratch.run({"--diagnostics=gnu", "menus/edit"});
    EXPECT_EQ(gnuRun.out, plainRun.out);  // standard output is not changed by the option
    EXPECT_EQ(plainRun.err, "");
    EXPECT_EQ(gnuRun.status, 1);
    EXPECT_EQ(gnuRun.err,
              "menus/Edit.pud:3:22: error: Invalid Flag - `Yes' or `No' expected\n"
              "menus/Edit.pud:6:1: error: No items defined for Menu\n"
              "menus/Edit.pud:7:29: warning: Unlabeled Button definition\n"
              "menus/Edit.pud:8:314: error: Invalid Flag - `Yes' or `No' expected\n"
              "menus/Edit.pud:11:3: error: Missing required )\n"
              "menus/Edit.pud:11:7: error: Eof Encountered - 0 Lines Ignored\n"
              "menus/Edit.pud:2:1: warning: Label Unused is not referenced\n"
              "menus/Edit.pud:5:18: error: Label Missing is not defined\n"
              "menus/Edit.pud:9:1: warning: Label Tail is not referenced\n");
}

TEST(GnuDiagnostics, ReportsAfterTheEndOfTheSource) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // No statement at all: no line to point at.
        {"; nothing\n", "e.pud: error: Invalid statement\n"},
        // Text left open by the last statement: the statement that ran off the end.
        {"sensitivity(5)\n  Arrows: cursor(left([left])\n  up([up]\n",
         "e.pud:2:3: error: Text terminated incorrectly\ne.pud:2:3: warning: Label Arrows is not referenced\n"},
    };
    for (const auto& [source, errors] : cases) {
        SCOPED_TRACE(source);
        Scratch scratch;
        writeFile(scratch.work / "e.pud", source);
        Outcome outcome = scratch.run({"--diagnostics=gnu", "e"});
        EXPECT_EQ(outcome.err, errors);
        EXPECT_EQ(outcome.status, 1);
    }
}

// A message that quotes a string running to its line end holds that line
// end; on standard error each report stays one line.
TEST(GnuDiagnostics, OneLinePerReport) {
    Scratch scratch;
    // The string is opened and the line ends before it is closed. The line end is the 19th
    // character of the line, and the report stands just past it, at column 20.
    writeFile(scratch.work / "k.pud", "B: button(keys([\"x\n\"]))\nmouse(left(B))\n");
    Outcome outcome = scratch.run({"--diagnostics=gnu", "k"});
    // The console text keeps the line end inside the message, so there the asterisks begin a new
    // line.
    EXPECT_NE(outcome.out.find("****** Error: Invalid keyname \"x\n  ******\n"), std::string::npos);
    // The same message on standard error loses its line end, which lets a program that reads one
    // report per line take it whole.
    EXPECT_EQ(outcome.err, "k.pud:1:20: error: Invalid keyname \"x\nk.pud:1:1: warning: Label B is not referenced\n");
    EXPECT_EQ(outcome.status, 1);
}

// Standard error is a terminal: source text quoted in a report (code page
// 437) and the path (UTF-8) are shown through text::shown, so an escape
// sequence in the source or in a file name does not act on it. The DOS
// transcript on standard output keeps the bytes as DOS printed them.
TEST(GnuDiagnostics, TextFromFilesIsEscaped) {
    Scratch scratch;
    // The escape byte is in the file name as well as in the source, because a path reaches
    // standard error by another way than quoted source text does.
    const std::string name = "e\x1B[2J";
    writeFile(scratch.work / (name + ".pud"),
              "B: button(keys([\"\x1B[2J\"]))\nC: button(keys([\"caf\x82\xFF\"]))\nmouse(left(B) right(C))\n");
    Outcome outcome = scratch.run({"--diagnostics=gnu", name});
    // The raw escape byte and the raw bytes 0x82 and 0xFF are expected here, in contrast to the
    // comparison of standard error that follows.
    EXPECT_NE(outcome.out.find("****** Error: Invalid keyname \"\x1B[2J\"  ******\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("****** Error: Invalid keyname \"caf\x82\xFF\"  ******\n"), std::string::npos);
    // Byte 0x82 is an e with an acute accent in code page 437 and comes out as the UTF-8 pair C3
    // A9, while 0xFF is shown as an escape. Columns count the source as it is, not as it is shown:
    // the escape byte is one column, so the first key name, opened by the quote at column 17, ends
    // at column 22 and the report stands at 23.
    EXPECT_EQ(outcome.err,
              "menucomp: warning: e\\e[2J.pud: DOS cannot hold the program name E\\e[2J.COM: DOS refuses the "
              "character '\\e' in names\n"
              "e\\e[2J.pud:1:23: error: Invalid keyname \"\\e[2J\"\n"
              "e\\e[2J.pud:2:24: error: Invalid keyname \"caf\xC3\xA9\\xFF\"\n");
    EXPECT_EQ(outcome.status, 1);
}

// ---- messages that say what to do --------------------------------------------------

// What is new goes to standard error, the notes after the report they
// belong to; standard output stays the DOS transcript, the same with and
// without --diagnostics=gnu, and the summary counts what DOS counted.
struct MessageCase {
    std::string name;
    std::map<std::string, std::string> sources;  // files made under work; a name ending in "/" is a directory
    // The GNU run puts its option in front of these words, so both runs get the same words in the
    // same order.
    std::vector<std::string> words;              // after --diagnostics=gnu in the GNU run
    std::string plainErrors;                     // standard error without --diagnostics=gnu
    std::string gnuErrors;                       // standard error with it
    std::string out;                             // standard output after the banner; empty: not compared
    // Most of the cases describe a source or a file that fails, so 1 is the default and the cases
    // that only warn set 0.
    int status = 1;
};

// Each case runs twice in one directory, without and with --diagnostics=gnu. Notes are expected in
// both runs, while the errors they explain are repeated on standard error only in the second,
// since without the option they are already on standard output.
TEST(Messages, SayWhatToDo) {
    const std::string slip =
        "Main: menu(title('File')\n"
        "  item \"Save\" keys ([f10]))\n"
        "Open: button(menu(Main))\n"
        "mouse(right(Open))\n";
    // The note spells the corrected text with the words of the source, not a general pattern.
    // Column 8 is the opening quote, after two blanks, "item" and another blank.
    const std::string itemNote =
        "s.pud:2:8: note: an item's text and actions go in its parentheses: item ('Save' keys ([f10]))\n";
    // The first of two notes that point at the skipped label. This one follows the warning about
    // the button, which is where its definition ended up without a name.
    const std::string skippedNote =
        "s.pud:3:1: note: the label Open in front of it was skipped while recovering from an earlier error; "
        "correct that error and the label names this definition\n";
    const std::string undefinedNote =
        "s.pud:3:1: note: Open is defined here, but this definition was skipped while recovering from an earlier "
        "error; correct that error and the label is defined\n";
    // The mark is three bytes in front of the first statement. Read as code page 437 they are
    // ordinary characters, which is why the source fails with an invalid statement at 1:1.
    const std::string bomNote =
        "b.pud:1:1: note: the source begins with a UTF-8 byte order mark, read as code page 437 text; give --utf8 to "
        "read the source as UTF-8\n";
    // The text is shared because the two runs differ only in what precedes it: "menucomp: warning:
    // m.pud: " without the option and "m.pud: warning: " with it.
    const std::string noMouse =
        "the source has menus but no mouse statement, so they can never open; add one, such as: "
        "mouse (right (Open)) with Open: button (menu (Main))";
    const std::vector<MessageCase> cases = {
        {.name = "a directory as the source",
         .sources = {{"D.PUD/", ""}},
         .words = {"D"},
         .plainErrors = "menucomp: D.PUD: is a directory, not a menu source\n",
         .gnuErrors = "D.PUD: error: is a directory, not a menu source\n",
         .out = "Input file D.PUD cannot be opened.\n"},
        {.name = "a missing source",
         .words = {"none"},
         .gnuErrors = "none.PUD: error: Input file none.PUD cannot be opened: No such file or directory\n",
         .out = "Input file none.PUD cannot be opened.\n"},
        {.name = "an output that cannot be opened",
         .sources = {{"a.pud", plain}},
         .words = {"-o", "none/x.com", "a"},
         .gnuErrors = "none/x.com: error: Output file none/x.com cannot be opened: No such file or directory\n",
         .out = "Output file none/x.com cannot be opened.\n"},
        {.name = "an unknown DOS option",
         .sources = {{"a.pud", plain}},
         .words = {"-x", "a"},
         .gnuErrors = "menucomp: warning: Unknown option -x (passed over; menucomp --help lists the options)\n",
         .out = "Unknown option -x\n" + plainSummary,
         .status = 0},
        {.name = "one slip: the label that the recovery skipped",
         .sources = {{"s.pud", slip}},
         .words = {"s"},
         .plainErrors = itemNote + skippedNote + undefinedNote,
         .gnuErrors = "s.pud:2:8: error: Missing required (\n" + itemNote +
                      "s.pud:3:13: warning: Unlabeled Button definition\n" + skippedNote +
                      "s.pud:4:13: error: Label Open is not defined\n" + undefinedNote,
         .out = echo(2, "  item \"Save\" keys ([f10]))", 7) + error("Missing required (") +
                echo(3, "Open: button(menu(Main))", 12) + warning("Unlabeled Button definition") +
                lateError("Label Open is not defined") + summary(2, 1)},
        {.name = "one slip: the ) of an item left out",
         .sources = {{"i.pud",
                      "Main: menu(title('File')\n  item('Save' keys([f10])\n  item('Quit' keys([a-x])))\n"
                      "Open: button(menu(Main))\nmouse(right(Open))\n"}},
         .words = {"i"},
         .plainErrors = "i.pud:3:3: note: item is an entry of the menu, not of an item: is the ) that ends the "
                        "item before it missing?\n",
         .gnuErrors = "i.pud:3:3: error: Invalid Item definition\n"
                      "i.pud:3:3: note: item is an entry of the menu, not of an item: is the ) that ends the item "
                      "before it missing?\n"},
        {.name = "a key name of another program",
         .sources = {{"k.pud", "B: button(keys(x [Alt-F4] y))\nmouse(left(B))\n"}},
         .words = {"k"},
         .plainErrors = "k.pud:1:19: note: did you mean [a-f4]?\n",
         .gnuErrors = "k.pud:1:25: error: Invalid keyname Alt-F4\nk.pud:1:19: note: did you mean [a-f4]?\n"},
        {.name = "a key the PC keyboard cannot send",
         .sources = {{"k.pud", "B: button(keys([s-del]))\nmouse(left(B))\n"}},
         .words = {"k"},
         .plainErrors = "k.pud:1:17: note: the IBM PC keyboard cannot send Shift+Del: Del is a key of the numeric pad, "
                        "and with Shift the BIOS gives it the character '.' (as NumLock does), not a code of its own\n",
         .gnuErrors = "k.pud:1:22: error: Invalid keyname s-del\n"
                      "k.pud:1:17: note: the IBM PC keyboard cannot send Shift+Del: Del is a key of the numeric pad, "
                      "and with Shift the BIOS gives it the character '.' (as NumLock does), not a code of its own\n"},
        {.name = "two labels alike in their first 12 characters",
         .sources = {{"l.pud",
                      "LongLabelNameOne: button(keys(a))\n\tOther: button(keys(b))\n"
                      "\tLongLabelNameTwo:\tbutton(keys(c))\nmouse(left(LongLabelNameOne) right(Other))\n"}},
         .words = {"l"},
         .plainErrors = "l.pud:1:1: note: the first definition of LongLabelNameOne is here\n"
                        "l.pud:3:9: note: LongLabelNameOne and LongLabelNameTwo are one label: labels are told apart "
                        "by their first 12 characters only, so make them differ within those\n",
         .gnuErrors = "l.pud:3:39: error: Label defined multiple times\n"
                      "l.pud:1:1: note: the first definition of LongLabelNameOne is here\n"
                      "l.pud:3:9: note: LongLabelNameOne and LongLabelNameTwo are one label: labels are told apart "
                      "by their first 12 characters only, so make them differ within those\n"},
        {.name = "the same label twice",
         .sources =
             {{"l.pud",
               "; x: in a comment\nX: button(keys(a))\ncomment('x:') ; y:\nx: button(keys(b))\nmouse(left(X))\n"}},
         .words = {"l"},
         .plainErrors = "l.pud:2:1: note: the first definition of X is here\n",
         .gnuErrors = "l.pud:4:10: error: Label defined multiple times\nl.pud:2:1: note: the first definition of X is "
                      "here\n"},
        {.name = "a byte order mark without --utf8",
         .sources = {{"b.pud", "\xEF\xBB\xBFsensitivity(5)\n"}},
         .words = {"b"},
         .plainErrors = bomNote,
         .gnuErrors = "b.pud:1:1: error: Invalid statement\n" + bomNote},
        {.name = "menus but no mouse statement",
         .sources = {{"m.pud", "M: menu(item('a' keys(a)))\nB: button(menu(M))\n"}},
         .words = {"m"},
         .plainErrors = "menucomp: warning: m.pud: " + noMouse + "\n",
         .gnuErrors = "m.pud:2:1: warning: Label B is not referenced\nm.pud: warning: " + noMouse + "\n",
         .out = lateWarning("Label B is not referenced") + summary(0, 1, 275),
         .status = 0},
        {.name = "menus that nothing leads to",
         .sources = {{"r.pud",
                      "Main: menu(item('a' menu(Sub)))\nSub: menu(item('b' keys(b)))\n"
                      "Lost: menu(item('c' menu(Deep)))\nDeep: menu(item('d' button(Open)))\n"
                      "Open: button(menu(Main))\nmouse(right(Open))\n"}},
         .words = {"r"},
         .plainErrors = "menucomp: warning: r.pud: menus Lost, Deep can never open: no mouse button leads to them "
                        "through the mouse statement, a button or a menu item\n",
         .gnuErrors = "r.pud:3:1: warning: Label Lost is not referenced\nr.pud: warning: menus Lost, Deep can never "
                      "open: no mouse button leads to them through the mouse statement, a button or a menu item\n",
         .status = 0},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        for (const auto& [path, bytes] : c.sources) {
            // A map of files has no entry for a directory, so a slash at the end of the name marks
            // one; its bytes are not used.
            if (path.back() == '/') {
                fs::create_directories(scratch.work / path);
            } else {
                writeFile(scratch.work / path, bytes);
            }
        }
        // The first run may write a program, which the second run then replaces; only the streams
        // and the status are compared, so the order does not matter to the result.
        Outcome plainRun = scratch.run(c.words);
        std::vector<std::string> gnuWords = {"--diagnostics=gnu"};
        gnuWords.insert(gnuWords.end(), c.words.begin(), c.words.end());
        Outcome gnuRun = scratch.run(gnuWords);
        EXPECT_EQ(plainRun.err, c.plainErrors);
        EXPECT_EQ(gnuRun.err, c.gnuErrors);
        // This holds for every case, also for those that leave `out` empty. For them the
        // transcript is checked only against the other run, not against a fixed text.
        EXPECT_EQ(gnuRun.out, plainRun.out);
        if (!c.out.empty()) {
            EXPECT_EQ(plainRun.out, banner + c.out);
        }
        EXPECT_EQ(plainRun.status, c.status);
        EXPECT_EQ(gnuRun.status, c.status);
    }
}

// The memory stop reaches standard error too, with what to do.
TEST(Messages, MemoryStopUnderGnuDiagnostics) {
    // No files are needed: compileInMemory takes the limits directly, so a budget small enough for
    // a single menu to use up can be set.
    MemoryOptions options;
    options.gnuDiagnostics = true;
    CompilerLimits limits;
    limits.storageBudget = 200;
    MemoryCompilation stopped = compileInMemory("M: menu(item('a' keys(abc)) item('b' keys(def)))\n", limits, options);
    EXPECT_EQ(stopped.status, exitNoMemory);
    // The messages of an in-memory compilation do not contain the banner, which is why it is
    // missing here.
    EXPECT_EQ(stopped.messages, "No more memory available\nCompilation terminated\n");
    // The test gives no source name, and the reports then use memory.PUD. Only the part before the
    // first colon is compared, and the searches below begin after the position, so the test does
    // not fix the line and column at which the budget runs out.
    EXPECT_EQ(stopped.errors.substr(0, stopped.errors.find(':')), "memory.PUD");
    EXPECT_NE(stopped.errors.find(": error: No more memory available; compilation terminated\n"), std::string::npos)
        << stopped.errors;
    // The figure in the note must be the limit that was in force, here the 200 set above.
    EXPECT_NE(stopped.errors.find(": note: menucomp keeps at most 200 bytes of records and texts for one source; "
                                  "split the source\n"),
              std::string::npos)
        << stopped.errors;
}

// The advice for a key name that is not in the table, as a language server
// will ask for it.
TEST(Messages, KeyNameAdvice) {
    struct AdviceCase {
        const char* written;
        // A suggestion in brackets is a key name; one without is a character to type, in quotes
        // where the source needs them. So "shift-a" leads to A, but "space" leads to ' ' in
        // quotes.
        const char* suggestion;
        const char* reasonStart;  // the reason begins so; "" for no reason
    };
    // Suggestion and reason are independent. "alt-f4" has only a suggestion and "c-up" only a
    // reason, "s-enter" has both because plain Enter is the nearest thing that works, and "foo
    // bar" has neither. The last entries, a broken string with its line end and an empty name,
    // must also give no advice.
    const AdviceCase cases[] = {
        {"alt-f4", "[a-f4]", ""},
        {"Ctrl+S", "[c-s]", ""},
        {"^S", "[c-s]", ""},
        {"shift-f3", "[s-f3]", ""},
        {"Shift Tab", "[s-tab]", ""},
        {" return ", "[enter]", ""},
        {"cr", "[enter]", ""},
        {"escape", "[esc]", ""},
        {"bs", "[backspace]", ""},
        {"delete", "[del]", ""},
        {"insert", "[ins]", ""},
        {"uparrow", "[up]", ""},
        {"page down", "[pgdn]", ""},
        {"pageup", "[pgup]", ""},
        {"ctrl-page-up", "[c-pgup]", ""},
        {"ctrl-printscreen", "[c-prtsc]", ""},
        {"alt-minus", "[a--]", ""},
        {"enterr", "[enter]", ""},
        {"pgdwn", "[pgdn]", ""},
        {"c-f11", "", "the IBM PC keyboard has ten function keys"},
        {"F12", "", "the IBM PC keyboard has ten function keys"},
        {"space", "' '", ""},
        {"x", "x", ""},
        {")", "')'", ""},
        {"shift-a", "A", ""},
        {"s-1", "!", ""},
        {"s-del", "", "the IBM PC keyboard cannot send Shift+Del: Del is a key of the numeric pad"},
        {"shift-home", "", "the IBM PC keyboard cannot send Shift+Home: Home is a key of the numeric pad"},
        {"s-enter", "[enter]", "the IBM PC keyboard cannot send Shift+Enter as a key of its own"},
        {"c-up", "", "the IBM PC keyboard cannot send Ctrl+Up: the BIOS has no code for it"},
        {"alt-tab", "", "the IBM PC keyboard cannot send Alt+Tab: the BIOS has no code for it"},
        {"c-1", "", "the IBM PC keyboard cannot send Ctrl+1: the BIOS has no code for it"},
        {"ctrl-alt-del", "", "the IBM PC keyboard cannot send Ctrl+Alt+Del: the BIOS gives no key two of"},
        {"foo bar", "", ""},
        {"\"x\n", "", ""},
        {"", "", ""},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.written);
        KeyNameAdvice advice = adviseKeyName(c.written);
        EXPECT_EQ(advice.suggestion, c.suggestion);
        // Only the beginning is compared, so the rest of a long explanation can be reworded. For
        // an empty reasonStart this compares two empty strings and passes whatever the reason is.
        EXPECT_EQ(advice.reason.substr(0, std::strlen(c.reasonStart)), c.reasonStart);
        // This closes that gap: the reason must be empty exactly when the table gives none.
        EXPECT_EQ(advice.reason.empty(), *c.reasonStart == 0) << advice.reason;
    }
}

// ---- --utf8 ------------------------------------------------------------------------

// Titles are centred and boxes sized in DOS characters, keystrokes typed as
// code page 437 characters and comment lines printed in it: a UTF-8 source
// compiled with --utf8 gives the very bytes of the same source in code page 437.
TEST(Utf8Source, CompilesToTheBytesOfTheCodePage437Source) {
    // The literal is broken after some escapes because a hexadecimal escape in C++ takes every hex
    // digit that follows; without the break, the "e" after \xA9 would become part of the number.
    // The two characters at the end of the first line have no form in code page 437, which is
    // allowed there because they stand in a source comment.
    const std::string utf8 =
        "\xEF\xBB\xBF; a byte order mark and a comment with anything: \xF0\x9F\x99\x82 \xE2\x86\x92\n"
        "comment('Men\xC3\xBC geladen \xE2\x94\x80 \xC2\xBD \xCE\xB1\xC3\x9F')\n"
        "M: menu(title('Caf\xC3\xA9') footer(\"\xE2\x95\x90\xE2\x95\x90\")\n"
        "  item('Cr\xC3\xA8"
        "me br\xC3\xBBl\xC3\xA9"
        "e' keys('\xC3\xA9t\xC3\xA9' [enter]))\n"
        "  item('\xC2\xA1Ol\xC3\xA9!' keys('\xC3\xB1')))\n"
        "B: button(menu(M)) mouse(left(B))\n";
    // The same source, one byte for each character. The final "e" of the first item is written
    // \x65, again so that the escape before it does not take it in. The byte order mark has no
    // counterpart, and the characters that cannot be converted are question marks in the comment,
    // where they have no effect on the program.
    const std::string cp437 =
        "; a byte order mark and a comment with anything: ? ?\n"
        "comment('Men\x81 geladen \xC4 \xAB \xE0\xE1')\n"
        "M: menu(title('Caf\x82') footer(\"\xCD\xCD\")\n"
        "  item('Cr\x8A"
        "me br\x96l\x82\x65' keys('\x82t\x82' [enter]))\n"
        "  item('\xADOl\x82!' keys('\xA4')))\n"
        "B: button(menu(M)) mouse(left(B))\n";
    Scratch scratch;
    writeFile(scratch.work / "u.pud", utf8);
    writeFile(scratch.work / "c.pud", cp437);
    Outcome fromUtf8 = scratch.run({"--utf8", "u"});
    Outcome fromCp437 = scratch.run({"c"});
    EXPECT_EQ(fromUtf8.status, 0);
    EXPECT_EQ(fromUtf8.err, "");
    EXPECT_EQ(fromCp437.err, "");
    // The outputs can be equal although one source was UTF-8, because the comment statement prints
    // its text in code page 437 in both runs.
    EXPECT_EQ(fromUtf8.out, fromCp437.out);
    const std::string program = readFile(scratch.work / "C.COM");
    // Equal files alone would also pass if both had the same wrong layout, so the item line is
    // looked up in the bytes as well.
    EXPECT_EQ(readFile(scratch.work / "U.COM"), program);
    // The item "Crème brûlée" is 12 characters, so the box is 16 wide.
    EXPECT_NE(program.find("\xB3 Cr\x8A"
                           "me br\x96l\x82\x65 \xB3"),
              std::string::npos);
}

TEST(Utf8Source, ListingAndEchoShowTheLinesAsWritten) {
    const std::string line1 = "M: menu(title('Caf\xC3\xA9') item('\xC3\xA9' keys(x)))";
    // The micro sign has a code page 437 form, so it converts, and the line fails only because it
    // is neither Yes nor No. It follows the 13 characters of "reversevideo(", which is the caret
    // position used in both comparisons.
    const std::string line2 = "reversevideo(\xC2\xB5)";
    Scratch scratch;
    writeFile(scratch.work / "u.pud", line1 + "\n" + line2 + "\n");
    Outcome listed1 = scratch.run({"--utf8", "-l", "u"});
    // The caret has one blank for each character before it, so it stands under
    // the character on a UTF-8 terminal.
    EXPECT_EQ(listed1.out, banner + listed(1, line1 + "\n") + listed(2, line2 + "\n") + caret("reversevideo(", 13) +
                               error("Invalid Flag - `Yes' or `No' expected") +
                               lateWarning("Label M is not referenced") + summary(1, 1));
    // With the listing off, the correct first line is not printed at all and the second appears
    // only because of its error. It must be echoed in UTF-8, as it was written, not in the
    // converted bytes.
    Outcome echoed = scratch.run({"--utf8", "u"});
    EXPECT_EQ(echoed.out, banner + echo(2, line2, 13) + error("Invalid Flag - `Yes' or `No' expected") +
                              lateWarning("Label M is not referenced") + summary(1, 1));
}

// Each bad character gives exactly one error at its own position, and the rest of the statement
// still compiles without another. The label M stays defined and referenced, so no label report is
// added.
TEST(Utf8Source, CharactersWithoutACodePage437FormAreErrors) {
    struct Case {
        std::string text;     // inside title('...') after "ab"
        std::string message;  // the error
    };
    // Three kinds of failure: characters that code page 437 lacks, characters whose code there is
    // a control code and only looks like the glyph, and bytes that do not form UTF-8. In the fifth
    // to seventh cases the message names the first byte of the bad sequence; 0xC3 asks for a
    // continuation byte and gets "(" instead.
    const std::vector<Case> cases = {
        {"\xF0\x9F\x99\x82", "Character U+1F642 has no code page 437 form"},
        {"\xE2\x82\xAC", "Character U+20AC has no code page 437 form"},
        {"\xE2\x86\x92", "Character U+2192 is the glyph of a control code in code page 437"},
        {"\xE2\x98\xBA", "Character U+263A is the glyph of a control code in code page 437"},
        {"\xFF", "Byte 0xFF is not UTF-8"},
        {"\xC3(", "Byte 0xC3 is not UTF-8"},
        {"\xC0\xAF", "Byte 0xC0 is not UTF-8"},  // an overlong "/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string line = "M: menu(title('ab" + c.text + "') item('x'))";
        // The part in front of the bad character is 17 characters long, so the caret goes to
        // offset 17 and the report to column 18. The file begins with a comment line, which makes
        // the line number 2.
        const std::string shown = "M: menu(title('ab";
        Scratch scratch;
        writeFile(scratch.work / "u.pud", "\t; menus\n" + line + "\nB: button(menu(M)) mouse(left(B))\n");
        Outcome outcome = scratch.run({"--utf8", "--diagnostics=gnu", "u"});
        EXPECT_EQ(outcome.out, banner + echo(2, line, shown.size()) + error(c.message) + summary(1, 0));
        EXPECT_EQ(outcome.err, "u.pud:2:" + std::to_string(shown.size() + 1) + ": error: " + c.message + "\n");
        EXPECT_EQ(outcome.status, 1);
        // One bad character is enough to keep the program from being written.
        EXPECT_FALSE(fs::exists(scratch.work / "U.COM"));
    }
}

// Without --utf8 the bytes are compiled as they are, and the warning is only advice: the status
// stays 0 and the program is unchanged. It needs both a UTF-8 character inside quotes and a source
// that is UTF-8 throughout, since a single byte that does not fit, even in a comment, means the
// file is in some other encoding.
TEST(Utf8Source, SuggestedOnlyForUtf8TextInQuotes) {
    const std::string utf8 = "M: menu(title('Caf\xC3\xA9') item('x'))\nB: button(menu(M)) mouse(left(B))\n";
    const std::string suggestion =
        "menucomp: warning: u.pud: quoted text holds UTF-8 characters, compiled as code page 437 bytes; "
        "give --utf8 to convert them\n";
    // The first source is the only one to bring the warning; each of the others takes away one of
    // the conditions.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {utf8, suggestion},
        {"M: menu(title('Caf\x82') item('x'))\nB: button(menu(M)) mouse(left(B))\n", ""},  // code page 437
        {"; Caf\xC3\xA9\nM: menu(item('x'))\nB: button(menu(M)) mouse(left(B))\n", ""},    // only in a comment
        {utf8 + "; \xFF\n", ""},                                                           // not all UTF-8
    };
    for (const auto& [source, errors] : cases) {
        SCOPED_TRACE(source);
        Scratch scratch;
        writeFile(scratch.work / "u.pud", source);
        Outcome outcome = scratch.run({"u"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, errors);
        EXPECT_EQ(readFile(scratch.work / "U.COM"), programOf(source));  // compiled as DOS did, byte for byte
    }
}

// The reader takes a file in pieces of 64 KiB; the UTF-8 conversion and the
// check that suggests --utf8 must see a character split between two pieces
// as one, and a byte far into the file as any other. A source in memory has
// no pieces at all, so it must give exactly what the program gives.
TEST(Utf8Source, ReadAcrossTheFileBuffer) {
    constexpr std::size_t piece = 64 * 1024;
    // `lead`, remark lines, then `line` and `rest`, placed so that the last
    // byte of `line` is the last byte of the first piece.
    auto across = [&](const std::string& lead, const std::string& line, const std::string& rest) {
        // This is where `line` must start. For a line of 19 bytes that is 65536 - 19 = 65517, so
        // its last byte is byte 65535, counted from 0, and `rest` opens the second piece.
        std::size_t end = piece - line.size();
        std::string text = lead;
        while (end - text.size() > 200) text += "; " + std::string(97, 'r') + "\n";
        // Each full remark above is 100 bytes, and the loop stops with 101 to 200 bytes still to
        // fill, so the subtraction cannot go below zero. The last remark takes exactly what is
        // left, with 3 bytes for "; " and the line end. In the example, 654 full remarks leave 117
        // bytes, which become 114 letters and those 3.
        text += "; " + std::string(end - text.size() - 3, 'r') + "\n";
        return text + line + rest;
    };
    const std::string menu = "') item('x'))\nB: button(menu(M)) mouse(left(B))\n";
    const std::string suggestion =
        "menucomp: warning: u.pud: quoted text holds UTF-8 characters, compiled as code page 437 bytes; "
        "give --utf8 to convert them\n";
    // The euro sign is cut after its first byte of three: E2 ends the first piece, 82 and AC begin
    // the second.
    const std::string euro = across("", "M: menu(title('ab\xE2", "\x82\xAC" + menu);
    // The line number depends on how many remarks were needed, so it is counted. The line itself
    // has no line end before the border, so the line ends in the first piece plus one give its
    // number.
    const std::string euroLine = std::to_string(std::count(euro.begin(), euro.begin() + piece, '\n') + 1);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string source;
        std::string err;    // standard error
        std::string cp437;  // a source whose program the program must equal; empty: none is written
    };
    // The expected program is given as a code page 437 source without the remarks, because remarks
    // do not reach the program. The cases without --utf8 keep the two bytes C3 A9 as they are, and
    // there only the suggestion depends on joining them: a reader that judged each piece alone
    // would see broken UTF-8 and stay silent.
    const std::vector<Case> cases = {
        {"e acute split",
         {"--utf8"},
         across("", "M: menu(title('Caf\xC3", "\xA9" + menu),
         "",
         "M: menu(title('Caf\x82" + menu},
        {"box line split 1|2",
         {"--utf8"},
         across("", "M: menu(title('\xE2", "\x95\x90" + menu),
         "",
         "M: menu(title('\xCD" + menu},
        {"box line split 2|1",
         {"--utf8"},
         across("", "M: menu(title('\xE2\x95", "\x90" + menu),
         "",
         "M: menu(title('\xCD" + menu},
        {"CR LF split",
         {"--utf8"},
         across("", "M: menu(title('\xC3\xA9')\r", "\nitem('x'))\nB: button(menu(M)) mouse(left(B))\n"),
         "",
         "M: menu(title('\x82')\r\nitem('x'))\nB: button(menu(M)) mouse(left(B))\n"},
        {"byte order mark",
         {"--utf8"},
         across("\xEF\xBB\xBF", "M: menu(title('Caf\xC3", "\xA9" + menu),
         "",
         "M: menu(title('Caf\x82" + menu},
        {"unconvertible split",
         {"--utf8", "--diagnostics=gnu"},
         euro,
         "u.pud:" + euroLine + ":18: error: Character U+20AC has no code page 437 form\n",
         ""},
        {"suggested for a split character",
         {},
         across("", "M: menu(title('Caf\xC3", "\xA9" + menu),
         suggestion,
         "M: menu(title('Caf\xC3\xA9" + menu},
        {"a character broken at the border",
         {},
         across("", "M: menu(title('Caf\xC3", "(" + menu),
         "",
         "M: menu(title('Caf\xC3(" + menu},
        {"not UTF-8 far past the border",
         {},
         across("M: menu(title('Caf\xC3\xA9" + menu, "; \xFF", "\n"),
         "",
         "M: menu(title('Caf\xC3\xA9" + menu + "; \xFF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        writeFile(scratch.work / "u.pud", c.source);
        // The options are copied and the source name added behind them; the same list later
        // decides the options of the in-memory run.
        std::vector<std::string> words = c.options;
        words.push_back("u");
        Outcome outcome = scratch.run(words);
        EXPECT_EQ(outcome.err, c.err);
        // An empty cp437 field stands for a source that must fail, so it gives both the expected
        // status and the absence of a program to compare.
        EXPECT_EQ(outcome.status, c.cp437.empty() ? 1 : 0);
        if (!c.cp437.empty()) {
            EXPECT_EQ(readFile(scratch.work / "U.COM"), programOf(c.cp437));
        }

        // The same source goes through the in-memory entry with matching options. Any difference
        // between the two must then come from reading the file in pieces.
        MemoryOptions options;
        options.utf8 = std::find(words.begin(), words.end(), "--utf8") != words.end();
        options.gnuDiagnostics = std::find(words.begin(), words.end(), "--diagnostics=gnu") != words.end();
        // The name is part of the messages on standard error, so it has to be the one the file
        // had.
        options.sourceName = "u.pud";
        MemoryCompilation inMemory = compileInMemory(c.source, CompilerLimits(), options);
        // The program prints the banner itself, and the in-memory messages start after it.
        EXPECT_EQ(banner + inMemory.messages, outcome.out);
        EXPECT_EQ(inMemory.errors, outcome.err);
        EXPECT_EQ(inMemory.status, outcome.status);
        // For the source that fails both sides are empty: there is no file to read, and the
        // in-memory compilation returns no bytes.
        EXPECT_EQ(std::string(inMemory.program.begin(), inMemory.program.end()), readFile(scratch.work / "U.COM"));
    }
}

// ---- counts -------------------------------------------------------------------------

// DOS counted in 16 bits: 65,536 errors printed "No Errors" and wrote a
// program. The counts stop at 32767.
TEST(ReportCounts, StopAtTheLargestSignedWord) {
    std::string errors;
    // There is one error for each line, and 65,536 is exactly the number at which a 16-bit count
    // is back at 0.
    for (int i = 0; i < 65536; ++i) errors += "reversevideo(maybe)\n";
    MemoryCompilation manyErrors = compileInMemory(errors);
    EXPECT_EQ(manyErrors.status, exitNotWritten);
    EXPECT_TRUE(manyErrors.program.empty());
    // The text is written out instead of taken from summary(), and shows the count where it
    // stopped, not the number of errors printed before it.
    const std::string errorSummary = "End Compilation:  32767 Errors.  No Warnings.\nMenu data not generated.\n";
    // The output must be at least as long as the summary, or the subtraction below would wrap
    // around; ASSERT ends the test here in that case. Only the end is compared, because tens of
    // thousands of reports come before it.
    ASSERT_GE(manyErrors.messages.size(), errorSummary.size());
    EXPECT_EQ(manyErrors.messages.substr(manyErrors.messages.size() - errorSummary.size()), errorSummary);

    // 40,000 replaced titles in one menu: a warning each, and no error.
    std::string warnings = "M: menu(item('x')\n";
    // A count of 40,000 is beyond a signed 16-bit word, where it would turn into -25,536, but does
    // not reach the point where the count returns to 0.
    for (int i = 0; i < 40000; ++i) warnings += "title('t')\n";
    warnings += ")\nB: button(menu(M)) mouse(left(B))\n";
    MemoryCompilation manyWarnings = compileInMemory(warnings);
    // Warnings do not keep a program from being written, however many there are, so the stopped
    // count must not change the status.
    EXPECT_EQ(manyWarnings.status, exitWritten);
    // The size that follows is left out of the search, since this test is about the counts alone.
    EXPECT_NE(manyWarnings.messages.find("End Compilation:  No Errors.  32767 Warnings.\nGenerated Menu Data:"),
              std::string::npos);
}

}  // namespace
