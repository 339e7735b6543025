/*
 * Turns a script's text into steps and plays them on the live menus, in two separate passes. The
 * first pass splits each line into words, checks them and either keeps a step or records an error
 * with its line number. A bit mask of held buttons travels from line to line, so each press or
 * release is judged against the accepted lines before it. The second pass does no checking of its
 * own; it passes the steps on in order and stops at the first one the simulated PC fails on.
 */
#include "menuview/run_script.h"

#include <charconv>
#include <sstream>

#include "contract/cp437.h"
#include "text/escape.h"
#include "menuview/source_text.h"

namespace menuview {

namespace {

// The button words, in MouseButton order.
const char* const buttonNames[MOUSE_BUTTONS] = {"left", "middle", "right"};

// Without a '#', find gives npos and substr keeps the whole line. The '#' cuts even inside a word,
// so "move 3 4#x" gives move, 3 and 4. Splitting on white space also drops a trailing carriage
// return. A blank or comment line gives an empty list, which must not reach readStep, since that
// takes the first word unasked.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The whole word must be the number: "12x" stops early and fails, as does "+5", because from_chars
// takes no plus sign. A value such as 40000 is stored before the range test rejects it, so `value`
// means something only when this returns true.
bool readCount(const std::string& word, int& value) {
    const char* end = word.data() + word.size();
    auto [stop, problem] = std::from_chars(word.data(), end, value);
    return problem == std::errc() && stop == end && value >= -maxScriptMove && value <= maxScriptMove;
}

// One line's step, or the message that says what is wrong with it.
// `held` is the buttons the script holds down before the line.
bool readStep(const std::vector<std::string>& words, unsigned& held, ScriptStep& step, std::string& problem) {
    const std::string& verb = words.front();
    const std::size_t arguments = words.size() - 1;
    if (verb == "move") {
        step.verb = SV_MOVE;
        if (arguments != 2 || !readCount(words[1], step.dx) || !readCount(words[2], step.dy)) {
            problem = "move takes two whole numbers of counts, -" + std::to_string(maxScriptMove) + " to " +
                      std::to_string(maxScriptMove) + ": move DX DY";
            return false;
        }
        return true;
    }
    if (verb == "press" || verb == "release") {
        step.verb = verb == "press" ? SV_PRESS : SV_RELEASE;
        // With any argument count but one, the loop condition holds for each name, so the search
        // runs to MOUSE_BUTTONS and a missing or extra word gets the same message as an unknown
        // button.
        int button = 0;
        while (button < MOUSE_BUTTONS && (arguments != 1 || words[1] != buttonNames[button])) ++button;
        if (button == MOUSE_BUTTONS) {
            problem = verb + " takes one button: left, middle or right";
            return false;
        }
        step.button = static_cast<MouseButton>(button);
        const unsigned bit = 1u << button;
        const bool down = (held & bit) != 0;
        if (step.verb == SV_PRESS && down) {
            problem = std::string("the ") + buttonNames[button] + " button is down already";
            return false;
        }
        if (step.verb == SV_RELEASE && !down) {
            problem = std::string("the ") + buttonNames[button] + " button is not down";
            return false;
        }
        // The two checks above have shown that the bit is in the opposite state, so one toggle
        // serves both verbs: with left held (1), pressing right gives 5, and releasing left then
        // gives 4. Rejected lines return earlier and leave `held` as it was.
        held ^= bit;
        return true;
    }
    if (verb == "screen" || verb == "keys") {
        step.verb = verb == "screen" ? SV_SCREEN : SV_KEYS;
        if (arguments != 0) {
            problem = verb + " takes nothing after it";
            return false;
        }
        return true;
    }
    // The word comes from the script file: shown escaped, so the message stays one line.
    problem = "unknown step '" + text::shown(verb, text::Encoding::utf8) + "' (move, press, release, screen, keys)";
    return false;
}

}  // namespace

std::vector<ScriptStep> readScript(const std::string& text, const std::string& scriptName,
                                   std::vector<std::string>& errors) {
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    unsigned held = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines are skipped, so that messages give the line's true place in
        // the script.
        ++number;
        std::vector<std::string> words = wordsOf(line);
        if (words.empty()) continue;
        ScriptStep step;
        std::string problem;
        if (readStep(words, held, step, problem))
            steps.push_back(step);
        else
            errors.push_back("menuview: " + text::shown(scriptName, text::Encoding::utf8) + ":" +
                             std::to_string(number) + ": " + problem);
    }
    return steps;
}

bool runScript(LiveMenus& live, const std::vector<ScriptStep>& steps, std::ostream& out, std::string& error) {
    for (const ScriptStep& step : steps) {
        // Stays true for the steps that only print; just the mouse steps can end the run.
        bool running = true;
        switch (step.verb) {
        case SV_MOVE:
            running = moveMouse(live, step.dx, step.dy);
            break;
        case SV_PRESS:
        case SV_RELEASE:
            running = setButton(live, step.button, step.verb == SV_PRESS);
            break;
        case SV_SCREEN:
            out << screenText(liveScreen(live));
            break;
        case SV_KEYS:
            out << contract::cp437ToUtf8(keystrokeText(takeKeys(live))) << "\n";
            break;
        }
        if (!running) {
            error = "the simulated PC stopped: " + liveFault(live);
            return false;
        }
    }
    return true;
}

std::string screenText(const std::vector<std::uint16_t>& cells) {
    std::string screen;
    // Takes whole rows only: cells left over after the last full row are dropped, and an empty
    // vector gives an empty string.
    for (std::size_t start = 0; start + liveScreenColumns <= cells.size(); start += liveScreenColumns) {
        std::string line;
        // The low byte of a cell is its character and the high byte its attribute, so 0x0741 adds
        // 'A' and the colour is lost.
        for (std::size_t i = start; i < start + liveScreenColumns; ++i) line += static_cast<char>(cells[i] & 0xFF);
        // Both NUL and the blank show as an empty cell.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
        screen += contract::cp437ToUtf8(line) + "\n";
    }
    return screen;
}

}  // namespace menuview
