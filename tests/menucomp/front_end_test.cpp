// menucomp's front end, end to end: command line, file names, summary, exit status and
// the output file rules.
#include <gtest/gtest.h>

#include "tests/menucomp/harness.h"

using namespace menucomp;

namespace {

const std::string workedExample = "B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n";

TEST(FrontEnd, WorkedExampleIsWrittenWithItsRequirement) {
    CompileRun run = compileSource(workedExample);
    EXPECT_EQ(run.output, banner + summary(0, 0, 275));
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.programWritten);
    EXPECT_EQ(run.program.size(), 691u);
}

}  // namespace
