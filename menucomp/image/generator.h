// The image generator: writes the loader stub and the menu image in two passes
// over the definition records, without assembling the image in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace hostfile {
class Replacement;
}

namespace menucomp {

struct ParseState;

enum GeneratorPass { GP_SIZING = 0, GP_WRITING = 1 };

struct GeneratorState {
    GeneratorPass pass = GP_SIZING;                    // which of the two walks is running
    std::uint16_t position = 0;                        // image offset of the next byte (the stub not counted)
    std::uint16_t memoryRequirement = 0;               // header word 40: image length + 2 * maxMenuCells
    std::uint16_t imageLength = 0;                     // header word 44; known at the end of the sizing pass
    hostfile::Replacement* output = nullptr;           // the program being written (a new file beside the output)
    std::vector<std::uint8_t>* outputBytes = nullptr;  // the program being written in memory, in place of a file
    bool writeFailed = false;                          // a write to the output did not store every byte
    bool generated = false;                            // the writing pass ran to its end
};

// Runs the sizing pass, then the writing pass over the definitions of `c`,
// when no error was counted; `g` holds the passes and the output.
void generateProgram(ParseState& c, GeneratorState& g);

}  // namespace menucomp
