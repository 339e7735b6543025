// The installer's messages through the DOS services of the run.
#include "install/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace install {

namespace {

// Each printer formats its message into a string of exactly the needed length, then passes it
// whole to the DOS services held in the state.
std::string formatText(const char* format, va_list arguments) {
    // The first vsnprintf uses up its argument list, so the measuring pass works on a copy.
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    // The extra byte holds vsnprintf's closing zero, which pop_back removes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    return text;
}

}  // namespace

void printOut(InstallState& state, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    state.dos->standardWrite(text);
}

void printConsole(InstallState& state, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    state.dos->consoleWrite(text);
}

}  // namespace install
