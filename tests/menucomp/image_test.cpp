// The program as written: the assembled loader followed by the image.
#include <gtest/gtest.h>

#include "tests/menucomp/harness.h"
#include "loader/loader_stub.h"
#include "tests/loader/worked_example.h"

using namespace menucomp;

namespace {

TEST(Image, WorkedExampleIsTheLoaderAndTheListedImageByteForByte) {
    CompileRun run = compileSource("B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n");
    std::vector<unsigned char> image = workedExampleImage();
    std::string expected(loader::LoaderStub.begin(), loader::LoaderStub.end());
    expected.append(image.begin(), image.end());
    EXPECT_EQ(run.program, expected);
    // A second run over the same source gives the same file.
    EXPECT_EQ(compileSource("B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n").program,
              expected);
}

}  // namespace
