// menucomp: compiles a menu source (.PUD) into a DOS menu program (.COM).
#include <iostream>
#include <string>
#include <vector>

#include "menucomp/front_end.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    menucomp::ExitStatus status = menucomp::runMenucompCommand(arguments, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
