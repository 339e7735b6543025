// menucomp: compiles a menu source (.PUD) into a DOS menu program (.COM).
#include <iostream>
#include <string>
#include <vector>

#include "source/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  int status = runMenuCompiler(words, std::cin, std::cout);
  std::cout.flush();
  return status;
}
