// menuview --run: the real VARNEL.COM and menu program on the simulated PC.
// Batch: golden transcripts of scripts on the bundled example, and the
// script's errors. Interactive: the real program inside tmux, driven by SGR
// mouse reports, its screen read back with capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <thread>

#include "menuview/terminal_run.h"
#include "tests/menuview/support.h"

using namespace menuview;

namespace {

const std::filesystem::path runGolden = projectDirectory() / "tests/menuview/golden/run";

// Every NAME.script of the golden folder, run on examples/plain.pud, prints
// exactly NAME.out.
TEST(RunScript, GoldenTranscripts) {
    std::size_t scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(runGolden)) {
        if (entry.path().extension() != ".script") continue;
        ++scripts;
        std::filesystem::path expected = entry.path();
        expected.replace_extension(".out");
        ProgramOutcome outcome = runMenuviewProgram(
            {"--run", "--script", entry.path().string(), (projectDirectory() / "examples/plain.pud").string()});
        EXPECT_EQ(outcome.out, readWholeFile(expected)) << entry.path();
        EXPECT_EQ(outcome.err, "") << entry.path();
        EXPECT_EQ(outcome.status, 0) << entry.path();
    }
    EXPECT_GT(scripts, 0u);
}

// A menu program and a bare image run as the source they came from.
TEST(RunScript, ProgramsAndImagesRunAsTheirSource) {
    ScratchDirectory dir;
    std::vector<std::uint8_t> program = compiledProgram(readWholeFile(projectDirectory() / "examples/plain.pud"));
    writeWholeFile(dir.path / "PLAIN.COM", std::string(program.begin(), program.end()));
    writeWholeFile(dir.path / "plain.bin", std::string(program.begin() + 536, program.end()));
    const std::string script = (runGolden / "typing_and_switching.script").string();
    const std::string expected = readWholeFile(runGolden / "typing_and_switching.out");
    for (const char* file : {"PLAIN.COM", "plain.bin"}) {
        ProgramOutcome outcome = runMenuviewProgram({"--run", "--script", script, file}, dir.path);
        EXPECT_EQ(outcome.out, expected) << file;
        EXPECT_EQ(outcome.status, 0) << file << outcome.err;
    }
}

