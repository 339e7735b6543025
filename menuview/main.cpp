// menuview: shows, decompiles or draws a menu program or source.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "menuview/menuview.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Colour only on a terminal, and never when NO_COLOR is set.
    bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
    bool colourAllowed = outputIsTerminal && std::getenv("NO_COLOR") == nullptr;
    int status = menuview::runMenuview(arguments, std::cout, std::cerr, colourAllowed, outputIsTerminal);
    std::cout.flush();
    return status;
}
