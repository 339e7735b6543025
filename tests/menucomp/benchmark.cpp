// Compiles a generated source of 50,000 statements with 20,000 labels and
// prints how long it took. Not a test: run it by hand to see that label
// look-up and list appends stay linear (see the README).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "source/driver.h"

int main() {
  namespace fs = std::filesystem;
  constexpr int labelCount = 20000;
  constexpr int statementCount = 50000;

  fs::path directory = fs::temp_directory_path() / ("menucomp-benchmark-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  {
    std::ofstream source(directory / "BENCH.PUD", std::ios::binary);
    // 20,000 labelled button statements, each referring to the next label
    // (forward references), then 30,000 menus and settings statements that
    // refer back to them.
    for (int i = 0; i < labelCount; ++i) {
      source << "Button" << i << ": button (keys ([f1] 'x') button (Button" << (i + 1) % labelCount << "))\n";
    }
    for (int i = labelCount; i < statementCount; ++i) {
      if (i % 3 == 0) {
        source << "sensitivity (" << i % 50 << ", 10)\n";
      } else {
        source << "menu (title ('M" << i << "') item ('Go', button (Button" << i % labelCount << ")))\n";
      }
    }
  }

  fs::path previous = fs::current_path();
  fs::current_path(directory);
  std::istringstream input;
  std::ostringstream output;
  auto start = std::chrono::steady_clock::now();
  int status = runMenuCompiler({"BENCH"}, input, output);
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::current_path(previous);
  fs::remove_all(directory);

  std::string text = output.str();
  std::size_t summary = text.rfind("End Compilation:");
  std::printf("%d statements, %d labels: %.3f s (exit status %d)\n%s", statementCount, labelCount, elapsed, status,
              summary == std::string::npos ? "" : text.substr(summary).c_str());
  return 0;
}
