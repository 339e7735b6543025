// serial.cpp - the UARTs and the serial mouse of serial.h.
#include "pcsim/serial.h"

#include <algorithm>
#include <iterator>

#include "pcsim/pic.h"

namespace pcsim {
namespace {

using namespace contract;

// What the mouses send. The 3-byte packet: the first byte carries the sync
// bit, the buttons and the high bits of both counts, the next two the low
// six bits of X and Y; a middle button rides in a fourth byte. The 5-byte
// packet: sync 80h-87h with the buttons low when pressed, then X and Y
// twice, Y growing upwards.
constexpr std::uint8_t threeByteSync = 0x40;
constexpr std::uint8_t threeByteLeft = 0x20;
constexpr std::uint8_t threeByteRight = 0x10;
constexpr std::uint8_t threeByteLowBits = 0x3F;
constexpr std::uint8_t fourthByteMiddle = 0x20;
constexpr std::uint8_t fiveByteSync = 0x87;  // no button pressed
constexpr std::uint8_t fiveByteLeft = 0x04;
constexpr std::uint8_t fiveByteMiddle = 0x02;
constexpr std::uint8_t fiveByteRight = 0x01;
constexpr unsigned buttonLeft = 1, buttonMiddle = 2, buttonRight = 4;  // of the packet builders

constexpr std::uint8_t sevenBitMask = 0x7F;
constexpr std::uint8_t eighthBit = 0x80;  // in 7N1, where the stop bit is
constexpr std::uint8_t garbage = 0xFF;    // a byte at the wrong speed

Uart* uartOfPort(Pc& pc, std::uint16_t port) {
    for (Uart& uart : pc.uarts)
        if (port >= uart.base && port < uart.base + uartPorts) return &uart;
    return nullptr;
}

Uart* mouseUart(Pc& pc) { return uartOfPort(pc, pc.config.mousePort); }

bool lineUp(const Uart& uart) { return (uart.mcr & mcrOut2) && (uart.ier & ierReceived) && uart.dataReady; }

// The UART's interrupt line; the 8259 latches a rising edge.
void updateLine(Pc& pc, Uart& uart) {
    const bool high = lineUp(uart);
    if (high && !uart.lineHigh) requestIrq(pc, uart.irq);
    uart.lineHigh = high;
}

bool mousePowered(const Uart& uart) { return (uart.mcr & mcrDtrRts) == mcrDtrRts; }

// A byte from the mouse reaches the UART, read as the UART's settings make
// it: a 7N1 byte read as 8N1 gains bit 7 (its stop bit); an 8N1 byte read as
// 7N1 loses bit 7 and, when that bit was 0, arrives with a framing error; at
// another speed it is garbage with a framing error.
void arrive(Pc& pc, Uart& uart, std::uint8_t byte) {
    const bool mouseSevenBits = pc.config.mouse == MouseKind::threeByte;
    const bool uartSevenBits = (uart.lcr & lcrWordLength) == lcr7N1;
    std::uint8_t errors = 0;
    if (uart.divisor != baud1200Divisor) {
        byte = garbage;
        errors |= lsrFraming;
    } else if (mouseSevenBits && !uartSevenBits) {
        byte |= eighthBit;
    } else if (!mouseSevenBits && uartSevenBits) {
        if (!(byte & eighthBit)) errors |= lsrFraming;
        byte &= sevenBitMask;
    } else if (mouseSevenBits) {
        byte &= sevenBitMask;
    }
    if (uart.dataReady) errors |= lsrOverrun;  // the byte not read is lost
    uart.receive = byte;
    uart.lineErrors |= errors;
    uart.dataReady = true;
    updateLine(pc, uart);
}

// Power coming on resets the mouse; a 3-byte mouse answers soon after.
void writeMcr(Pc& pc, Uart& uart, std::uint8_t value) {
    const bool wasPowered = mousePowered(uart);
    uart.mcr = value;
    if (&uart == mouseUart(pc) && !wasPowered && mousePowered(uart) && pc.config.mouse == MouseKind::threeByte) {
        pc.wire.push_front(mouseIdentifier);
        pc.nextByte = pc.instructions + pc.config.byteInstructions / 4;
    }
    updateLine(pc, uart);
}

std::uint8_t uartIn(Pc& pc, Uart& uart, std::uint16_t port) {
    const bool latch = uart.lcr & lcrDivisorLatch;
    switch (port - uart.base) {
    case uartData:
        if (latch) return static_cast<std::uint8_t>(uart.divisor & 0xFF);
        uart.dataReady = false;
        updateLine(pc, uart);
        return uart.receive;
    case uartIer:
        return latch ? static_cast<std::uint8_t>(uart.divisor >> 8) : uart.ier;
    case uartIir:
        return ((uart.ier & ierReceived) && uart.dataReady) ? iirReceived : iirNone;
    case uartLcr:
        return uart.lcr;
    case uartMcr:
        return uart.mcr;
    case uartLsr: {
        const std::uint8_t status =
            static_cast<std::uint8_t>(lsrTransmitterIdle | uart.lineErrors | (uart.dataReady ? lsrDataReady : 0));
        uart.lineErrors = 0;
        return status;
    }
    case uartMsr:
        // CTS and DSR follow RTS and DTR through the mouse's wiring.
        return mousePowered(uart) ? msrCtsDsr : 0x00;
    default:
        return uart.scratch;
    }
}

void uartOut(Pc& pc, Uart& uart, std::uint16_t port, std::uint8_t value) {
    const bool latch = uart.lcr & lcrDivisorLatch;
    switch (port - uart.base) {
    case uartData:
        if (latch) uart.divisor = static_cast<std::uint16_t>((uart.divisor & 0xFF00) | value);
        // a byte to send goes nowhere: the mouse does not listen
        break;
    case uartIer:
        if (latch)
            uart.divisor = static_cast<std::uint16_t>((uart.divisor & 0x00FF) | (value << 8));
        else
            uart.ier = value;
        updateLine(pc, uart);
        break;
    case uartLcr:
        uart.lcr = value;
        break;
    case uartMcr:
        writeMcr(pc, uart, value);
        break;
    case uartScratch:
        uart.scratch = value;
        break;
    default:
        break;
    }
}

std::uint8_t clampCount(int value) {
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(value, -128, 127)));
}

}  // namespace

