#include "menuview/terminal_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "contract/cp437.h"
#include "menuview/source_text.h"

namespace menuview {

namespace {

constexpr char controlC = 0x03;
constexpr int sgrMotion = 32;                  // report bit: the pointer moved
constexpr int sgrWheel = 64;                   // report bits 64 and up: the wheel and extra buttons
constexpr int sgrButtonBits = 3;               // report bits 0 and 1: the button, 3 for none
constexpr int pollMilliseconds = 40;           // how often the screen is looked at when nothing comes in
constexpr int tickMilliseconds = 55;           // one timer tick of the PC
constexpr int maxCatchUpMilliseconds = 1000;   // PC time run at most at once, after a stall
constexpr int statusRow = liveScreenRows + 1;  // the line under the screen, counted from 1
constexpr int panelTop = statusRow + 1;        // the key panel's first line
constexpr int neededRows = panelTop;           // the screen, the status line and one line of the panel
constexpr std::size_t panelMemory = 200;       // lines of the panel kept

// Into and out of the live view: the alternate screen, cursor hidden, mouse
// reporting of clicks, drags and all motion, in the SGR form (no limit on
// the column). Leaving undoes each, in reverse order.
const char enterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[0m\x1b[2J";
const char leaveSequence[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";

// The state the signal handlers see. Only these are touched there.
struct termios savedMode;                 // the terminal as the user had it
volatile sig_atomic_t terminalTaken = 0;  // savedMode must be put back
volatile sig_atomic_t endingSignal = 0;   // a signal that asks to end
volatile sig_atomic_t sizeChanged = 0;    // SIGWINCH came

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe: only write and tcsetattr.
void giveTerminalBack() {
    if (!terminalTaken) return;
    terminalTaken = 0;
    ssize_t written = write(STDOUT_FILENO, leaveSequence, sizeof leaveSequence - 1);
    (void)written;
    // Flushing drops mouse reports that were still on their way, so that they
    // do not reach the shell as typing.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
}

void onEndingSignal(int signal) { endingSignal = signal; }
void onSizeChange(int) { sizeChanged = 1; }
void onFatalSignal(int signal) {
    giveTerminalBack();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Takes the terminal and the signals; the destructor gives both back, so
// every way out of runInTerminal restores the terminal.
struct TerminalTaken {
    static constexpr std::size_t handled = std::size(endingSignals) + std::size(fatalSignals) + 2;
    int signals[handled] = {};           // the signals taken, SIGWINCH and SIGPIPE last
    struct sigaction previous[handled];  // what each had before
    std::size_t taken = 0;               // how many were taken
    bool ok = false;                     // raw mode is on

    TerminalTaken() {
        if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
        struct termios raw = savedMode;
        cfmakeraw(&raw);
        auto handle = [&](int signal, void (*handler)(int), int flags) {
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = handler;
            action.sa_flags = flags;
            sigemptyset(&action.sa_mask);
            if (sigaction(signal, &action, &previous[taken]) == 0) signals[taken++] = signal;
        };
        // Without SA_RESTART, so that poll wakes up and the loop sees the flag.
        for (int signal : endingSignals) handle(signal, onEndingSignal, 0);
        for (int signal : fatalSignals) handle(signal, onFatalSignal, SA_RESETHAND);
        handle(SIGWINCH, onSizeChange, 0);
        handle(SIGPIPE, SIG_IGN, 0);  // a vanished terminal ends the loop by a failed write
        endingSignal = 0;
        sizeChanged = 0;
        terminalTaken = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
        ok = true;
    }

    ~TerminalTaken() {
        giveTerminalBack();
        for (std::size_t i = 0; i < taken; ++i) sigaction(signals[i], &previous[i], nullptr);
    }
};

bool writeAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void terminalSize(int& columns, int& rows) {
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    columns = 80;
    rows = 24;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
}

std::string moveTo(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

// The PC's colours 0 to 7 (black, blue, green, cyan, red, magenta, brown,
// light grey) as the terminal's colour numbers, whose order is black, red,
// green, yellow, blue, magenta, cyan, white.
constexpr int terminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR sequence for a cell attribute: foreground in the low nibble (bit 3
// bright), background in bits 4 to 6, bit 7 blinking. Without colour the
// attributes that stand out still do: a lit background as reverse video, a
// bright foreground as bold.
std::string attributeSequence(std::uint8_t attribute, bool colour) {
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    const bool bright = (attribute & 0x08) != 0;
    std::string sequence = "\x1b[0";
    if (colour) {
        sequence += ";" + std::to_string((bright ? 90 : 30) + terminalColour[foreground]);
        sequence += ";" + std::to_string(40 + terminalColour[background]);
        if (attribute & 0x80) sequence += ";5";
    } else {
        if (background != 0) sequence += ";7";
        if (bright) sequence += ";1";
    }
    return sequence + "m";
}

// What the terminal shows, so that only changed cells are written.
struct View {
    int columns = 80;  // the terminal's size
    int rows = 24;
    bool colour = true;                   // attributes as colours
    std::vector<std::uint32_t> shown;     // PC cells on the terminal; a value above 0xFFFF: not drawn yet
    std::vector<std::string> shownPanel;  // panel lines on the terminal
    std::string title;                    // the status line's text
};

void forgetView(View& view) {
    view.shown.assign(static_cast<std::size_t>(liveScreenColumns) * liveScreenRows, 0x10000u);
    view.shownPanel.clear();
}

// Whether the whole PC screen, the status line and the panel fit.
bool fitsWhole(const View& view) { return view.columns >= liveScreenColumns && view.rows >= neededRows; }

// The status line of a terminal too small for the whole view, on its last
// row over the PC screen: how to end, the size needed, and the newest keys
// (their end, where the line is too short for all), cut to the terminal's width.
std::string smallTerminalStatus(const View& view, const KeyPanel& panel) {
    std::string status = " q or Ctrl-C ends | needs " + std::to_string(liveScreenColumns) + "x" +
                         std::to_string(neededRows) + ", has " + std::to_string(view.columns) + "x" +
                         std::to_string(view.rows) + " | keys: ";
    const std::size_t width = static_cast<std::size_t>(std::max(view.columns, 1));
    std::string keys = panel.lines.empty() ? std::string() : panel.lines.back();
    if (status.size() < width && keys.size() > width - status.size())
        keys.erase(0, keys.size() - (width - status.size()));
    status += keys;
    status.resize(width, ' ');
    return "\x1b[0;7m" + contract::cp437ToUtf8(status) + "\x1b[0m";
}

// Draws what changed; everything when `full`. On a terminal smaller than
// the view needs, the PC screen's top rows are shown with the status line
// on the last row, which says how to end and what size would show it all.
std::string drawEverything(View& view, const std::vector<std::uint16_t>& cells, const KeyPanel& panel, bool full) {
    std::string out;
    const bool whole = fitsWhole(view);
    if (full) {
        forgetView(view);
        out += "\x1b[0m\x1b[2J";
        if (whole) {
            std::string status = view.title;
            status.resize(static_cast<std::size_t>(liveScreenColumns), ' ');
            out += moveTo(statusRow, 1) + "\x1b[0;7m" + status + "\x1b[0m";
        }
    }
    if (!whole) {
        const std::vector<std::string> newest(panel.lines.empty() ? panel.lines.end() : panel.lines.end() - 1,
                                              panel.lines.end());
        if (full || newest != view.shownPanel) {
            out += moveTo(view.rows, 1) + smallTerminalStatus(view, panel);
            view.shownPanel = newest;
        }
    }
    const int rows = std::min(whole ? view.rows : view.rows - 1, liveScreenRows);
    const int columns = std::min(view.columns, liveScreenColumns);
    int lastAttribute = -1;
    for (int row = 0; row < rows; ++row) {
        int cursorColumn = -1;  // where the terminal's cursor is in this row, -1 when elsewhere
        for (int column = 0; column < columns; ++column) {
            const std::size_t i = static_cast<std::size_t>(row * liveScreenColumns + column);
            if (view.shown[i] == cells[i]) continue;
            view.shown[i] = cells[i];
            if (cursorColumn != column) out += moveTo(row + 1, column + 1);
            const int attribute = cells[i] >> 8;
            if (attribute != lastAttribute) out += attributeSequence(static_cast<std::uint8_t>(attribute), view.colour);
            lastAttribute = attribute;
            contract::appendUtf8(out, contract::cp437ToUnicode(static_cast<unsigned char>(cells[i] & 0xFF)));
            cursorColumn = column + 1;
        }
    }
    if (!whole) return out;
    // The panel: its newest lines, as many as the terminal has rows for.
    const int panelRows = std::max(0, view.rows - panelTop + 1);
    const std::size_t first =
        panel.lines.size() > static_cast<std::size_t>(panelRows) ? panel.lines.size() - panelRows : 0;
    std::vector<std::string> visible(panel.lines.begin() + static_cast<std::ptrdiff_t>(first), panel.lines.end());
    if (visible != view.shownPanel) {
        out += "\x1b[0m";
        for (int line = 0; line < panelRows; ++line) {
            out += moveTo(panelTop + line, 1);
            if (static_cast<std::size_t>(line) < visible.size())
                out += contract::cp437ToUtf8(visible[static_cast<std::size_t>(line)]);
            out += "\x1b[K";
        }
        view.shownPanel = visible;
    }
    return out;
}

// Movement of the pointer, in counts not yet sent to the PC.
struct Pointer {
    bool known = false;  // a report has said where it is
    int column = 0;      // its cell
    int row = 0;
    int dx = 0;  // counts gathered since the last packet
    int dy = 0;
};

bool sendGathered(LiveMenus& live, Pointer& pointer) {
    if (pointer.dx == 0 && pointer.dy == 0) return true;
    const bool running = moveMouse(live, pointer.dx, pointer.dy);
    pointer.dx = 0;
    pointer.dy = 0;
    return running;
}

// Movement between reports becomes counts; reports that come together go
// out as one movement, in as few packets as the mouse would send, with each
// button change a packet of its own in its place.
bool applyEvents(LiveMenus& live, const TerminalRunOptions& options, Pointer& pointer,
                 const std::vector<TerminalEvent>& events, bool& quit) {
    for (const TerminalEvent& event : events) {
        if (event.kind == TE_QUIT) {
            quit = true;
            return true;
        }
        if (pointer.known) {
            pointer.dx += (event.column - pointer.column) * options.countsX;
            pointer.dy += (event.row - pointer.row) * options.countsY;
        }
        pointer.known = true;
        pointer.column = event.column;
        pointer.row = event.row;
        if (event.kind == TE_MOVE) continue;
        if (!sendGathered(live, pointer)) return false;
        if (!setButton(live, event.button, event.kind == TE_PRESS)) return false;
    }
    return sendGathered(live, pointer);
}

}  // namespace

std::vector<TerminalEvent> readTerminalInput(std::string& pending) {
    std::vector<TerminalEvent> events;
    std::size_t at = 0;
    while (at < pending.size()) {
        const char ch = pending[at];
        if (ch == 'q' || ch == controlC) {
            events.push_back({TE_QUIT, 0, 0, MOUSE_LEFT});
            ++at;
            continue;
        }
        if (ch != '\x1b') {
            ++at;
            continue;
        }
        // ESC [ < numbers separated by ';', then M or m.
        const std::string introducer = "\x1b[<";
        const std::size_t available = std::min(introducer.size(), pending.size() - at);
        if (pending.compare(at, available, introducer, 0, available) != 0) {
            ++at;  // another escape sequence: its bytes are passed over
            continue;
        }
        if (available < introducer.size()) break;  // cut off: wait for the rest
        std::size_t end = at + introducer.size();
        while (end < pending.size() && (std::isdigit(static_cast<unsigned char>(pending[end])) || pending[end] == ';'))
            ++end;
        if (end == pending.size()) {
            constexpr std::size_t longestReport = 32;  // a longer run of digits is no report
            if (end - at > longestReport) at = end;
            break;
        }
        const char final = pending[end];
        const std::string body = pending.substr(at + introducer.size(), end - at - introducer.size());
        at = end + 1;
        if (final != 'M' && final != 'm') continue;
        int numbers[3] = {0, 0, 0};
        int count = 0;
        bool valid = !body.empty();
        for (std::size_t i = 0; i < body.size() && valid; ++i) {
            if (body[i] == ';') {
                valid = ++count < 3;
            } else {
                numbers[count] = std::min(numbers[count] * 10 + (body[i] - '0'), 100000);
            }
        }
        if (!valid || count != 2 || numbers[1] < 1 || numbers[2] < 1) continue;
        const int code = numbers[0];
        if (code >= sgrWheel) continue;
        const int button = code & sgrButtonBits;
        TerminalEvent event{TE_MOVE, numbers[1], numbers[2], MOUSE_LEFT};
        if (button < MOUSE_BUTTONS) event.button = static_cast<MouseButton>(button);
        if (!(code & sgrMotion) && button < MOUSE_BUTTONS) event.kind = final == 'M' ? TE_PRESS : TE_RELEASE;
        events.push_back(event);
    }
    pending.erase(0, at);
    return events;
}

void addToPanel(KeyPanel& panel, const std::string& text) {
    const std::size_t width = static_cast<std::size_t>(std::max(panel.width, 1));
    if (!panel.lines.empty() && !panel.lines.back().empty() && panel.lines.back().size() + 1 + text.size() <= width) {
        panel.lines.back() += " " + text;
    } else {
        for (std::size_t start = 0; start < text.size(); start += width)
            panel.lines.push_back(text.substr(start, width));
    }
    if (panel.lines.size() > panelMemory) panel.lines.erase(panel.lines.begin(), panel.lines.end() - panelMemory);
}

int runInTerminal(LiveMenus& live, const TerminalRunOptions& options, std::string& error) {
    TerminalTaken taken;
    if (!taken.ok) {
        error = std::string("the terminal cannot be set up: ") + std::strerror(errno);
        return 1;
    }
    View view;
    view.colour = options.colour;
    view.title = " " + options.title;
    terminalSize(view.columns, view.rows);
    KeyPanel panel;
    panel.width = std::min(view.columns, liveScreenColumns);
    if (!writeAll(enterSequence) || !writeAll(drawEverything(view, liveScreen(live), panel, true))) {
        error = "the terminal cannot be written to";
        return 1;
    }
    Pointer pointer;
    std::string pending;
    auto last = std::chrono::steady_clock::now();
    bool quit = false;
    while (!quit && !endingSignal) {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, pollMilliseconds);
        if (ready < 0 && errno != EINTR) {
            error = std::string("the terminal cannot be read: ") + std::strerror(errno);
            return 1;
        }
        if (ready > 0 && (input.revents & POLLIN)) {
            char bytes[512];
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                error = "the terminal closed";
                return 1;
            }
            if (got > 0) pending.append(bytes, static_cast<std::size_t>(got));
        } else if (ready > 0 && (input.revents & (POLLHUP | POLLERR))) {
            error = "the terminal closed";
            return 1;
        }
        bool running = applyEvents(live, options, pointer, readTerminalInput(pending), quit);
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        last = now;
        const std::uint64_t milliseconds =
            static_cast<std::uint64_t>(std::clamp<long long>(elapsed, 0, maxCatchUpMilliseconds));
        running = running && passTime(live, milliseconds * live.pc->config.ticksInstructions / tickMilliseconds);
        if (!running) {
            error = "the simulated PC stopped: " + liveFault(live);
            return 1;
        }
        std::vector<std::uint16_t> keys = takeKeys(live);
        if (!keys.empty()) addToPanel(panel, keystrokeText(keys));
        const bool full = sizeChanged != 0;
        if (full) {
            sizeChanged = 0;
            terminalSize(view.columns, view.rows);
        }
        if (!writeAll(drawEverything(view, liveScreen(live), panel, full))) {
            error = "the terminal cannot be written to";
            return 1;
        }
    }
    return endingSignal ? 128 + endingSignal : 0;
}

}  // namespace menuview
