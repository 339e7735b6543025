// worked_example.cpp - the worked-example menu image, one block at a time.
#include "tests/loader/worked_example.h"

#include <cstddef>
#include <string_view>

namespace {

void word(std::vector<unsigned char>& image, unsigned value) {
    image.push_back(static_cast<unsigned char>(value & 0xFF));
    image.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void repeat(std::vector<unsigned char>& image, unsigned char byte, std::size_t count) {
    image.insert(image.end(), count, byte);
}

void text(std::vector<unsigned char>& image, std::string_view bytes) {
    image.insert(image.end(), bytes.begin(), bytes.end());
}

// Frame characters of code page 437.
constexpr unsigned char topLeft = 0xDA, topRight = 0xBF;
constexpr unsigned char bottomLeft = 0xC0, bottomRight = 0xD9;
constexpr unsigned char horizontal = 0xC4, vertical = 0xB3;

}  // namespace

std::vector<unsigned char> workedExampleImage() {
    std::vector<unsigned char> image;

    // Header: settings words 0 to 39.
    word(image, 0xF1F1);   //  0 signature
    word(image, 0x0100);   //  2 version
    word(image, 10);       //  4 sensitivity
    word(image, 10);       //  6
    word(image, 2);        //  8 hysteresis
    word(image, 2);        // 10
    word(image, 1);        // 12 reverse video
    repeat(image, 0, 26);  // 14..39 the remaining settings, reserved
    word(image, 275);      // 40 memory requirement: 155 + 2 * 4 * 15
    word(image, 152);      // 42 comment text
    word(image, 155);      // 44 image length
    word(image, 0);        // 46 mouse cursor
    word(image, 54);       // 48 mouse left: button B
    word(image, 0);        // 50 mouse middle
    word(image, 0);        // 52 mouse right

    // 54: button B: keys, menu M, button, cursor.
    word(image, 0);
    word(image, 62);
    word(image, 0);
    word(image, 0);

    // 62: menu M, two items (Run and the exit item), 15 wide.
    word(image, 2);
    word(image, 1);
    word(image, 132);          // item action table
    word(image, 4);            // box height
    word(image, 15);           // width
    image.push_back(topLeft);  // 72: top line with the title
    repeat(image, horizontal, 4);
    text(image, " Go ");
    repeat(image, horizontal, 5);
    image.push_back(topRight);
    image.push_back(vertical);  // 87: item Run
    text(image, "     Run     ");
    image.push_back(vertical);
    image.push_back(vertical);  // 102: exit item
    text(image, " Exit Pop-up ");
    image.push_back(vertical);
    image.push_back(bottomLeft);  // 117: bottom line
    repeat(image, horizontal, 13);
    image.push_back(bottomRight);
    word(image, 148);  // 132: item Run: keys r
    repeat(image, 0, 6);
    repeat(image, 0, 8);  // 140: exit item

    // 148: keystroke block of r.
    word(image, 1);
    word(image, 0x1372);

    // 152: comment text: the default empty line.
    text(image, "\r\n$");
    return image;
}