void installUarts(Pc& pc) {
    pc.uarts[0].base = com1Base;
    pc.uarts[0].irq = com1Irq;
    pc.uarts[1].base = com2Base;
    pc.uarts[1].irq = com2Irq;
    pc.uarts[2].base = com3Base;
    pc.uarts[2].irq = com1Irq;
    setBiosWord(pc, biosComPorts, com1Base);
    setBiosWord(pc, biosComPorts + 2, com2Base);
}

void serialClock(Pc& pc) {
    if (pc.wire.empty() || pc.instructions < pc.nextByte) return;
    Uart* uart = mouseUart(pc);
    if (uart && mousePowered(*uart))
        arrive(pc, *uart, pc.wire.front());
    else
        ++pc.bytesLostPoweredOff;
    pc.wire.pop_front();
    pc.nextByte = pc.instructions + pc.config.byteInstructions;
}

bool serialBusy(const Pc& pc) {
    if (!pc.wire.empty()) return true;
    return std::any_of(std::begin(pc.uarts), std::end(pc.uarts), lineUp);
}

bool serialIn(Pc& pc, std::uint16_t port, std::uint8_t& value) {
    Uart* uart = uartOfPort(pc, port);
    if (!uart) return false;
    value = uartIn(pc, *uart, port);
    return true;
}

bool serialOut(Pc& pc, std::uint16_t port, std::uint8_t value) {
    Uart* uart = uartOfPort(pc, port);
    if (!uart) return false;
    uartOut(pc, *uart, port, value);
    return true;
}

const Uart& uartAt(const Pc& pc, std::uint16_t base) {
    for (const Uart& uart : pc.uarts)
        if (uart.base == base) return uart;
    return pc.uarts[0];
}

void sendMouse(Pc& pc, const Bytes& bytes) {
    if (pc.wire.empty()) pc.nextByte = pc.instructions + pc.config.byteInstructions;
    pc.wire.insert(pc.wire.end(), bytes.begin(), bytes.end());
}

Bytes threeBytePacket(int dx, int dy, unsigned buttons) {
    const std::uint8_t x = clampCount(dx);
    const std::uint8_t y = clampCount(dy);
    std::uint8_t first = threeByteSync;
    if (buttons & buttonLeft) first |= threeByteLeft;
    if (buttons & buttonRight) first |= threeByteRight;
    first = static_cast<std::uint8_t>(first | ((y >> 6) << 2) | (x >> 6));
    return {first, static_cast<std::uint8_t>(x & threeByteLowBits), static_cast<std::uint8_t>(y & threeByteLowBits)};
}

Bytes threeBytePacketMiddle(int dx, int dy, unsigned buttons) {
    Bytes bytes = threeBytePacket(dx, dy, buttons);
    bytes.push_back((buttons & buttonMiddle) ? fourthByteMiddle : 0x00);
    return bytes;
}

Bytes fiveBytePacket(int dx, int dy, unsigned buttons) {
    std::uint8_t first = fiveByteSync;
    if (buttons & buttonLeft) first &= ~fiveByteLeft;
    if (buttons & buttonMiddle) first &= ~fiveByteMiddle;
    if (buttons & buttonRight) first &= ~fiveByteRight;
    // Two halves; Y grows upwards on this mouse.
    const int x1 = dx / 2, x2 = dx - dx / 2;
    const int y1 = -dy / 2, y2 = -dy - (-dy / 2);
    return {first, clampCount(x1), clampCount(y1), clampCount(x2), clampCount(y2)};
}

}  // namespace pcsim
