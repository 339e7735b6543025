// The interactive form of `menuview --run`: the PC's 80x25 text screen live
// in the terminal (code page 437 as Unicode, attributes as colours), the
// terminal's mouse (xterm reporting, SGR form, every motion) as the serial
// mouse, and below the screen a panel with the keys the driver typed, in
// keystroke text, as they arrive. A terminal smaller than that (the screen
// needs 80x25, the line under it and at least one panel line: 80x27) shows
// the top of the screen, and on its last row a status line that says how to
// end, the size needed and the newest keys. `q` or Ctrl-C ends it. The terminal is
// given back in every case: raw mode off, mouse reporting off, cursor shown,
// alternate screen left; on a normal end, on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, on errors, and on a crash (the fatal signals restore it before
// the program dies).
#pragma once

#include <string>
#include <vector>

#include "menuview/live_menus.h"

namespace menuview {

enum TerminalEventKind {
    TE_QUIT,     // q or Ctrl-C
    TE_MOVE,     // the pointer is over a cell, buttons unchanged
    TE_PRESS,    // a button went down over a cell
    TE_RELEASE,  // a button went up over a cell
};

struct TerminalEvent {
    TerminalEventKind kind = TE_QUIT;
    int column = 0;  // the pointer's cell, counted from 1
    int row = 0;
    MouseButton button = MOUSE_LEFT;  // TE_PRESS, TE_RELEASE
};

// The events in what the terminal sent, `pending` first holding what an
// earlier call left. SGR mouse reports (ESC [ < b ; column ; row M, or m for
// a release) of the three buttons, q and Ctrl-C; the wheel and anything else
// is passed over. A report cut off at the end stays in `pending`.
std::vector<TerminalEvent> readTerminalInput(std::string& pending);

// The key panel: lines of keystroke text (code page 437), newest last.
struct KeyPanel {
    int width = 80;                  // cells per line
    std::vector<std::string> lines;  // the most recent lines
};

// Adds the keystroke text of keys that came together: on the last line when
// it fits, otherwise on new lines.
void addToPanel(KeyPanel& panel, const std::string& text);

struct TerminalRunOptions {
    std::string title;   // what runs, for the line above the panel
    bool colour = true;  // attributes as colours; otherwise only reverse and bold
    int countsX = 10;    // mouse counts per terminal cell, horizontally
    int countsY = 10;    // and vertically
};

// Runs the menus in the terminal on standard input and output (both must be
// terminals) until q, Ctrl-C or a signal. Gives 0 for q or Ctrl-C, 128 plus
// the signal's number for a signal, 1 with the reason in `error` when the PC
// stops or the terminal fails. The terminal is restored before it returns.
int runInTerminal(LiveMenus& live, const TerminalRunOptions& options, std::string& error);

}  // namespace menuview
