// menucomp: compiles a menu source (.PUD) into a DOS menu program (.COM).
#include <iostream>
#include <string>
#include <vector>

#include "menucomp/source/driver.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = runMenucompCommand(arguments, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
