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
    bool colourAllowed = isatty(STDOUT_FILENO) != 0 && std::getenv("NO_COLOR") == nullptr;
    int status = runMenuview(arguments, std::cout, std::cerr, colourAllowed);
    std::cout.flush();
    return status;
}
