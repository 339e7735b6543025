// The real install program on real directories: scripted answers on standard
// input, the exact transcript on standard output, the exact files left on
// the destination, and the exit status.
#include "tests/install/program_runner.h"
#include "tests/install/support.h"

#include <gtest/gtest.h>

#include "version/project_version.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // host file name -> contents

// One row of the table below, filled in by position, so a new field has to go at the end with a
// default or every row shifts. A row that ends at status takes the defaults of the last two
// fields.
struct Case {
    // Serves twice: as the suffix of the test's name and as part of its scratch directory's name.
    // It has to be unique in the table and made of letters, digits and underscores, which is what
    // GoogleTest accepts in a parameter name.
    const char* name;
    // The words follow the drive mappings on the command line. With an empty list the program asks
    // for everything, so the transcript then starts with promptIntro after the banner.
    std::vector<std::string> words;
    // Each answer is a line ending in \n; the key awaited after the summary is a single byte with
    // no newline, normally "x". An empty line takes the default shown in the prompt's brackets.
    std::string input;       // standard input
    // Also the expected state afterwards: the test compares the release directory before and after
    // the run.
    Files release;           // the current directory
    // Names go to the host file system just as spelled here, so "pe.hlp" really is a lower-case
    // file, which the installer must still find as PE.HLP.
    Files before;            // B: before the run
    std::string transcript;  // standard output, exactly
    // Compared as a whole map, so a leftover or extra file fails the test just as a missing one
    // does.
    Files after;             // B: after the run, exactly
    // 0 for a completed installation, 1 for one that failed or was broken off at a prompt. Bad
    // host options give 2 and are tested outside the table.
    int status;
    // Left out, it means that C: has to stay empty. Rows that install to C: give an empty after
    // and put the files here.
    Files afterC = {};     // C: after the run, exactly
    // Left out, it means that nothing at all may appear on standard error.
    std::string err = {};  // standard error, exactly; {rel} stands for the release directory
};

// The contents carry the file's own name, so a file copied from the wrong source shows up as a
// difference in contents even when its name on the destination is right.
std::string release(const std::string& name) { return "release file " + name + "\n"; }

// Builds a release in which each file holds the text release() gives for its name. The
// lower_case_release row can't use it, because there the host name and the name in the contents
// differ in case.
Files releaseOf(std::initializer_list<const char*> names) {
    Files files;
    for (const char* name : names) files[name] = release(name);
    return files;
}

const Files lotusRelease = releaseOf({"P_LOTUS.COM", "VARNEL.COM"});
const Files customRelease = releaseOf({"P_MYED.COM", "VARNEL.COM"});
// Holds more than any one application needs, so rows using it also show that unrelated files stay
// behind: MULTIPLAN takes P_MP80.COM and VARNEL.COM and leaves the Lotus and PE files.
const Files fullRelease =
    releaseOf({"P_LOTUS.COM", "P_MP80.COM", "P_PE.COM", "ALTDRIVE.COM", "VARNEL.COM", "PE.PRO", "PE.HLP"});

// The exact bytes of the batch file: DOS line ends between the lines, none after the last command,
// and then 0x1A, the DOS end-of-file character. autoexec("MOUSE LOTUS") gives the lines DATE, TIME
// and MOUSE LOTUS, so starting the machine runs MOUSE.BAT with LOTUS as its %1.
std::string autoexec(const std::string& command) { return "DATE\r\nTIME\r\n" + command + "\x1A"; }

// The port is the option character: '1' for COM1, '2' for COM2, 'D' for COMD. With '2' the first
// line is VARNEL /2; called as MOUSE LOTUS, the next two lines run P_LOTUS and then LOTUS with the
// second argument. The std::string around the first literal is needed, because a bare literal plus
// a char would be pointer arithmetic.
std::string mouseBat(char port) { return std::string("VARNEL /") + port + "\r\nP_%1\r\n%1 %2\x1A"; }

// The spacing is part of the text compared. The bracket on the ALTDRIVE line stands one column
// further right than on the others, since two spaces follow its eight letters where LOTUS has four
// after five.
const std::string listOfApplications =
    "Installable Applications are:\n"
    "   LOTUS    (Lotus 1-2-3)\n"
    "   MP80     (Multiplan)\n"
    "   VC80     (VisiCalc)\n"
    "   FC       (FlashCalc)\n"
    "   SC3      (SuperCalc 3)\n"
    "   WP       (Multimate)\n"
    "   WS       (WordStar)\n"
    "   VW       (Volkswriter)\n"
    "   PE       (IBM Personal Editor)\n"
    "   WRITE    (PFS:WRITE)\n"
    "   DBASE    (dBase II)\n"
    "   ALTDRIVE  (Microsoft Word...)\n"
    "   PLAIN    (Generic pop-up menus)\n";

