// Writes contract/contract.inc, the binary contract as nasm equates, from its C++
// definitions: the image layout (contract/image_layout.h), the
// driver's interface (contract/driver_interface.h), the loader's size
// (loader/loader_stub.h) and the PC's ports, registers and BIOS data area
// (contract/pc_hardware.h). The loader, VARNEL and
// ALTDRIVE include it; the contract_inc test compares the checked-in
// file with this program's output, so no copy can drift.
//
//   cmake --build build --target contract_inc   rewrites contract/contract.inc
#include <cstdio>
#include <cstdlib>

#include "contract/driver_interface.h"
#include "contract/pc_hardware.h"
#include "loader/loader_stub.h"
#include "contract/image_layout.h"

using enum contract::HeaderWord;
using contract::imageHeaderSize;
using contract::imageSignature;
using contract::imageVersion;

namespace {

void equate(const char* name, long value, const char* comment) {
    std::printf("%-24s equ %ld%s%s\n", name, value, *comment != '\0' ? "  ; " : "", comment);
}

void hexEquate(const char* name, unsigned value, const char* comment) {
    std::printf("%-24s equ 0%04Xh%s%s\n", name, value, *comment != '\0' ? "  ; " : "", comment);
}

// Ports, bits and byte-sized offsets: two hex digits.
void byteEquate(const char* name, unsigned value, const char* comment) {
    std::printf("%-24s equ 0%02Xh%s%s\n", name, value, *comment != '\0' ? "  ; " : "", comment);
}

void charEquate(const char* name, char value, const char* comment) {
    std::printf("%-24s equ '%c'%s%s\n", name, value, *comment != '\0' ? "  ; " : "", comment);
}

// The PC's hardware, the BIOS data area and the PSP, under the names the
// drivers have always used.
void writePcHardware() {
    using namespace contract;
    std::printf("\n; The PC: the 8259, the timer, the speaker and the keyboard ...\n");
    byteEquate("PIC_COMMAND", picCommand, "");
    byteEquate("PIC_MASK", picMask, "");
    byteEquate("END_OF_INTERRUPT", endOfInterrupt, "non-specific");
    byteEquate("IRQ_VECTOR_BASE", irqVectorBase, "IRQ n arrives on interrupt 8 + n");
    equate("IRQ_TIMER", irqTimer, "");
    equate("IRQ_KEYBOARD", irqKeyboard, "");
    byteEquate("TIMER_TICK_VECTOR", timerTickVector, "the BIOS tick calls it");
    byteEquate("PIT_CHANNEL_2", pitChannel2, "");
    byteEquate("PIT_CONTROL", pitControl, "");
    byteEquate("KEYBOARD_DATA", keyboardData, "scan code of the last key event");
    byteEquate("SPEAKER_CONTROL", speakerControl, "bits 0 and 1 switch the speaker on");
    byteEquate("SPEAKER_ON", speakerOn, "");
    byteEquate("SCAN_RELEASED", scanReleased, "scan code bit: the key went up");
    std::printf("; ... the 8250 UART's registers (from its base) and bits ...\n");
    equate("UART_DATA", uartData, "receive buffer / divisor low");
    equate("UART_IER", uartIer, "interrupt enable / divisor high");
    equate("UART_IIR", uartIir, "");
    equate("UART_LCR", uartLcr, "");
    equate("UART_MCR", uartMcr, "");
    equate("UART_LSR", uartLsr, "");
    equate("UART_MSR", uartMsr, "");
    equate("UART_SCRATCH", uartScratch, "");
    equate("UART_PORTS", uartPorts, "");
    byteEquate("LCR_DIVISOR_LATCH", lcrDivisorLatch, "");
    byteEquate("LCR_WORD_LENGTH", lcrWordLength, "");
    byteEquate("LCR_7N1", lcr7N1, "the 3-byte protocol");
    byteEquate("LCR_8N1", lcr8N1, "the 5-byte protocol");
    equate("UART_CLOCK", uartClock, "bits per second at divisor 1");
    equate("BAUD_1200_DIVISOR", baud1200Divisor, "115200 / 1200");
    byteEquate("MCR_DTR", mcrDtr, "");
    byteEquate("MCR_RTS", mcrRts, "");
    byteEquate("MCR_DTR_RTS", mcrDtrRts, "powers the mouse");
    byteEquate("MCR_OUT2", mcrOut2, "");
    byteEquate("MCR_RUNNING", mcrRunning, "DTR, RTS and OUT2 (IRQ line on)");
    byteEquate("IER_RECEIVED", ierReceived, "interrupt when a byte arrives");
    byteEquate("IIR_NONE", iirNone, "");
    byteEquate("IIR_RECEIVED", iirReceived, "");
    byteEquate("LSR_DATA_READY", lsrDataReady, "");
    byteEquate("LSR_OVERRUN", lsrOverrun, "");
    byteEquate("LSR_FRAMING", lsrFraming, "");
    byteEquate("LSR_ERRORS", lsrErrors, "overrun, parity, framing");
    byteEquate("LSR_TRANSMITTER_IDLE", lsrTransmitterIdle, "");
    byteEquate("MSR_CTS_DSR", msrCtsDsr, "");
    hexEquate("COM1_BASE", com1Base, "");
    hexEquate("COM2_BASE", com2Base, "");
    hexEquate("COM3_BASE", com3Base, "");
    equate("COM1_IRQ", com1Irq, "");
    equate("COM2_IRQ", com2Irq, "");
    charEquate("MOUSE_IDENTIFIER", mouseIdentifier, "a 3-byte mouse answers its reset");
    std::printf("; ... the BIOS data area ...\n");
    byteEquate("BIOS_DATA", biosData, "segment");
    byteEquate("BIOS_COM_PORTS", biosComPorts, "");
    byteEquate("BIOS_EQUIPMENT", biosEquipment, "");
    byteEquate("BIOS_KBD_HEAD", biosKeyboardHead, "");
    byteEquate("BIOS_KBD_TAIL", biosKeyboardTail, "");
    byteEquate("BIOS_KBD_DEFAULT", biosKeyboardDefault, "the ring on PCs without 80h/82h");
    byteEquate("BIOS_KBD_DEFAULT_END", biosKeyboardDefaultEnd, "");
    byteEquate("BIOS_VIDEO_MODE", biosVideoMode, "");
    byteEquate("BIOS_COLUMNS", biosColumns, "");
    byteEquate("BIOS_PAGE_SIZE", biosPageSize, "");
    byteEquate("BIOS_PAGE_START", biosPageStart, "");
    byteEquate("BIOS_CURSOR", biosCursor, "8 words: column, row per page");
    byteEquate("BIOS_ACTIVE_PAGE", biosActivePage, "");
    byteEquate("BIOS_CRTC_PORT", biosCrtcPort, "");
    byteEquate("BIOS_TICKS", biosTicks, "");
    byteEquate("BIOS_KBD_START", biosKeyboardStart, "");
    byteEquate("BIOS_KBD_END", biosKeyboardEnd, "");
    byteEquate("BIOS_ROWS", biosRows, "rows - 1 (EGA and later; 0 before)");
    std::printf("; ... the display ...\n");
    hexEquate("COLOUR_TEXT", colourText, "");
    hexEquate("MONO_TEXT", monoText, "");
    hexEquate("GRAPHICS_SEGMENT", graphicsSegment, "EGA/VGA planes; mode 13h pixels");
    equate("MONO_MODE", monoMode, "");
    byteEquate("FIRST_PLANAR_MODE", firstPlanarMode, "");
    byteEquate("LAST_PLANAR_MODE", lastPlanarMode, "");
    hexEquate("TEXT_REGION", textRegion, "a page never ends past this offset");
    hexEquate("COLOUR_CRTC_INDEX", colourCrtcIndex, "");
    hexEquate("MONO_CRTC_INDEX", monoCrtcIndex, "");
    byteEquate("CRTC_CURSOR_START", crtcCursorStart, "scan lines of the hardware cursor");
    byteEquate("CRTC_CURSOR_END", crtcCursorEnd, "");
    byteEquate("CRTC_CURSOR_HIGH", crtcCursorHigh, "its cell");
    byteEquate("CRTC_CURSOR_LOW", crtcCursorLow, "");
    hexEquate("SEQUENCER", sequencerIndex, "index; data at SEQUENCER + 1");
    equate("SEQ_MAP_MASK", sequencerMapMask, "");
    hexEquate("GRAPHICS_CONTROL", graphicsIndex, "index; data at GRAPHICS_CONTROL + 1");
    equate("GC_SET_RESET_ENABLE", graphicsSetResetEnable, "");
    equate("GC_FUNCTION", graphicsFunction, "");
    equate("GC_READ_MAP", graphicsReadMap, "");
    equate("GC_MODE", graphicsMode, "");
    equate("GC_BIT_MASK", graphicsBitMask, "");
    std::printf("; ... and the program segment prefix.\n");
    byteEquate("PSP_TOP_OF_MEMORY", pspTopOfMemory, "");
    byteEquate("PSP_ENVIRONMENT", pspEnvironment, "");
    byteEquate("PSP_TAIL", pspTail, "length byte, then the command tail");
    hexEquate("PSP_SIZE", pspSize, "");
}

}  // namespace

