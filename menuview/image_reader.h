// The image reader: turns the bytes of a menu program (the loader followed by
// the menu image) or of a bare image into a plain record of what the image
// holds. Files come from anywhere, so every count, length and reference is
// checked before it is used; a file that is not a menu image is refused with
// a reason, and what only a hand-made or damaged image holds is read as well
// as it can be and described in notes.
//
// The image does not say how many cursor, button and menu blocks it has. The
// reader finds the one division into blocks under which every reference lands
// on a block of the kind it names, and, where cursor and button blocks look
// alike, the division under which a source can rebuild the keystroke lists
// in their order (the statement order, which reads the records only, answers
// that). The record types are in image_records.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menuview/image_records.h"

namespace menuview {

// Reads a menu program or a bare image (recognised by its first word, the
// image signature). Gives true and fills `image`; gives false with the reason
// in `error` when the bytes are not a menu image: too short, a wrong
// signature, a length that disagrees with the file, a comment text or a
// reference outside the image, or blocks that do not fill it.
bool readMenuImage(const std::uint8_t* data, std::size_t size, MenuImage& image, std::string& error);

// The memory requirement menucomp would write for this image's menus and length.
std::uint32_t computedMemoryRequirement(const MenuImage& image);

// Little-endian word of `bytes` at `offset` (which the caller has checked).
std::uint16_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace menuview