// The prompts are kept apart from the lists because a refused answer repeats the prompt alone.
// Typed answers don't appear in the transcripts, since input comes from a script and not from a
// screen that echoes it.
const std::string promptIntro = "Type Control-Break to abort installation\n\n";
// Shown once before the first port prompt: after "Invalid Communications Device BAD" the expected
// text goes on with portPrompt, without this list.
const std::string listOfPorts = "\nPossible Communication Ports are:\n    COM1, COM2, COMD (Davong COM2)\n";
const std::string portPrompt = "Enter Communication Port [default = COM1]: \n";
const std::string applicationPrompt = "Enter Application Name: \n";
// The final newline appears once an answer has been read. When input ends at this prompt, the
// end_of_input_at_answer row expects its first 42 of 43 characters, which is all but that newline,
// followed by ^C.
const std::string destinationPrompt = "\nEnter Destination Device [default = B:]: \n";
const std::string autoexecPrompt = "\nDo you want an AUTOEXEC.BAT file? (Y/N) [default = Y]: \n";

// The drive is the destination text as given, not just a letter: for C:ANY the line reads
// "Creating MOUSE.BAT on drive C:ANY", although the file on the host becomes ANYMOUSE.BAT.
std::string batchLine(const std::string& name, const std::string& drive) {
    return "Creating " + name + " on drive " + drive + " . .  Completed\n";
}

// A command-line LOTUS installation after its summary and key.
std::string lotusInstalled(const std::string& drive, const std::string& keyword = "LOTUS") {
    // The leading newline belongs to what follows the key: when Control-C is given as the key, the
    // transcript stops at the summary without it. The order is fixed too, with the menu program
    // and the driver copied before either batch file is created.
    return "\n" + copyLine("P_LOTUS.COM", drive) + copyLine("VARNEL.COM", drive) + batchLine("AUTOEXEC.BAT", drive) +
           batchLine("MOUSE.BAT", drive) + "Installation of " + keyword + " complete\n";
}

// What a COM1 installation with AUTOEXEC.BAT leaves behind. Nothing in the files depends on the
// drive, so the same map serves as after for B: and as afterC for C:.
const Files lotusFiles = {{"P_LOTUS.COM", release("P_LOTUS.COM")},
                          {"VARNEL.COM", release("VARNEL.COM")},
                          {"AUTOEXEC.BAT", autoexec("MOUSE LOTUS")},
                          {"MOUSE.BAT", mouseBat('1')}};

