// The keyboard of the host: standard input, the terminal's raw mode for the
// key wait, and the signals that touch either. Control-C while an answer is
// typed interrupts the read and acts as Control-Break; a signal that ends
// the program while the terminal is raw gives the terminal back first, so the
// user is never left with a terminal that does not echo.
#pragma once

namespace install {

// Installs the signal handlers: SIGINT notes a break (a read it interrupts
// is not restarted); SIGTERM, SIGHUP and SIGQUIT restore the terminal's mode
// and then end the program as the signal would. main calls it once, before
// the run.
void installTerminalHandlers();

// Whether Control-C was typed (SIGINT) since the handlers were installed.
bool breakTyped();

// One byte of standard input: 1, 0 at its end or on an error, -1 when a
// typed Control-C interrupted the read.
int readKeyboardByte(char& c);

// One key from a terminal in raw mode, without echo and with Control-C as
// code 3: as readKeyboardByte, and the rest of a key that sends several bytes
// is dropped. The terminal's mode is restored before it returns. -2 when
// standard input is not a terminal (nothing was read).
int readRawKey(char& c);

// Whether standard input is a terminal.
bool keyboardIsTerminal();

// Whether the terminal of standard input shows typed control characters
// itself ("^C" for Control-C); false when it is not a terminal.
bool terminalEchoesControl();

}  // namespace install