int main() {
    std::printf(
        "; The binary contract between menu programs, the loader and the drivers.\n"
        "; Written by contract/make_contract_inc.cpp from contract/image_layout.h,\n"
        "; contract/driver_interface.h and contract/pc_hardware.h; do not edit (the contract_inc test\n"
        "; fails when it differs; the contract_inc target rewrites it).\n"
        "\n"
        "; The menu image: offsets of the header words.\n");
    equate("IMG_SIGNATURE", 2 * SW_SIGNATURE, "");
    equate("IMG_VERSION", 2 * SW_VERSION, "");
    equate("IMG_SENSITIVITY_X", 2 * SW_SENSITIVITY_1, "counts per sending, horizontal");
    equate("IMG_SENSITIVITY_Y", 2 * SW_SENSITIVITY_2, "counts per sending, vertical");
    equate("IMG_HYSTERESIS_X", 2 * SW_HYSTERESIS_1, "counts ignored after a turn");
    equate("IMG_HYSTERESIS_Y", 2 * SW_HYSTERESIS_2, "");
    equate("IMG_REVERSE_VIDEO", 2 * SW_REVERSE_VIDEO, "highlight bar in reverse video");
    equate("IMG_FIXED_MENU", 2 * SW_FIXED_MENU, "menus centred on menucenter");
    equate("IMG_CENTER_COLUMN", 2 * SW_MENU_CENTER_COLUMN, "");
    equate("IMG_CENTER_ROW", 2 * SW_MENU_CENTER_ROW, "");
    equate("IMG_ENABLE_BEEP", 2 * SW_ENABLE_BEEP, "");
    equate("IMG_ENABLE_KBD_INT", 2 * SW_ENABLE_KBD_INT, "a typed key closes a menu");
    equate("IMG_NOVICE_MODE", 2 * SW_NOVICE_MODE, "the bar starts on the exit item");
    equate("IMG_MARK", 2 * contract::adoptedMarkWord, "reserved word: ADOPTED_MARK once taken");
    equate("IMG_REQUIREMENT", 2 * HW_MEMORY_REQUIREMENT, "image + work area");
    equate("IMG_COMMENT_TEXT", 2 * HW_COMMENT_TEXT, "where the comment text starts");
    equate("IMG_LENGTH", 2 * HW_IMAGE_LENGTH, "bytes to copy");
    equate("IMG_MOUSE_CURSOR", 2 * HW_MOUSE_CURSOR, "");
    equate("IMG_MOUSE_BUTTONS", 2 * HW_MOUSE_LEFT, "left, middle, right: button blocks");
    equate("IMG_HEADER_SIZE", imageHeaderSize, "no block starts below this");
    hexEquate("IMAGE_SIGNATURE", imageSignature, "first word of every image");
    hexEquate("MENU_VERSION", imageVersion, "the menu format");
    hexEquate("ADOPTED_MARK", contract::adoptedMark, "\"VN\": this image has been taken");
    std::printf("\n; The driver's interface: words below its serial handler's entry ...\n");
    equate("ENTRY_CAPACITY", contract::serialEntryCapacity, "menu data area bytes, signed");
    equate("ENTRY_SIGNATURE_1", contract::serialEntrySignature1, "");
    equate("ENTRY_SIGNATURE_2", contract::serialEntrySignature2, "");
    equate("ENTRY_DATA_SEGMENT", contract::serialEntryDataSegment, "");
    hexEquate("SERIAL_SIGNATURE_1", contract::serialSignature1, "");
    hexEquate("SERIAL_SIGNATURE_2", contract::serialSignature2, "");
    equate("DEFAULT_MENU_AREA", contract::defaultMenuArea, "VARNEL's menu area without /C");
    std::printf("; ... and below its interrupt 33h entry.\n");
    equate("MOUSE_ENTRY_SIGNATURE_1", contract::mouseEntrySignature1, "");
    equate("MOUSE_ENTRY_SIGNATURE_2", contract::mouseEntrySignature2, "");
    hexEquate("MOUSE_SIGNATURE_1", contract::mouseSignature1, "");
    hexEquate("MOUSE_SIGNATURE_2", contract::mouseSignature2, "");
    hexEquate("MOUSE_HOOK_SERIAL", contract::mouseHookSerial, "int 33h request: take the serial vector");
    std::printf("\n; A menu program: the loader, then the image.\n");
    equate("STUB_SIZE", static_cast<long>(loader::loaderStubSize), "bytes in front of every image");
    writePcHardware();
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
