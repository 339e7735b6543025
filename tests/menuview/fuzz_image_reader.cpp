// libFuzzer target for the image reader and everything that reads its
// result: the view, the decompiler and the screen the picture is drawn from.
// Any input must be refused with a reason or read without a fault; and when
// the decompiler reports nothing lost, its source must compile back to the
// very same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "loader/loader_stub.h"
#include "menuview/decompiler.h"
#include "menuview/image_reader.h"
#include "menuview/picture.h"
#include "menuview/show.h"
#include "menucomp/front_end.h"

using menucomp::compileInMemory;
using menucomp::exitWritten;
using menucomp::MemoryCompilation;

using namespace menuview;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MenuImage image;
    std::string error;
    if (!readMenuImage(data, size, image, error)) return 0;
    DefinitionNames names = nameDefinitions(image, {});
    ShowOptions options;
    options.colour = size % 2 == 0;
    showImage(image, names, options);
    composeScreen(image, size % 3 == 0);
    DecompiledSource source = decompileImage(image, names);
    if (source.notes.empty()) {
        MemoryCompilation again = compileInMemory(source.text);
        if (again.status != exitWritten || again.program.size() != loader::loaderStubSize + image.bytes.size() ||
            !std::equal(image.bytes.begin(), image.bytes.end(), again.program.begin() + loader::loaderStubSize)) {
            std::abort();  // the decompiler claimed a source that rebuilds the image, and it does not
        }
    }
    return 0;
}