// Owns one test's scratch tree, with rel, b, c and the input file under its root. Destroying the
// object deletes the tree, so tests keep it as a local for their whole length and hand it on by
// reference.
class Directory {
public:
    // The process id keeps test processes running at the same time apart, and the name keeps tests
    // within one process apart. Two tests using the same name in one process would wipe each
    // other's tree if they overlapped.
    explicit Directory(const std::string& name)
        : root_(fs::temp_directory_path() / ("install-e2e-" + std::to_string(::getpid()) + "-" + name)) {
        // Clears what an earlier process with the same id may have left, for instance after a
        // crash. A path that does not exist is no error here.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    // Runs after failed expectations as well, so a failing test leaves no tree to look at.
    // Symbolic links are removed themselves, not what they point to.
    ~Directory() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

    // Creates the directory even for an empty map, which is how B: comes to exist in rows with
    // nothing on it beforehand. Files already there under other names stay.
    static void put(const fs::path& directory, const Files& files) {
        fs::create_directories(directory);
        // Binary mode keeps \r\n and 0x1A as they are. Each stream is a temporary that closes at
        // the end of its statement, so the contents are on disk before the program starts.
        for (const auto& [name, contents] : files) std::ofstream(directory / name, std::ios::binary) << contents;
    }
    // Reads a directory back in the form put() takes, so the two can be compared directly. Names
    // keep the case they have on disk, and the map's sorting makes the order of the directory
    // listing irrelevant.
    static Files get(const fs::path& directory) {
        Files files;
        // A missing directory and an empty one give the same result, so a test that cares about
        // the difference has to ask fs::exists itself.
        if (!fs::exists(directory)) return files;
        for (const auto& entry : fs::directory_iterator(directory)) {
            // Meant for plain files: a subdirectory has to be removed before the call. A symbolic
            // link is read through to its target, so contents alone don't tell whether an entry is
            // a link.
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

private:
    fs::path root_;
};

using Outcome = ProgramOutcome;

// Runs install in dir/rel with B: and C: mapped to dir/b and dir/c.
Outcome runInstall(const Directory& dir, const std::vector<std::string>& words, const std::string& input,
                   bool mapDrives = true) {
    const fs::path& root = dir.root();
    // The script lies beside rel, b and c and not inside them, so it never turns up in the
    // directories being compared.
    std::ofstream(root / "input", std::ios::binary) << input;
    // Host options go in front of the DOS words. With mapDrives false the program gets the words
    // alone, as the tests of --help and --version need.
    std::vector<std::string> all = mapDrives ? mappedDrives(root) : std::vector<std::string>{};
    all.insert(all.end(), words.begin(), words.end());
    return runInstallProgram(root, all);
}

class Dialogue : public testing::TestWithParam<Case> {};

// Runs one row: lay out the directories, run the program once, then compare everything it could
// have touched. The checks are EXPECTs, so a single run reports every difference and not just the
// first.
TEST_P(Dialogue, TranscriptAndFiles) {
    const Case& c = GetParam();
    Directory dir(c.name);
    Directory::put(dir.root() / "rel", c.release);
    Directory::put(dir.root() / "b", c.before);
    // C: is mapped in every row, so its directory has to exist even where the row never names it.
    fs::create_directories(dir.root() / "c");
    // Taken from disk before the run, so the later comparison shows that installing neither
    // changed, renamed nor added anything among the release files.
    Files releaseBefore = Directory::get(dir.root() / "rel");
    Outcome outcome = runInstall(dir, c.words, c.input);
    EXPECT_EQ(outcome.out, c.transcript);
    EXPECT_EQ(Directory::get(dir.root() / "b"), c.after);
    EXPECT_EQ(Directory::get(dir.root() / "c"), c.afterC);
    EXPECT_EQ(Directory::get(dir.root() / "rel"), releaseBefore);
    EXPECT_EQ(outcome.status, c.status);
    std::string err = c.err;
    // The release path differs from run to run, so the row holds a placeholder and the real path
    // goes in here, over its 5 characters. Only the first {rel} is replaced.
    if (std::size_t at = err.find("{rel}"); at != std::string::npos) {
        // The program reports the resolved path, which differs from dir.root() where the temporary
        // directory is itself reached through a symbolic link.
        err.replace(at, 5, fs::canonical(dir.root() / "rel").string());
    }
    EXPECT_EQ(outcome.err, err);
}

// The rows run from plain command lines through prompts, options and backups to failures and
// broken-off runs. To read one, match input to transcript: in "prompted", foo is refused and lotus
// accepted, q1 is refused and c becomes C:, the empty line takes Y for AUTOEXEC.BAT, bad is
// refused and com2 accepted, and x is the key. Each refusal adds its message and the same prompt
// again.
INSTANTIATE_TEST_SUITE_P(
    Runs, Dialogue,
    testing::Values(
        Case{"command_line",
             {"LOTUS"},
             "x",
             lotusRelease,
             {},
             bannerLine + summary("LOTUS", "B:", "COM1") + lotusInstalled("B:"),
             lotusFiles,
             0},

        Case{"prompted",
             {},
             "foo\nlotus\nq1\nc\n\nbad\ncom2\nx",
             lotusRelease,
             {},
             bannerLine + promptIntro + listOfApplications + applicationPrompt + "Undefined Application Name: FOO\n" +
                 applicationPrompt + destinationPrompt + "Invalid Destination Device Name Q1\n" + destinationPrompt +
                 autoexecPrompt + listOfPorts + portPrompt + "Invalid Communications Device BAD\n" + portPrompt +
                 summary("LOTUS", "C:", "COM2") + lotusInstalled("C:"),
             {},
             0,
             {{"P_LOTUS.COM", release("P_LOTUS.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.BAT", autoexec("MOUSE LOTUS")},
              {"MOUSE.BAT", mouseBat('2')}}},

        // An option in the application answer chooses the port and skips the
        // AUTOEXEC question.
        Case{"option_in_answer",
             {},
             "lotus/2\n\nx",
             lotusRelease,
             {},
             bannerLine + promptIntro + listOfApplications + applicationPrompt + destinationPrompt +
                 summary("LOTUS", "B:", "COM2") + lotusInstalled("B:"),
             {{"P_LOTUS.COM", release("P_LOTUS.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.BAT", autoexec("MOUSE LOTUS")},
              {"MOUSE.BAT", mouseBat('2')}},
             0},

        Case{"no_autoexec_davong",
             {},
             "pe\nb\nn\ndavong\nx",
             fullRelease,
             {},
             bannerLine + promptIntro + listOfApplications + applicationPrompt + destinationPrompt + autoexecPrompt +
                 listOfPorts + portPrompt + summary("PE", "B:", "COMD") + "\n" + copyLine("P_PE.COM", "B:") +
                 copyLine("VARNEL.COM", "B:") + copyLine("PE.PRO", "B:") + copyLine("PE.HLP", "B:") +
                 batchLine("MOUSE.BAT", "B:") + "Installation of PE complete\n",
             {{"P_PE.COM", release("P_PE.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"PE.PRO", release("PE.PRO")},
              {"PE.HLP", release("PE.HLP")},
              {"MOUSE.BAT", mouseBat('D')}},
             0},

        Case{"bad_application_word",
             {"FOO", "LOTUS", "C:"},
             "x",
             lotusRelease,
             {},
             bannerLine + "Undefined Application Name: FOO\n" + summary("LOTUS", "C:", "COM1") + lotusInstalled("C:"),
             {},
             0,
             lotusFiles},

        // A word of options only, where the application is expected.
        Case{"options_only_word",
             {"/2", "lotus"},
             "x",
             lotusRelease,
             {},
             bannerLine + "Undefined Application Name: \n" + summary("LOTUS", "B:", "COM2") + lotusInstalled("B:"),
             {{"P_LOTUS.COM", release("P_LOTUS.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.BAT", autoexec("MOUSE LOTUS")},
              {"MOUSE.BAT", mouseBat('2')}},
             0},

        // /M stands where the destination is expected; C: is then only scanned.
        Case{"option_as_destination",
             {"LOTUS", "/M", "C:"},
             "x",
             lotusRelease,
             {},
             bannerLine + summary("LOTUS", "B:", "COM1") + "\n" + copyLine("P_LOTUS.COM", "B:") +
                 copyLine("VARNEL.COM", "B:") + batchLine("MOUSE.BAT", "B:") + "Installation of LOTUS complete\n",
             {{"P_LOTUS.COM", release("P_LOTUS.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"MOUSE.BAT", mouseBat('1')}},
             0},

        Case{
            "bad_destination_word",
            {"LOTUS", "Q1"},
            "x",
            lotusRelease,
            {},
            bannerLine + "Invalid Destination Device Name Q1\n" + summary("LOTUS", "B:", "COM1") + lotusInstalled("B:"),
            lotusFiles,
            0},

        // Too long for the 30-byte name buffer: refused, and B: is used.
        Case{"long_destination",
             {"LOTUS", "C:ABCDEFGHIJKLMNOP"},
             "x",
             lotusRelease,
             {},
             bannerLine + "Invalid Destination Device Name C:ABCDEFGHIJKLMNOP\n" + summary("LOTUS", "B:", "COM1") +
                 lotusInstalled("B:"),
             lotusFiles,
             0},

        // The destination text is put in front of every name, which DOS then cuts to 8.3.
        Case{"destination_with_name_prefix",
             {"LOTUS", "C:ANY"},
             "x",
             lotusRelease,
             {},
             bannerLine + summary("LOTUS", "C:ANY", "COM1") + lotusInstalled("C:ANY"),
             {},
             0,
             {{"ANYP_LOT.COM", release("P_LOTUS.COM")},
              {"ANYVARNE.COM", release("VARNEL.COM")},
              {"ANYAUTOE.BAT", autoexec("MOUSE LOTUS")},
              {"ANYMOUSE.BAT", mouseBat('1')}}},

        Case{"two_ports",
             {"LOTUS", "/1", "/2"},
             "com2\nx",
             lotusRelease,
             {},
             bannerLine + "\nMore than one Communication Port specified\n" + listOfPorts + portPrompt +
                 summary("LOTUS", "B:", "COM2") + lotusInstalled("B:"),
             {{"P_LOTUS.COM", release("P_LOTUS.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.BAT", autoexec("MOUSE LOTUS")},
              {"MOUSE.BAT", mouseBat('2')}},
             0},

        Case{"trailing_option_sign",
             {"lotus-"},
             "x",
             lotusRelease,
             {},
             bannerLine + "Invalid option /\n" + summary("LOTUS", "B:", "COM1") + lotusInstalled("B:"),
             lotusFiles,
             0},

        // The messages show the keyword typed; the batch files use the batch name.
        Case{"synonym",
             {"multiplan", "b:", "/d"},
             "x",
             fullRelease,
             {},
             bannerLine + summary("MULTIPLAN", "B:", "COMD") + "\n" + copyLine("P_MP80.COM", "B:") +
                 copyLine("VARNEL.COM", "B:") + batchLine("AUTOEXEC.BAT", "B:") + batchLine("MOUSE.BAT", "B:") +
                 "Installation of MULTIPLAN complete\n",
             {{"P_MP80.COM", release("P_MP80.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.BAT", autoexec("MOUSE MP80")},
              {"MOUSE.BAT", mouseBat('D')}},
             0},

        Case{"personal_editor_backups",
             {"PE"},
             "x",
             fullRelease,
             {{"PE.PRO", "my profile"}, {"pe.hlp", "my help"}, {"AUTOEXEC.BAT", "my autoexec"}},
             bannerLine + summary("PE", "B:", "COM1") + "\n" + "B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                 "B:PE.PRO renamed to OLDPE.PRO\n" + "B:PE.HLP renamed to OLDPE.HLP\n" + copyLine("P_PE.COM", "B:") +
                 copyLine("VARNEL.COM", "B:") + copyLine("PE.PRO", "B:") + copyLine("PE.HLP", "B:") +
                 batchLine("AUTOEXEC.BAT", "B:") + batchLine("MOUSE.BAT", "B:") + "Installation of PE complete\n",
             {{"P_PE.COM", release("P_PE.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"PE.PRO", release("PE.PRO")},
              {"PE.HLP", release("PE.HLP")},
              {"OLDPE.PRO", "my profile"},
              {"OLDPE.HLP", "my help"},
              {"AUTOEXEC.OLD", "my autoexec"},
              {"AUTOEXEC.BAT", autoexec("MOUSE PE")},
              {"MOUSE.BAT", mouseBat('1')}},
             0},

        // An older backup stays; the file of that name is replaced without a message.
        Case{"backup_names_taken",
             {"PE"},
             "x",
             fullRelease,
             {{"PE.PRO", "my profile"},
              {"OLDPE.PRO", "my older profile"},
              {"AUTOEXEC.BAT", "my autoexec"},
              {"AUTOEXEC.OLD", "my older autoexec"},
              {"VARNEL.COM", "an old driver"}},
             bannerLine + summary("PE", "B:", "COM1") + "\n" + copyLine("P_PE.COM", "B:") +
                 copyLine("VARNEL.COM", "B:") + copyLine("PE.PRO", "B:") + copyLine("PE.HLP", "B:") +
                 batchLine("AUTOEXEC.BAT", "B:") + batchLine("MOUSE.BAT", "B:") + "Installation of PE complete\n",
             {{"P_PE.COM", release("P_PE.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"PE.PRO", release("PE.PRO")},
              {"PE.HLP", release("PE.HLP")},
              {"OLDPE.PRO", "my older profile"},
              {"AUTOEXEC.OLD", "my older autoexec"},
              {"AUTOEXEC.BAT", autoexec("MOUSE PE")},
              {"MOUSE.BAT", mouseBat('1')}},
             0},

        Case{"alternative_driver",
             {"ALTDRIVE", "/D"},
             "x",
             fullRelease,
             {},
             bannerLine + summary("ALTDRIVE", "B:", "COMD") + "\n" + copyLine("ALTDRIVE.COM", "B:") +
                 batchLine("AUTOEXEC.BAT", "B:") + "Installation of ALTDRIVE complete\n",
             {{"ALTDRIVE.COM", release("ALTDRIVE.COM")}, {"AUTOEXEC.BAT", autoexec("ALTDRIVE /D")}},
             0},

        // Release files match without regard to case.
        Case{"lower_case_release",
             {"lotus"},
             "x",
             {{"p_lotus.com", release("P_LOTUS.COM")}, {"Varnel.Com", release("VARNEL.COM")}},
             {},
             bannerLine + summary("LOTUS", "B:", "COM1") + lotusInstalled("B:"),
             lotusFiles,
             0},

        // The DOS message, and on standard error the file and where it was looked for.
        Case{"missing_release_file",
             {"LOTUS"},
             "x",
             releaseOf({"P_LOTUS.COM"}),
             {{"AUTOEXEC.BAT", "mine"}},
             bannerLine + summary("LOTUS", "B:", "COM1") + "\nPC Varnel disk not in default drive\n",
             {{"AUTOEXEC.BAT", "mine"}},
             1,
             {},
             "mouse-install: VARNEL.COM is not in the release directory {rel}\n"},

        // A user's own menus for an application the table does not know: the
        // road of a built-in keyword, with P_<name>.COM as its menu program.
        Case{"own_application",
             {"--application", "myed", "/2"},
             "x",
             customRelease,
             {{"AUTOEXEC.BAT", "mine"}},
             bannerLine + summary("MYED", "B:", "COM2") + "\nB:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                 copyLine("P_MYED.COM", "B:") + copyLine("VARNEL.COM", "B:") + batchLine("AUTOEXEC.BAT", "B:") +
                 batchLine("MOUSE.BAT", "B:") + "Installation of MYED complete\n",
             {{"P_MYED.COM", release("P_MYED.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.OLD", "mine"},
              {"AUTOEXEC.BAT", autoexec("MOUSE MYED")},
              {"MOUSE.BAT", mouseBat('2')}},
             0},

        // The name may be given again as the first word; the destination follows it.
        Case{"own_application_named_again",
             {"--application", "MyEd", "myed", "c:"},
             "x",
             customRelease,
             {},
             bannerLine + summary("MYED", "C:", "COM1") + "\n" + copyLine("P_MYED.COM", "C:") +
                 copyLine("VARNEL.COM", "C:") + batchLine("AUTOEXEC.BAT", "C:") + batchLine("MOUSE.BAT", "C:") +
                 "Installation of MYED complete\n",
             {},
             0,
             {{"P_MYED.COM", release("P_MYED.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"AUTOEXEC.BAT", autoexec("MOUSE MYED")},
              {"MOUSE.BAT", mouseBat('1')}}},

        // An eight-letter name: its menu program is P_ and the name cut to a DOS
        // name, the file MOUSE.BAT's P_%1 starts on DOS.
        Case{"own_application_long_name",
             {"--application", "WORDPERF", "/M"},
             "x",
             releaseOf({"P_WORDPE.COM", "VARNEL.COM"}),
             {},
             bannerLine + summary("WORDPERF", "B:", "COM1") + "\n" + copyLine("P_WORDPE.COM", "B:") +
                 copyLine("VARNEL.COM", "B:") + batchLine("MOUSE.BAT", "B:") + "Installation of WORDPERF complete\n",
             {{"P_WORDPE.COM", release("P_WORDPE.COM")},
              {"VARNEL.COM", release("VARNEL.COM")},
              {"MOUSE.BAT", mouseBat('1')}},
             0},

        // Its menu program missing: nothing changes, and standard error names it.
        Case{"own_application_missing_menus",
             {"--application", "myed"},
             "x",
             releaseOf({"VARNEL.COM"}),
             {{"AUTOEXEC.BAT", "mine"}},
             bannerLine + summary("MYED", "B:", "COM1") + "\nPC Varnel disk not in default drive\n",
             {{"AUTOEXEC.BAT", "mine"}},
             1,
             {},
             "mouse-install: P_MYED.COM is not in the release directory {rel}\n"},

        Case{"control_c_at_key",
             {"LOTUS"},
             "\x03",
             lotusRelease,
             {},
             bannerLine + summary("LOTUS", "B:", "COM1"),
             {},
             1},

        Case{"end_of_input_at_answer",
             {},
             "lotus\n",
             lotusRelease,
             {},
             bannerLine + promptIntro + listOfApplications + applicationPrompt + destinationPrompt.substr(0, 42) +
                 "^C\n",
             {},
             1},

        Case{"end_of_input_at_key",
             {"LOTUS"},
             "",
             lotusRelease,
             {},
             bannerLine + summary("LOTUS", "B:", "COM1") + "^C\n",
             {},
             1}),
    [](const auto& info) { return std::string(info.param.name); });

// runInstall maps B: and C: only. E: is still a well-formed device name, so it gets as far as the
// summary and is refused afterwards, unlike Q1, which is refused while the words are read and
// replaced by B:.
TEST(EndToEnd, UnmappedDriveIsReportedWithAHint) {
    Directory dir("unmapped");
    Directory::put(dir.root() / "rel", lotusRelease);
    Outcome outcome = runInstall(dir, {"LOTUS", "E:"}, "x");
    EXPECT_EQ(outcome.out, bannerLine + summary("LOTUS", "E:", "COM1") + "\nInvalid destination device name E:\n");
    EXPECT_EQ(outcome.status, 1);
    // Checks just the option to use; the rest of the hint may be reworded without breaking the
    // test.
    EXPECT_NE(outcome.err.find("--drive E="), std::string::npos);
}

// A mapped directory that is not there: DOS's message on standard output,
// and on standard error which directory is missing.
TEST(EndToEnd, MappedDirectoryThatIsNotThere) {
    Directory dir("no-directory");
    Directory::put(dir.root() / "rel", lotusRelease);
    // The path is never created, and the last check makes sure that the installer doesn't create
    // it either.
    fs::path missing = dir.root() / "nowhere";
    // This mapping comes after those for B: and C: and before the DOS words, so E: is known as a
    // drive and the failure is about its directory.
    Outcome outcome = runInstall(dir, {"--drive", "E=" + missing.string(), "LOTUS", "E:"}, "x");
    EXPECT_EQ(outcome.out, bannerLine + summary("LOTUS", "E:", "COM1") + "\nInvalid destination device name E:\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "mouse-install: drive E: is mapped to " + missing.string() + ", which does not exist\n");
    EXPECT_FALSE(fs::exists(missing));
}

// Names --application refuses: each a bad host option (status 2, one line
// on standard error, nothing run).
TEST(EndToEnd, ApplicationNamesThatCannotBeBatchNames) {
    Directory dir("bad-application");
    Directory::put(dir.root() / "rel", customRelease);
    // In turn: empty, nine letters where eight is the limit (WORDPERF passes in the table),
    // characters other than letters, DOS device names in either case, the name of MOUSE.BAT
    // itself, and keywords the program already has.
    for (const char* name :
         {"", "TOOLONGAB", "MY-ED", "MY%ED", "MY.ED", "MY ED", "MY/ED", "con", "Lpt1", "mouse", "lotus", "ALTDRIVE"}) {
        // Adds the name to a failure's message; otherwise all the passes through this loop would
        // look alike.
        SCOPED_TRACE(name);
        Outcome outcome = runInstall(dir, {"--application", name}, "x");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
        // rfind with position 0 looks at the start only, so this tests for a prefix.
        EXPECT_EQ(outcome.err.rfind("mouse-install: ", 0), 0u);
    }
    // Here the option is the last word, so its value is missing altogether, which is a different
    // error from the empty name in the loop.
    Outcome noName = runInstall(dir, {"--application"}, "x");
    EXPECT_EQ(noName.status, 2);
    EXPECT_EQ(noName.err, "mouse-install: --application needs NAME\n");
    // The test doesn't create b, and get() returns an empty map for a missing directory, so this
    // holds whether or not it exists.
    EXPECT_TRUE(Directory::get(dir.root() / "b").empty());
}

TEST(EndToEnd, HostOptions) {
    Directory dir("options");
    // Left empty, which shows that --help and --version work without any release files.
    fs::create_directories(dir.root() / "rel");
    Outcome help = runInstall(dir, {"--help"}, "", false);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--drive L=DIR"), std::string::npos);
    // -h is the host's help too, not the DOS option letter H.
    Outcome shortHelp = runInstall(dir, {"-h"}, "", false);
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_EQ(shortHelp.err, "");
    // --version: the project's one version and the DOS installer it keeps.
    Outcome version = runInstall(dir, {"--version"}, "", false);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // Built from the project's version constants, so a new version number needs no change here,
    // while the wording around it is fixed.
    EXPECT_EQ(version.out, std::string("mouse-install ") + version::projectVersion + " (" + version::projectName +
                               ")\nRuns as the MS-DOS INSTALL V1.10 did, on host folders and floppy images.\n");
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    // A mapping without = and a directory: refused with status 2 and a single line, like the bad
    // names above.
    Outcome bad = runInstall(dir, {"--drive", "B"}, "", false);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);
}

// A link on the destination to a file missing outside it: the run neither
// writes through it nor loses it. A rollback puts the link back; a completed
// run replaces it.
TEST(EndToEnd, ALinkOnTheDestinationIsNeverFollowed) {
    Directory dir("link");
    const fs::path b = dir.root() / "b";
    Directory::put(dir.root() / "rel", lotusRelease);
    fs::create_directories(b / "MOUSE.BAT");  // the run fails at MOUSE.BAT and rolls back
    // The target is relative to b, so the link points to outside.com in the scratch root, which
    // does not exist. Writing through the link would create it there, where the checks below would
    // see it.
    fs::create_symlink("../outside.com", b / "VARNEL.COM");
    Outcome failed = runInstall(dir, {"LOTUS"}, "x");
    EXPECT_EQ(failed.status, 1);
    // read_symlink returns the link's stored text, so this works although the target is missing,
    // and it fails if the rollback had left a plain file instead.
    EXPECT_EQ(fs::read_symlink(b / "VARNEL.COM"), "../outside.com");
    // symlink_status doesn't follow links, so even a dangling link under that name would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.root() / "outside.com")));

    // With the obstacle gone, the same command on the same directory can complete, so the second
    // half differs from the first in this one point.
    fs::remove(b / "MOUSE.BAT");
    Outcome done = runInstall(dir, {"LOTUS"}, "x");
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, bannerLine + summary("LOTUS", "B:", "COM1") + lotusInstalled("B:"));
    EXPECT_EQ(Directory::get(b), lotusFiles);
    // Needed besides the comparison of contents, because get() reads through links and would not
    // notice that one was still there.
    EXPECT_FALSE(fs::is_symlink(b / "VARNEL.COM"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.root() / "outside.com")));
}

// A rollback gives each file back the very name it had, lower case too.
TEST(EndToEnd, ARollbackKeepsLowerCaseNames) {
    Directory dir("lower-case");
    const fs::path b = dir.root() / "b";
    Directory::put(dir.root() / "rel", fullRelease);
    // One file for each way of being displaced: autoexec.bat and pe.pro are renamed to backups,
    // and varnel.com is replaced without a message.
    Directory::put(b, {{"autoexec.bat", "my autoexec"}, {"pe.pro", "my profile"}, {"varnel.com", "old driver"}});
    // MOUSE.BAT is the last file an installation writes, so a directory of that name makes the run
    // fail when all the other changes have been made and have to be undone.
    fs::create_directories(b / "MOUSE.BAT");
    Outcome outcome = runInstall(dir, {"PE"}, "x");
    EXPECT_EQ(outcome.status, 1);
    // The message gives the DOS names in upper case, even though the file on the host goes back to
    // autoexec.bat.
    EXPECT_NE(outcome.out.find("B:AUTOEXEC.OLD restored to AUTOEXEC.BAT\n"), std::string::npos) << outcome.out;
    EXPECT_TRUE(fs::is_directory(b / "MOUSE.BAT"));
    // Taken away so that get() finds plain files only. fs::remove would throw if the run had left
    // anything inside it.
    fs::remove(b / "MOUSE.BAT");
    Files after = Directory::get(b);
    // The exact match also rules out leftovers such as P_PE.COM, AUTOEXEC.OLD or OLDPE.PRO. The
    // extra parentheses keep the commas in the braces from being read as macro arguments.
    EXPECT_EQ(after, (Files{{"autoexec.bat", "my autoexec"}, {"pe.pro", "my profile"}, {"varnel.com", "old driver"}}));
}

// A long answer keeps 79 characters; the rest of the line is dropped.
TEST(EndToEnd, LongAnswerIsCutTo79Characters) {
    Directory dir("long-answer");
    Directory::put(dir.root() / "rel", lotusRelease);
    std::string answer(100, 'z');
    Outcome outcome = runInstall(dir, {}, answer + "\n", true);
    // The newline right after 79 letters proves the cut: of the 100 typed, 21 are gone. The
    // message shows the answer in upper case.
    EXPECT_NE(outcome.out.find("Undefined Application Name: " + std::string(79, 'Z') + "\n"), std::string::npos);
    // The script holds this one line, so the repeated prompt meets the end of input and the run
    // ends with status 1.
    EXPECT_EQ(outcome.status, 1);
}

}  // namespace
