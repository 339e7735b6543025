// The real install program on a pseudo-terminal: the key wait's raw mode is
// given back however the run ends, and Control-C while an answer is typed
// ends the run as Control-Break rather than killing the program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto patience = std::chrono::seconds(60);  // the longest wait for a marker on a slow machine

// The program on the slave side of a new pseudo-terminal, as its controlling
// terminal; root/rel is the release disk and root/b drive B:, both empty.
class TerminalRun {
public:
    TerminalRun(const std::string& name, const std::vector<std::string>& words)
        : root_(fs::temp_directory_path() / ("install-tty-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "rel");
        fs::create_directories(root_ / "b");
        std::vector<std::string> argv = {INSTALL_PROGRAM, "--release", (root_ / "rel").string(), "--drive",
                                         "B=" + (root_ / "b").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<char*> args;
        for (std::string& word : argv) args.push_back(word.data());
        args.push_back(nullptr);
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            struct rlimit noCore {};  // SIGQUIT leaves no core file behind
            setrlimit(RLIMIT_CORE, &noCore);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        fs::remove_all(root_);
    }

    bool started() const { return child_ > 0; }
    const std::string& shown() const { return shown_; }
    pid_t child() const { return child_; }
    bool bIsEmpty() const { return fs::is_empty(root_ / "b"); }

    // The terminal's mode, as the program left it.
    termios mode() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }
    bool isRaw() const { return (mode().c_lflag & (ICANON | ECHO)) == 0; }

    // Reads what the program shows until `done` holds; false when the
    // patience ran out or the program closed the terminal first.
    template <class Condition>
    bool waitFor(Condition done) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(20)) return false;
        }
        return true;
    }
    bool waitForText(const std::string& text) {
        return waitFor([&] { return shown_.find(text) != std::string::npos; });
    }

    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Waits for the end of the program, with everything it showed; its raw
    // wait status.
    int end() {
        while (readSome(20)) {
            if (waitpid(child_, &status_, WNOHANG) == child_) {
                ended_ = true;
                break;
            }
        }
        if (!ended_ && waitpid(child_, &status_, 0) == child_) ended_ = true;
        while (readSome(0)) {}
        return status_;
    }

private:
    // One read of what the program shows, waiting up to `milliseconds` for
    // it; false once the terminal is closed on the program's side.
    bool readSome(int milliseconds) {
        pollfd ready{master_, POLLIN, 0};
        int found = poll(&ready, 1, milliseconds);
        if (found == 0) return milliseconds > 0;
        char buffer[512];
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        shown_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    fs::path root_;
    pid_t child_ = -1;
    int master_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string shown_;
};

constexpr const char* keyWaitPrompt = "Type any key to continue.....or Control-Break to abort";

// A signal that ends the program while the key wait has the terminal raw:
// the handler gives the terminal its mode back, then the program ends by
// that very signal.
class SignalAtTheKeyWait : public testing::TestWithParam<int> {};

TEST_P(SignalAtTheKeyWait, GivesTheTerminalBackAndEndsBySignal) {
    TerminalRun run("signal-" + std::to_string(GetParam()), {"PLAIN", "B:"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForText(keyWaitPrompt)) << run.shown();
    ASSERT_TRUE(run.waitFor([&] { return run.isRaw(); })) << "the key wait never made the terminal raw";

    kill(run.child(), GetParam());
    int status = run.end();
    ASSERT_TRUE(WIFSIGNALED(status)) << run.shown();
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_NE(run.mode().c_lflag & ICANON, 0u) << "the terminal was left raw";
    EXPECT_NE(run.mode().c_lflag & ECHO, 0u) << "the terminal was left without echo";
    EXPECT_TRUE(run.bIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalAtTheKeyWait, testing::Values(SIGTERM, SIGHUP, SIGQUIT));

// Control-C at the key wait is the key code 3 (the terminal is raw): the run
// ends with status 1, nothing installed, the terminal as it was.
TEST(Terminal, ControlCAtTheKeyWaitEndsTheRunAndRestoresTheTerminal) {
    TerminalRun run("key-wait", {"PLAIN", "B:"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForText(keyWaitPrompt)) << run.shown();
    ASSERT_TRUE(run.waitFor([&] { return run.isRaw(); })) << "the key wait never made the terminal raw";

    run.type("\x03");
    int status = run.end();
    ASSERT_TRUE(WIFEXITED(status)) << run.shown();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(run.mode().c_lflag & ICANON, 0u);
    EXPECT_NE(run.mode().c_lflag & ECHO, 0u);
    EXPECT_TRUE(run.bIsEmpty());
}

// Control-C while an answer is typed: the terminal sends SIGINT, which ends
// the run as Control-Break. The terminal has echoed "^C" itself; the program
// ends the line and exits with status 1 instead of dying by the signal.
TEST(Terminal, ControlCAtAnAnswerEndsTheRunAsControlBreak) {
    TerminalRun run("answer", {});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForText("Enter Application Name: ")) << run.shown();

    run.type("\x03");
    int status = run.end();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(run.shown().substr(run.shown().find("Enter Application Name: ")), "Enter Application Name: ^C\r\n");
    EXPECT_TRUE(run.bIsEmpty());
}

}  // namespace
