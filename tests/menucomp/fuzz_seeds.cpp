// The seed collector of the compiler's fuzz target: runs menucomp's test
// cases (linked into this program) and writes every source they compile or
// parse into a directory, one file each, so that the seeds follow the cases
// as they change.
//   menucomp_fuzz_seeds DIRECTORY
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "tests/menucomp/harness.h"

using namespace menucomp;

namespace {

std::filesystem::path seedDirectory;  // where the sources go
std::set<std::string> kept;           // sources written so far, each once

void keepSource(const std::string& source) {
    if (!kept.insert(source).second) return;
    char name[40];
    std::snprintf(name, sizeof name, "case-%016zx.pud", std::hash<std::string>{}(source));
    std::ofstream(seedDirectory / name, std::ios::binary) << source;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: menucomp_fuzz_seeds DIRECTORY\n");
        return 2;
    }
    seedDirectory = argv[1];
    std::filesystem::create_directories(seedDirectory);
    GTEST_FLAG_SET(brief, true);
    sourceHook = keepSource;
    // The cases' own verdicts are menucomp_tests' business; here only their sources count.
    (void)RUN_ALL_TESTS();
    std::printf("%zu sources of menucomp's test cases kept as seeds\n", kept.size());
    return kept.empty() ? 1 : 0;
}
