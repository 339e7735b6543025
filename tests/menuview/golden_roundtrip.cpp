// Built together with menucomp's golden test cases (the same files, linked
// into this second program): every program those cases make menucomp write
// is decompiled and compiled again here, and must come back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/menucomp/harness.h"
#include "tests/menuview/support.h"

using menucomp::exitWritten;

namespace {

int programsChecked = 0;  // programs the golden cases wrote and this checked

// A run that failed leaves an older program in place; only new ones count.
void checkRoundTrip(const CompileRun& run) {
    if (run.status != exitWritten) return;
    ++programsChecked;
    std::vector<std::uint8_t> program(run.program.begin(), run.program.end());
    EXPECT_EQ(roundTripFailure(program), "");
}

// Installed before any test runs; at the end, at least one program must have
// been checked, or the hook was never called.
class RoundTripEnvironment : public ::testing::Environment {
public:
    void SetUp() override { programWrittenHook = checkRoundTrip; }
    void TearDown() override {
        std::printf("%d programs of the golden cases decompiled and rebuilt\n", programsChecked);
        if (::testing::GTEST_FLAG(filter) == "*") {
            EXPECT_GT(programsChecked, 0);
        }
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new RoundTripEnvironment);

}  // namespace
