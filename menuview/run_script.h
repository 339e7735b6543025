// The batch form of `menuview --run`: a script of mouse steps and looks at
// the PC, run on the live menus without a terminal. One step a line:
//
//   move DX DY                  the mouse moves DX, DY counts (DY grows downwards)
//   press left|middle|right     a button goes down
//   release left|middle|right   and up again
//   screen                      prints the 80x25 text screen as UTF-8 lines
//   keys                        prints the keys read since the last `keys`,
//                               as keystroke text ([f1] 'yes' [enter])
//
// `#` starts a comment that runs to the end of the line; blank lines are
// skipped.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "menuview/live_menus.h"

namespace menuview {

enum ScriptVerb { SV_MOVE, SV_PRESS, SV_RELEASE, SV_SCREEN, SV_KEYS };

struct ScriptStep {
    ScriptVerb verb = SV_SCREEN;
    int dx = 0;                       // move: counts to the right
    int dy = 0;                       // move: counts downwards
    MouseButton button = MOUSE_LEFT;  // press, release
};

// Largest movement one step may ask for on an axis; it goes out as packets of
// 127 counts, and a script has no use for more than a screen's worth many
// times over.
constexpr int maxScriptMove = 32767;

// Reads a whole script. Every bad line is reported, as
// "menuview: SCRIPT:LINE: message" in `errors`, before anything runs; the
// steps are good only when `errors` stays empty. A press of a button that the
// script holds down already, and a release of one it does not, are bad lines.
std::vector<ScriptStep> readScript(const std::string& text, const std::string& scriptName,
                                   std::vector<std::string>& errors);

// Runs the steps on the live menus, printing what `screen` and `keys` show
// to `out`. False, with the reason in `error`, when the PC stops on a fault.
bool runScript(LiveMenus& live, const std::vector<ScriptStep>& steps, std::ostream& out, std::string& error);

// The text screen `cells` (liveScreenColumns per row) as UTF-8 lines, each
// ended by a line feed, blanks at the ends of lines left out.
std::string screenText(const std::vector<std::uint16_t>& cells);

}  // namespace menuview
