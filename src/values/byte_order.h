// Little-endian integers in file layouts (DBF, NTX, variable files, packages).
#pragma once

#include <cstdint>

namespace qaro::le {

// Keeps the low 16 bits of `v`, low byte first; any higher bits are dropped.
inline void put_u16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_u32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Low byte first: bytes 0x34 0x12 give 0x1234.
inline std::uint32_t get_u16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 bits before shifting, so the shift by 24 of the top byte stays in
// unsigned arithmetic.
inline std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace qaro::le
