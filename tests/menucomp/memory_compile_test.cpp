// The in-memory entry point compiles exactly as the program does from a
// file: the same program bytes, the same messages after the banner, the same
// status, and the defined labels with the offsets of their blocks.
#include <gtest/gtest.h>

#include "tests/menucomp/harness.h"

using namespace menucomp;

namespace {

TEST(MemoryCompile, SameAsFromAFile) {
    const std::string sources[] = {
        "B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n",
        "reversevideo (maybe)\n",                                    // an error: no program
        "comment('a')\r\ncomment('b')\r\n\x1A comment('not read')",  // DOS line ends, Control-Z
        "",                                                          // no statement at all
        "cursor(up(x)) M: menu(item('a'))\n",                        // warnings only
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        CompileRun fromFile = compileSource(source);
        MemoryCompilation inMemory = compileInMemory(source);
        EXPECT_EQ(banner + inMemory.messages, fromFile.output);
        EXPECT_EQ(inMemory.status, fromFile.status);
        EXPECT_EQ(std::string(inMemory.program.begin(), inMemory.program.end()), fromFile.program);
    }
}

TEST(MemoryCompile, MemoryStopAndLabels) {
    CompilerLimits tight;
    tight.storageBudget = 16;
    MemoryCompilation stopped = compileInMemory("M: menu(item('a'))\n", tight);
    EXPECT_EQ(stopped.status, exitNoMemory);
    EXPECT_TRUE(stopped.program.empty());

    MemoryCompilation labelled =
        compileInMemory("B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n");
    ASSERT_EQ(labelled.labels.size(), 2u);
    EXPECT_EQ(labelled.labels[0].name, "B");
    EXPECT_EQ(labelled.labels[0].kind, LK_BUTTON);
    EXPECT_EQ(labelled.labels[0].imageOffset, 54);
    EXPECT_EQ(labelled.labels[1].name, "M");
    EXPECT_EQ(labelled.labels[1].kind, LK_MENU);
    EXPECT_EQ(labelled.labels[1].imageOffset, 62);
}

}  // namespace
