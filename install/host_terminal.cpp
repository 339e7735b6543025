// The keyboard of the host (POSIX): raw mode for the key wait and the
// signal handlers that keep the terminal usable.
#include "install/host_terminal.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace install {

namespace {

constexpr int keyboard = 0;  // standard input

// Terminal state while the key wait has the terminal in raw mode, so that a
// signal ending the program still gives the user a working terminal.
struct termios savedTerminal;
volatile sig_atomic_t terminalIsRaw = 0;
volatile sig_atomic_t breakWasTyped = 0;

void restoreTerminalAndDie(int signalNumber) {
    if (terminalIsRaw) tcsetattr(keyboard, TCSANOW, &savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Control-C while an answer is typed acts as Control-Break: the read is
// interrupted (no SA_RESTART) and the answer ends the run.
void noteBreak(int) { breakWasTyped = 1; }

}  // namespace

void installTerminalHandlers() {
    struct sigaction action {};
    action.sa_handler = noteBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = restoreTerminalAndDie;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(signalNumber, &action, nullptr);
}

bool breakTyped() { return breakWasTyped != 0; }

int readKeyboardByte(char& c) {
    for (;;) {
        ssize_t count = read(keyboard, &c, 1);
        if (count == 1) return 1;
        if (count == 0) return 0;
        if (errno == EINTR) {
            if (breakWasTyped) return -1;
            continue;
        }
        return 0;
    }
}

int readRawKey(char& c) {
    if (!isatty(keyboard) || tcgetattr(keyboard, &savedTerminal) != 0) return -2;
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalIsRaw = 1;
    tcsetattr(keyboard, TCSANOW, &raw);
    int status = readKeyboardByte(c);
    // The rest of a key that sends several bytes (an arrow key) is dropped,
    // so that it does not reach the shell after the program ends.
    tcflush(keyboard, TCIFLUSH);
    tcsetattr(keyboard, TCSANOW, &savedTerminal);
    terminalIsRaw = 0;
    return status;
}

bool keyboardIsTerminal() { return isatty(keyboard) != 0; }

bool terminalEchoesControl() {
    struct termios mode {};
    return isatty(keyboard) && tcgetattr(keyboard, &mode) == 0 && (mode.c_lflag & ECHOCTL) != 0;
}

}  // namespace install
