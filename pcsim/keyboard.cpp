// keyboard.cpp - the keyboard and the BIOS ring of keyboard.h.
#include "pcsim/keyboard.h"

#include "pcsim/pic.h"

namespace pcsim {
namespace {

constexpr std::uint16_t keyboardStub = 0xE300;   // F000: the BIOS IRQ1 handler
constexpr std::uint8_t portBiosKeyboard = 0xE0;  // the handler stores the key here, in C++

// The BIOS IRQ1 handler: reads the scan code and stores the key.
const Bytes keyboardHandler = {0x50,                                 // push ax
                               0xE4,      contract::keyboardData,    // in al, 60h
                               0xE6,      portBiosKeyboard,          // out E0h, al (key into the buffer)
                               0xB0,      contract::endOfInterrupt,  // mov al, 20h
                               0xE6,      contract::picCommand,      // out 20h, al
                               0x58,                                 // pop ax
                               opcodeIret};

std::uint16_t ringStart(const Pc& pc) {
    return pc.config.keyboardRingWords ? biosWord(pc, contract::biosKeyboardStart) : contract::biosKeyboardDefault;
}

std::uint16_t ringEnd(const Pc& pc) {
    return pc.config.keyboardRingWords ? biosWord(pc, contract::biosKeyboardEnd) : contract::biosKeyboardDefaultEnd;
}

std::uint16_t nextInRing(const Pc& pc, std::uint16_t offset) {
    const std::uint16_t next = static_cast<std::uint16_t>(offset + 2);
    return next >= ringEnd(pc) ? ringStart(pc) : next;
}

// The BIOS keyboard handler's work: a key press goes into the ring unless
// it is full.
void storeKey(Pc& pc, std::uint8_t scan) {
    if (scan & contract::scanReleased) return;
    const std::uint16_t head = biosWord(pc, contract::biosKeyboardHead);
    const std::uint16_t tail = biosWord(pc, contract::biosKeyboardTail);
    const std::uint16_t next = nextInRing(pc, tail);
    if (next == head) return;
    setBiosWord(pc, tail, pc.pendingKey);
    setBiosWord(pc, contract::biosKeyboardTail, next);
}

}  // namespace

void installKeyboard(Pc& pc) {
    pokeBytes(pc, linear(biosSegment, keyboardStub), keyboardHandler);
    pokeWord(pc, (contract::irqVectorBase + contract::irqKeyboard) * 4u, keyboardStub);
    setBiosWord(pc, contract::biosKeyboardHead, contract::biosKeyboardDefault);
    setBiosWord(pc, contract::biosKeyboardTail, contract::biosKeyboardDefault);
    if (pc.config.keyboardRingWords) {
        setBiosWord(pc, contract::biosKeyboardStart, contract::biosKeyboardDefault);
        setBiosWord(pc, contract::biosKeyboardEnd, contract::biosKeyboardDefaultEnd);
    }
}

void keyDown(Pc& pc, std::uint16_t key) {
    pc.pendingKey = key;
    pc.keyboardData = static_cast<std::uint8_t>(key >> 8);
    requestIrq(pc, contract::irqKeyboard);
}

void keyUp(Pc& pc, std::uint16_t key) {
    pc.keyboardData = static_cast<std::uint8_t>((key >> 8) | contract::scanReleased);
    requestIrq(pc, contract::irqKeyboard);
}

bool keyboardIn(Pc& pc, std::uint16_t port, std::uint8_t& value) {
    if (port != contract::keyboardData) return false;
    value = pc.keyboardData;
    return true;
}

bool keyboardOut(Pc& pc, std::uint16_t port, std::uint8_t value) {
    if (port != portBiosKeyboard) return false;
    storeKey(pc, value);
    return true;
}

std::vector<std::uint16_t> biosKeys(const Pc& pc) {
    std::vector<std::uint16_t> keys;
    std::uint16_t head = biosWord(pc, contract::biosKeyboardHead);
    const std::uint16_t tail = biosWord(pc, contract::biosKeyboardTail);
    // A ring whose words point nowhere sensible must not loop forever.
    for (int guard = 0; head != tail && guard < 256; ++guard) {
        keys.push_back(biosWord(pc, head));
        head = nextInRing(pc, head);
    }
    return keys;
}

std::vector<std::uint16_t> takeBiosKeys(Pc& pc, std::size_t most) {
    std::vector<std::uint16_t> keys = biosKeys(pc);
    if (keys.size() > most) keys.resize(most);
    std::uint16_t head = biosWord(pc, contract::biosKeyboardHead);
    for (std::size_t i = 0; i < keys.size(); ++i) head = nextInRing(pc, head);
    setBiosWord(pc, contract::biosKeyboardHead, head);
    return keys;
}

}  // namespace pcsim