// Menus larger than VARNEL's area without /C run with the area they need:
// the driver is started with /C, as the user's MOUSE.BAT would start it.
TEST(RunScript, LargeMenusGetTheAreaTheyNeed) {
    ScratchDirectory dir;
    std::string source = "Open: button(menu(M0))\nmouse(right(Open))\n";
    for (int menu = 0; menu < 30; ++menu) {
        source += "M" + std::to_string(menu) + ": menu(title('Menu " + std::to_string(menu) + "')";
        for (int item = 0; item < 10; ++item)
            source += "\n  item('" + std::string(50, static_cast<char>('a' + item)) + "' menu(M" +
                      std::to_string((menu + 1) % 30) + "))";
        source += ")\n";
    }
    std::vector<std::uint8_t> program = compiledProgram(source);
    ASSERT_GT(program.size(), 536u + 12288u);
    writeWholeFile(dir.path / "LARGE.COM", std::string(program.begin(), program.end()));
    writeWholeFile(dir.path / "s.script", "press right\nscreen\n");
    ProgramOutcome outcome = runMenuviewProgram({"--run", "--script", "s.script", "LARGE.COM"}, dir.path);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("VARNEL /C:"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Menu 0"), std::string::npos) << outcome.out;
}

// Every bad line is reported, with its number, and nothing runs.
TEST(RunScript, BadLinesAreAllReportedBeforeAnythingRuns) {
    ScratchDirectory dir;
    writeWholeFile(dir.path / "plain.pud", readWholeFile(projectDirectory() / "examples/plain.pud"));
    writeWholeFile(dir.path / "bad.script",
                   "screen\n"
                   "jump 1 2\n"
                   "move 1\n"
                   "move 1 x\n"
                   "move 40000 0   # too far\n"
                   "press\n"
                   "press thumb\n"
                   "press left\n"
                   "press left\n"
                   "release right\n"
                   "screen now\n"
                   "  # a comment, then a blank line\n"
                   "\n"
                   "keys\n");
    ProgramOutcome outcome = runMenuviewProgram({"--run", "--script", "bad.script", "plain.pud"}, dir.path);
    EXPECT_EQ(outcome.err,
              "menuview: bad.script:2: unknown step 'jump' (move, press, release, screen, keys)\n"
              "menuview: bad.script:3: move takes two whole numbers of counts, -32767 to 32767: move DX DY\n"
              "menuview: bad.script:4: move takes two whole numbers of counts, -32767 to 32767: move DX DY\n"
              "menuview: bad.script:5: move takes two whole numbers of counts, -32767 to 32767: move DX DY\n"
              "menuview: bad.script:6: press takes one button: left, middle or right\n"
              "menuview: bad.script:7: press takes one button: left, middle or right\n"
              "menuview: bad.script:9: the left button is down already\n"
              "menuview: bad.script:10: the right button is not down\n"
              "menuview: bad.script:11: screen takes nothing after it\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 2);
}

TEST(RunScript, CommandLine) {
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;  // exactly
    };
    const std::string tryHelp = "Try 'menuview --help'.\n";
    ScratchDirectory dir;
    writeWholeFile(dir.path / "plain.pud", readWholeFile(projectDirectory() / "examples/plain.pud"));
    writeWholeFile(dir.path / "s.script", "keys\n");
    const Case cases[] = {
        {{"--run", "plain.pud"},
         2,
         "menuview: --run needs a terminal on standard input and output, or --script SCRIPT\n" + tryHelp},
        {{"--script", "s.script", "plain.pud"}, 2, "menuview: --script goes only with --run\n" + tryHelp},
        {{"--run", "--script"}, 2, "menuview: --script needs a file name\n" + tryHelp},
        {{"--run", "--source", "plain.pud"}, 2, "menuview: --run and --source do not go together\n" + tryHelp},
        {{"--run", "-o", "x", "plain.pud"}, 2, "menuview: -o does not go with --run\n" + tryHelp},
        {{"--run", "--script", "none.script", "plain.pud"},
         2,
         "menuview: none.script: cannot be read: No such file or directory\n"},
        {{"--run", "--script", "s.script", "none.pud"},
         1,
         "menuview: none.pud: cannot be read: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        ProgramOutcome outcome = runMenuviewProgram(c.words, dir.path);
        EXPECT_EQ(outcome.status, c.status) << c.err;
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
    }
}

// What the terminal sends, read in pieces as it may arrive.
TEST(TerminalInput, ReadsSgrMouseReportsQuitAndNothingElse) {
    struct Case {
        std::vector<std::string> pieces;  // read one after another
        std::string expected;             // the events, one letter and cell each
    };
    auto describe = [](const std::vector<TerminalEvent>& events) {
        std::string text;
        for (const TerminalEvent& event : events) {
            const char kinds[] = "QMPR";
            text += kinds[event.kind];
            if (event.kind == TE_PRESS || event.kind == TE_RELEASE) text += "lmr"[event.button];
            if (event.kind != TE_QUIT) text += std::to_string(event.column) + "," + std::to_string(event.row);
            text += " ";
        }
        return text;
    };
    const Case cases[] = {
        {{"\x1b[<35;10;5M"}, "M10,5 "},                      // motion, no button
        {{"\x1b[<0;3;4M\x1b[<0;3;4m"}, "Pl3,4 Rl3,4 "},      // left press and release
        {{"\x1b[<1;1;1M\x1b[<2;80;25M"}, "Pm1,1 Pr80,25 "},  // middle, right
        {{"\x1b[<32;7;8M"}, "M7,8 "},                        // a drag with the left button
        {{"\x1b[<16;2;2M"}, "Pl2,2 "},                       // with Ctrl held: still the left button
        {{"\x1b[<64;5;5M\x1b[<65;5;5M"}, ""},                // the wheel
        {{"\x1b[<35;1", "2;9M"}, "M12,9 "},                  // cut inside the numbers
        {{"\x1b", "[", "<0;1;1M"}, "Pl1,1 "},                // cut after ESC and [
        {{"q"}, "Q "},
        {{"\x03"}, "Q "},
        {{"x\x1b[Aq"}, "Q "},                                            // other keys and sequences
        {{"\x1b[<0;;1M\x1b[<0;1M\x1b[<35;0;3M\x1b[<35;4;4M"}, "M4,4 "},  // malformed reports
    };
    for (const Case& c : cases) {
        std::string pending;
        std::vector<TerminalEvent> events;
        for (const std::string& piece : c.pieces) {
            pending += piece;
            std::vector<TerminalEvent> more = readTerminalInput(pending);
            events.insert(events.end(), more.begin(), more.end());
        }
        EXPECT_EQ(describe(events), c.expected) << c.pieces.front();
        EXPECT_EQ(pending, "") << c.pieces.front();
    }
}

// ---- the interactive mode, for real, in tmux --------------------------------

// Runs a shell command; its standard output.
std::string shell(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

bool tmuxInstalled() {
    int status = -1;
    shell("command -v tmux >/dev/null 2>&1", &status);
    return status == 0;
}

// A tmux server of its own (its own socket, no configuration), one window of
// a fixed size running a plain shell.
struct TmuxSession {
    std::string tmux;  // the tmux command with its socket

    explicit TmuxSession(int columns = 100, int rows = 32) {
        // A socket of its own each time: a server just told to end may still be
        // going away when the next one starts.
        static int sessions = 0;
        tmux = "env -u TMUX tmux -u -f /dev/null -L menuview-run-test-" + std::to_string(::getpid()) + "-" +
               std::to_string(sessions++);
        shell(tmux + " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
              " -s run "
              "\"env -u ENV TERM=xterm-256color LANG=C.UTF-8 PS1='ready> ' sh\"");
    }
    ~TmuxSession() { shell(tmux + " kill-server 2>/dev/null"); }

    std::string capture() { return shell(tmux + " capture-pane -p -t run"); }
    std::string paneFlags() {
        return shell(tmux +
                     " display-message -p -t run "
                     "'alternate=#{alternate_on} cursor=#{cursor_flag} mouse=#{mouse_any_flag}#{mouse_button_flag}"
                     "#{mouse_standard_flag}#{mouse_sgr_flag}'");
    }
    void typeLine(const std::string& text) {
        std::string quoted = "'";
        for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        shell(tmux + " send-keys -t run -l " + quoted + "' \\; send-keys -t run Enter");
    }
    // Bytes as the terminal would send them, escape sequences and all.
    void sendBytes(const std::string& bytes) {
        std::string hex;
        char part[4];
        for (unsigned char byte : bytes) {
            std::snprintf(part, sizeof part, "%02x ", byte);
            hex += part;
        }
        shell(tmux + " send-keys -t run -H " + hex);
    }

    // Polls the screen until `wanted` gives true, or the deadline passes.
    template <typename Wanted>
    bool waitFor(Wanted wanted, std::string& screen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            screen = capture();
            if (wanted(screen)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitForText(const std::string& text, std::string& screen) {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, screen);
    }
};

std::string mouseReport(int code, int column, int row, bool press = true) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) +
           (press ? "M" : "m");
}

// The ways to end: q, Ctrl-C (a byte in raw mode), and SIGTERM from outside.
// Each time the menus must work and the terminal must come back whole.
TEST(RunTerminal, ShowsTheMenusTakesTheMouseAndGivesTheTerminalBack) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory dir;
    writeWholeFile(dir.path / "plain.pud", readWholeFile(projectDirectory() / "examples/plain.pud"));
    struct Ending {
        const char* name;
        const char* expectedStatus;  // what the shell says afterwards
    };
    const Ending endings[] = {{"q", "status=0"}, {"ctrl-c", "status=0"}, {"sigterm", "status=143"}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        TmuxSession session;
        std::string screen;
        ASSERT_TRUE(session.waitForText("ready>", screen)) << screen;
        const std::string before = session.paneFlags();
        // The shell writes the pid, so that SIGTERM goes to this program only.
        session.typeLine("cd " + dir.path.string() + " && sh -c 'echo $$ >pid; exec " + MENUVIEW_PROGRAM +
                         " --run plain.pud'; echo status=$?");
        ASSERT_TRUE(session.waitForText("Generic pop-up menus loaded.", screen)) << screen;
        EXPECT_NE(screen.find("keys the driver types"), std::string::npos) << screen;

        // The right button opens the main menu; 3 cells down (12 counts a cell,
        // the first 3 ignored) put the bar on "Editing..."; the left button
        // opens that menu; 5 cells down (4 items) and a click type 'yes' [enter].
        session.sendBytes(mouseReport(35, 50, 10) + mouseReport(2, 50, 10) + mouseReport(2, 50, 10, false));
        ASSERT_TRUE(session.waitForText("│   Navigation...   │", screen)) << screen;
        session.sendBytes(mouseReport(35, 50, 11) + mouseReport(35, 50, 12) + mouseReport(35, 50, 13) +
                          mouseReport(0, 50, 13) + mouseReport(0, 50, 13, false));
        ASSERT_TRUE(session.waitForText("Editing ─", screen)) << screen;
        session.sendBytes(mouseReport(35, 50, 14) + mouseReport(35, 50, 15) + mouseReport(35, 50, 16) +
                          mouseReport(35, 50, 17) + mouseReport(35, 50, 18) + mouseReport(0, 50, 18) +
                          mouseReport(0, 50, 18, false));
        ASSERT_TRUE(session.waitForText("'yes' [enter]", screen)) << screen;
        EXPECT_EQ(screen.find("Editing ─"), std::string::npos) << "the menu stays open:\n" << screen;
        // Moving right outside the menus types arrows: 3 cells of 8 counts, 3 ignored.
        session.sendBytes(mouseReport(35, 51, 18) + mouseReport(35, 52, 18) + mouseReport(35, 53, 18));
        ASSERT_TRUE(session.waitForText("'yes' [enter] [right] [right]", screen)) << screen;

        if (std::string(ending.name) == "q") session.sendBytes("q");
        if (std::string(ending.name) == "ctrl-c") session.sendBytes("\x03");
        if (std::string(ending.name) == "sigterm") {
            const int pid = std::atoi(readWholeFile(dir.path / "pid").c_str());
            ASSERT_GT(pid, 0);
            ::kill(pid, SIGTERM);
        }
        ASSERT_TRUE(session.waitForText(ending.expectedStatus, screen)) << screen;
        // Back on the shell's own screen, nothing of the live view left, and the
        // terminal as it was: cursor shown, no mouse reporting, no alternate
        // screen, and line editing back (the shell reads a line again).
        EXPECT_EQ(screen.find("Generic pop-up"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("keys the driver types"), std::string::npos) << screen;
        EXPECT_EQ(session.paneFlags(), before);
        session.typeLine("stty -a | grep -o -- '-\\?icanon' | sed s/^/mode:/");
        ASSERT_TRUE(session.waitForText("mode:icanon", screen)) << screen;
    }
}

// A terminal smaller than the screen, the status line and the key panel
// (80x24, the common default): the top of the PC screen with a status line
// on the last row that says how to end, the size needed and the newest
// keys; the menus still work, and the terminal grows back to the whole view.
TEST(RunTerminal, SaysWhatItNeedsOnASmallTerminal) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory dir;
    writeWholeFile(dir.path / "plain.pud", readWholeFile(projectDirectory() / "examples/plain.pud"));
    TmuxSession session(80, 24);
    std::string screen;
    ASSERT_TRUE(session.waitForText("ready>", screen)) << screen;
    session.typeLine("cd " + dir.path.string() + " && " + MENUVIEW_PROGRAM + " --run plain.pud; echo status=$?");
    ASSERT_TRUE(session.waitForText("Generic pop-up menus loaded.", screen)) << screen;
    ASSERT_TRUE(session.waitForText(" q or Ctrl-C ends | needs 80x27, has 80x24 | keys:", screen)) << screen;
    // The status line is the last row.
    std::string lastRow = screen.substr(0, screen.find_last_not_of('\n') + 1);
    lastRow = lastRow.substr(lastRow.rfind('\n') + 1);
    EXPECT_EQ(lastRow.rfind(" q or Ctrl-C ends", 0), 0u) << screen;

    // The menus as on a large terminal: the main menu, "Editing...", and 'yes' [enter].
    session.sendBytes(mouseReport(35, 50, 10) + mouseReport(2, 50, 10) + mouseReport(2, 50, 10, false));
    ASSERT_TRUE(session.waitForText("│   Navigation...   │", screen)) << screen;
    session.sendBytes(mouseReport(35, 50, 11) + mouseReport(35, 50, 12) + mouseReport(35, 50, 13) +
                      mouseReport(0, 50, 13) + mouseReport(0, 50, 13, false));
    ASSERT_TRUE(session.waitForText("Editing ─", screen)) << screen;
    session.sendBytes(mouseReport(35, 50, 14) + mouseReport(35, 50, 15) + mouseReport(35, 50, 16) +
                      mouseReport(35, 50, 17) + mouseReport(35, 50, 18) + mouseReport(0, 50, 18) +
                      mouseReport(0, 50, 18, false));
    ASSERT_TRUE(session.waitForText("| keys: 'yes' [enter]", screen)) << screen;

    // Grown to the whole view: the title line and the panel come back.
    shell(session.tmux + " resize-window -t run -x 90 -y 30");
    ASSERT_TRUE(session.waitForText("keys the driver types below; q or Ctrl-C ends", screen)) << screen;
    EXPECT_EQ(screen.find("needs 80x27"), std::string::npos) << screen;

    session.sendBytes("q");
    ASSERT_TRUE(session.waitForText("status=0", screen)) << screen;
}

}  // namespace
