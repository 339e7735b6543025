// video.cpp - the display of video.h.
#include "pcsim/video.h"

namespace pcsim {
namespace {

using namespace contract;

constexpr std::uint16_t equipmentColour80 = 0x0021;  // 80-column colour display, a floppy drive
constexpr std::uint16_t equipmentMono = 0x0031;      // monochrome display, a floppy drive
constexpr std::uint8_t crtcRegisters = 32;
constexpr std::uint8_t sequencerRegisters = 8;
constexpr std::uint8_t graphicsRegisters = 16;
constexpr std::uint8_t allPlanes = 0x0F;  // map mask: write every plane
constexpr std::uint8_t allBits = 0xFF;    // bit mask: write every bit

bool planarMode(const Pc& pc) {
    return pc.config.videoMode >= firstPlanarMode && pc.config.videoMode <= lastPlanarMode;
}

// What the CPU sees at A000h: the plane the read map selects.
void showReadPlane(Pc& pc) {
    if (!planarMode(pc)) return;
    pokeBytes(pc, linear(graphicsSegment, 0), pc.planes[pc.graphics[graphicsReadMap] & 3]);
}

}  // namespace

std::uint8_t planePattern(int plane, std::uint32_t offset) {
    return static_cast<std::uint8_t>(offset * 7 + static_cast<std::uint32_t>(plane) * 61 + (offset >> 8));
}

std::uint16_t screenPattern(std::uint32_t offset) {
    const std::uint32_t cell = offset / 2;
    const std::uint8_t character = static_cast<std::uint8_t>('A' + cell % 26);
    const std::uint8_t attribute = static_cast<std::uint8_t>(0x10 + (cell / 7) % 0x60);
    return static_cast<std::uint16_t>(character | (attribute << 8));
}

void installVideo(Pc& pc) {
    const PcConfig& config = pc.config;
    const bool mono = config.videoMode == monoMode;
    setBiosWord(pc, biosEquipment, mono ? equipmentMono : equipmentColour80);
    pokeBytes(pc, linear(biosData, biosVideoMode), {config.videoMode});
    setBiosWord(pc, biosColumns, config.columns);
    setBiosWord(pc, biosPageSize, static_cast<std::uint16_t>(config.columns * config.rows * 2));
    setBiosWord(pc, biosPageStart, config.pageStart);
    pokeBytes(pc, linear(biosData, static_cast<std::uint16_t>(biosCursor + 2 * config.activePage)),
              {config.cursorColumn, config.cursorRow});
    pokeBytes(pc, linear(biosData, biosActivePage), {config.activePage});
    setBiosWord(pc, biosCrtcPort, mono ? monoCrtcIndex : colourCrtcIndex);
    pokeBytes(pc, linear(biosData, biosRows), {static_cast<std::uint8_t>(config.biosKnowsRows ? config.rows - 1 : 0)});

    // Both text buffers hold a pattern, so that whatever a driver saves and
    // restores can be checked cell by cell.
    for (std::uint16_t segment : {colourText, monoText}) {
        Bytes screen(textRegion);
        for (std::uint32_t offset = 0; offset < screen.size(); offset += 2) {
            const std::uint16_t cell = screenPattern(offset);
            screen[offset] = static_cast<std::uint8_t>(cell);
            screen[offset + 1] = static_cast<std::uint8_t>(cell >> 8);
        }
        pokeBytes(pc, linear(segment, 0), screen);
    }

    // The 16-colour modes: four planes with patterns of their own, the BIOS
    // settings in the registers (all planes written, plane 0 read).
    if (planarMode(pc)) {
        pc.planes.assign(4, Bytes(planeSize));
        for (int plane = 0; plane < 4; ++plane)
            for (std::uint32_t offset = 0; offset < planeSize; ++offset)
                pc.planes[plane][offset] = planePattern(plane, offset);
        pc.sequencer[sequencerMapMask] = allPlanes;
        pc.graphics[graphicsBitMask] = allBits;
        showReadPlane(pc);
    }
}

bool videoOut(Pc& pc, std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case colourCrtcIndex:
    case monoCrtcIndex:
        pc.crtcIndex = value & (crtcRegisters - 1);
        return true;
    case colourCrtcIndex + 1:
    case monoCrtcIndex + 1:
        pc.crtc[pc.crtcIndex] = value;
        return true;
    case sequencerIndex:
        pc.sequencerIndex = value & (sequencerRegisters - 1);
        return true;
    case sequencerIndex + 1:
        pc.sequencer[pc.sequencerIndex] = value;
        showReadPlane(pc);
        return true;
    case graphicsIndex:
        pc.graphicsIndex = value & (graphicsRegisters - 1);
        return true;
    case graphicsIndex + 1:
        pc.graphics[pc.graphicsIndex] = value;
        showReadPlane(pc);
        return true;
    default:
        return false;
    }
}

// Writes to A000h in write mode 0 with no logical function, no set/reset
// and all bits: the byte goes to every plane of the map mask. Anything else
// is not simulated and is a fault.
void videoWrite(Pc& pc, std::uint32_t address, int size, std::uint64_t value) {
    const std::uint32_t planesStart = linear(graphicsSegment, 0);
    if (pc.planes.empty() || address < planesStart || address >= planesStart + planeSize) return;
    if (pc.graphics[graphicsMode] != 0 || pc.graphics[graphicsFunction] != 0 ||
        pc.graphics[graphicsSetResetEnable] != 0 || pc.graphics[graphicsBitMask] != allBits) {
        fault(pc, "a write to A000h in a graphics controller setting not simulated");
        return;
    }
    for (int i = 0; i < size; ++i) {
        const std::uint32_t offset = address - planesStart + static_cast<std::uint32_t>(i);
        if (offset >= planeSize) break;
        for (int plane = 0; plane < 4; ++plane)
            if (pc.sequencer[sequencerMapMask] & (1u << plane))
                pc.planes[plane][offset] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::vector<std::uint16_t> screenCells(const Pc& pc) {
    const std::uint16_t segment = pc.config.videoMode == monoMode ? monoText : colourText;
    const std::size_t cells = static_cast<std::size_t>(pc.config.columns) * pc.config.rows;
    const Bytes bytes = peekBytes(pc, linear(segment, pc.config.pageStart), cells * 2);
    std::vector<std::uint16_t> result(cells);
    for (std::size_t i = 0; i < cells; ++i)
        result[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return result;
}

}  // namespace pcsim
