// make_fixture: writes the worked-example menu program, the loader followed
// by the worked-example image, to the file named on the command line. The
// DOSBox test runs it; it stands in for a program compiled by menucomp.
#include "loader/loader_stub.h"
#include "tests/loader/worked_example.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fixture output.com\n");
        return 2;
    }
    const std::vector<unsigned char> image = workedExampleImage();
    std::FILE* output = std::fopen(argv[1], "wb");
    if (output == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written =
        std::fwrite(loader::LoaderStub.data(), 1, loader::LoaderStub.size(), output) == loader::LoaderStub.size() &&
        std::fwrite(image.data(), 1, image.size(), output) == image.size();
    if (std::fclose(output) != 0 || !written) {
        std::fprintf(stderr, "make_fixture: %s cannot be written\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
