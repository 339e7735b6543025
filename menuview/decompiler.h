// The decompiler: writes a menu source from an image. For every image that
// menucomp writes, menucomp compiles the source back to the same program,
// byte for byte. For any other image it writes the closest source it can and
// lists, in notes, what it could not carry over.
#pragma once

#include <string>
#include <vector>

#include "menuview/image_records.h"
#include "menuview/source_text.h"

namespace menuview {

struct DecompiledSource {
    std::string text;                // the source, code page 437 bytes with line feeds
    std::vector<std::string> notes;  // what the source does not carry over; empty when it rebuilds the image
};

// Writes the source of `image`, naming definitions by `names`.
DecompiledSource decompileImage(const MenuImage& image, const DefinitionNames& names);

}  // namespace menuview
