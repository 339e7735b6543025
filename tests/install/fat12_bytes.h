// Damage made by hand in the bytes of a floppy image: one 12-bit entry of an
// allocation table, for the image tests and the image fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Puts `value` as the entry of `cluster` in the table that starts at byte
// `table` of `bytes`; false (nothing written) when the entry lies outside.
inline bool putClusterEntry(std::string& bytes, std::size_t table, std::uint32_t cluster, std::uint16_t value) {
    std::size_t at = table + cluster + cluster / 2;
    if (at + 1 >= bytes.size()) return false;
    auto* p = reinterpret_cast<unsigned char*>(bytes.data() + at);
    if (cluster % 2 != 0) {
        p[0] = static_cast<unsigned char>((p[0] & 0x0F) | (value << 4 & 0xF0));
        p[1] = static_cast<unsigned char>(value >> 4);
    } else {
        p[0] = static_cast<unsigned char>(value);
        p[1] = static_cast<unsigned char>((p[1] & 0xF0) | (value >> 8 & 0x0F));
    }
    return true;
}
