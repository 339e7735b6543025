// Writes contract/contract.inc, the binary contract as nasm equates, from its C++
// definitions: the image layout (contract/image_layout.h) and the
// driver's interface (contract/driver_interface.h) and the loader's size
// (loader/loader_stub.h). The loader, VARNEL and
// ALTDRIVE include it; the contract_inc test compares the checked-in
// file with this program's output, so no copy can drift.
//
//   cmake --build build --target contract_inc   rewrites contract/contract.inc
#include <cstdio>
#include <cstdlib>

#include "contract/driver_interface.h"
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

}  // namespace

int main() {
    std::printf(
        "; The binary contract between menu programs, the loader and the drivers.\n"
        "; Written by contract/make_contract_inc.cpp from contract/image_layout.h\n"
        "; and contract/driver_interface.h; do not edit (the contract_inc test\n"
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
    equate("STUB_SIZE", static_cast<long>(loaderStubSize), "bytes in front of every image");
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
