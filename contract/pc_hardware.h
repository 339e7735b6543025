// The IBM PC as a serial-mouse driver meets it: the 8259's ports and
// commands, the timer, keyboard and speaker ports, the 8250 UART's registers
// and bits, the BIOS data area, the text screens and the program segment
// prefix DOS builds. This header is the definition; the drivers take the
// same values from contract/contract.inc, which make_contract_inc writes
// from it (the contract_inc test fails when the two differ), and the
// simulated PC (pcsim/) is built from these names.
#pragma once

#include <cstdint>

namespace contract {

// The 8259 interrupt controller.
constexpr std::uint16_t picCommand = 0x20;      // commands; reads give the request register
constexpr std::uint16_t picMask = 0x21;         // the interrupt mask register
constexpr std::uint8_t endOfInterrupt = 0x20;   // non-specific: ends the highest IRQ in service
constexpr std::uint8_t irqVectorBase = 0x08;    // IRQ n arrives on interrupt 8 + n
constexpr std::uint8_t irqTimer = 0;            // the timer's tick
constexpr std::uint8_t irqKeyboard = 1;         // a key pressed or released
constexpr std::uint8_t timerTickVector = 0x1C;  // the BIOS tick handler calls it, for programs

// The timer, the speaker and the keyboard.
constexpr std::uint16_t pitChannel2 = 0x42;     // the speaker's tone divisor
constexpr std::uint16_t pitControl = 0x43;      // mode of a timer channel
constexpr std::uint16_t keyboardData = 0x60;    // scan code of the last key event
constexpr std::uint16_t speakerControl = 0x61;  // bits 0 and 1 switch the speaker on
constexpr std::uint8_t speakerOn = 0x03;        // timer 2 gate and speaker data
constexpr std::uint8_t scanReleased = 0x80;     // scan code bit: the key went up

// The 8250 UART: registers, as offsets from its base port.
constexpr std::uint16_t uartData = 0;     // receive buffer / divisor low
constexpr std::uint16_t uartIer = 1;      // interrupt enable / divisor high
constexpr std::uint16_t uartIir = 2;      // interrupt identification
constexpr std::uint16_t uartLcr = 3;      // line control
constexpr std::uint16_t uartMcr = 4;      // modem control
constexpr std::uint16_t uartLsr = 5;      // line status
constexpr std::uint16_t uartMsr = 6;      // modem status
constexpr std::uint16_t uartScratch = 7;  // a byte for anyone
constexpr std::uint16_t uartPorts = 8;    // ports from the base, the registers above

// ... their bits.
constexpr std::uint8_t lcrDivisorLatch = 0x80;     // ports 0 and 1 reach the divisor
constexpr std::uint8_t lcrWordLength = 0x03;       // the bits that choose 5 to 8 data bits
constexpr std::uint8_t lcr7N1 = 0x02;              // the 3-byte protocol
constexpr std::uint8_t lcr8N1 = 0x03;              // the 5-byte protocol
constexpr std::uint32_t uartClock = 115200;        // bits per second at divisor 1
constexpr std::uint16_t baud1200Divisor = 96;      // 115200 / 1200
constexpr std::uint8_t mcrDtr = 0x01;              // data terminal ready
constexpr std::uint8_t mcrRts = 0x02;              // request to send
constexpr std::uint8_t mcrDtrRts = 0x03;           // powers the mouse
constexpr std::uint8_t mcrOut2 = 0x08;             // lets the UART's interrupt reach the 8259
constexpr std::uint8_t mcrRunning = 0x0B;          // DTR, RTS and OUT2 (IRQ line on)
constexpr std::uint8_t ierReceived = 0x01;         // interrupt when a byte arrives
constexpr std::uint8_t iirNone = 0x01;             // no interrupt pending
constexpr std::uint8_t iirReceived = 0x04;         // a received byte is pending
constexpr std::uint8_t lsrDataReady = 0x01;        // a byte waits in the receive buffer
constexpr std::uint8_t lsrOverrun = 0x02;          // a byte was lost before it was read
constexpr std::uint8_t lsrFraming = 0x08;          // a byte without its stop bit
constexpr std::uint8_t lsrErrors = 0x0E;           // overrun, parity, framing
constexpr std::uint8_t lsrTransmitterIdle = 0x60;  // holding and shift registers empty
constexpr std::uint8_t msrCtsDsr = 0x30;           // clear to send, data set ready

static_assert(baud1200Divisor == uartClock / 1200);
static_assert(mcrDtrRts == (mcrDtr | mcrRts) && mcrRunning == (mcrDtrRts | mcrOut2));

// The serial ports the BIOS knows and their interrupt lines.
constexpr std::uint16_t com1Base = 0x3F8;  // IRQ 4
constexpr std::uint16_t com2Base = 0x2F8;  // IRQ 3
constexpr std::uint16_t com3Base = 0x3E8;  // IRQ 4, shared with COM1
constexpr std::uint8_t com1Irq = 4;
constexpr std::uint8_t com2Irq = 3;

// The serial mouse.
constexpr char mouseIdentifier = 'M';  // a 3-byte mouse answers its reset

// The BIOS data area at 0040:0000.
constexpr std::uint16_t biosData = 0x40;             // segment
constexpr std::uint16_t biosComPorts = 0x00;         // base ports of COM1 to COM4, a word each
constexpr std::uint16_t biosEquipment = 0x10;        // equipment word; bits 4-5: the display
constexpr std::uint16_t biosKeyboardHead = 0x1A;     // ring offset of the oldest key
constexpr std::uint16_t biosKeyboardTail = 0x1C;     // ring offset of the next free word
constexpr std::uint16_t biosKeyboardDefault = 0x1E;  // the ring on PCs without 80h/82h
constexpr std::uint16_t biosKeyboardDefaultEnd = 0x3E;
constexpr std::uint16_t biosVideoMode = 0x49;      // byte
constexpr std::uint16_t biosColumns = 0x4A;        // word
constexpr std::uint16_t biosPageSize = 0x4C;       // bytes of a page, word
constexpr std::uint16_t biosPageStart = 0x4E;      // regen offset of the active page
constexpr std::uint16_t biosCursor = 0x50;         // 8 words: column, row per page
constexpr std::uint16_t biosActivePage = 0x62;     // byte
constexpr std::uint16_t biosCrtcPort = 0x63;       // the CRT controller's index port
constexpr std::uint16_t biosTicks = 0x6C;          // ticks since midnight, a double word
constexpr std::uint16_t biosKeyboardStart = 0x80;  // ring start (AT BIOS and later)
constexpr std::uint16_t biosKeyboardEnd = 0x82;    // ring end
constexpr std::uint16_t biosRows = 0x84;           // rows - 1 (EGA and later; 0 before)

// The display.
constexpr std::uint16_t colourText = 0xB800;       // segment of the colour text screen
constexpr std::uint16_t monoText = 0xB000;         // segment of the monochrome text screen
constexpr std::uint16_t graphicsSegment = 0xA000;  // EGA/VGA planes; mode 13h pixels
constexpr std::uint8_t monoMode = 7;               // the BIOS video mode of a monochrome screen
constexpr std::uint8_t firstPlanarMode = 0x0D;     // 16-colour modes: 0Dh to 12h
constexpr std::uint8_t lastPlanarMode = 0x12;
constexpr std::uint16_t textRegion = 0x8000;      // a page never ends past this offset
constexpr std::uint16_t colourCrtcIndex = 0x3D4;  // CRT controller; data at index + 1
constexpr std::uint16_t monoCrtcIndex = 0x3B4;
constexpr std::uint16_t sequencerIndex = 0x3C4;  // EGA/VGA sequencer; data at index + 1
constexpr std::uint16_t graphicsIndex = 0x3CE;   // EGA/VGA graphics controller; data at index + 1
constexpr std::uint8_t sequencerMapMask = 2;     // the planes a write goes to
constexpr std::uint8_t graphicsSetResetEnable = 1;
constexpr std::uint8_t graphicsFunction = 3;    // rotation and logical function
constexpr std::uint8_t graphicsReadMap = 4;     // the plane a read comes from
constexpr std::uint8_t graphicsMode = 5;        // read and write mode
constexpr std::uint8_t graphicsBitMask = 8;     // the bits a write changes
constexpr std::uint8_t crtcCursorStart = 0x0A;  // first scan line of the hardware cursor
constexpr std::uint8_t crtcCursorEnd = 0x0B;    // last scan line
constexpr std::uint8_t crtcCursorHigh = 0x0E;   // the cursor's cell, high byte
constexpr std::uint8_t crtcCursorLow = 0x0F;    // low byte

// The program segment prefix DOS builds in front of a program.
constexpr std::uint16_t pspTopOfMemory = 0x02;  // first segment past the program's memory
constexpr std::uint16_t pspEnvironment = 0x2C;  // segment of the environment
constexpr std::uint16_t pspTail = 0x80;         // length byte, then the command tail
constexpr std::uint16_t pspSize = 0x100;        // a .COM program starts here

}  // namespace contract
