// Little-endian field access on the caller's raw command blocks and segment tables.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

inline uint8_t GetU8(const uint8_t* p, size_t off) { return p[off]; }
// Bytes 17 82 read as 0x8217. Access is bytewise, so the offset needs no alignment.
inline uint16_t GetU16(const uint8_t* p, size_t off) {
    return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would reach
// the sign bit at 24.
inline uint32_t GetU32(const uint8_t* p, size_t off) {
    return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
           (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
}
inline void PutU8(uint8_t* p, size_t off, uint8_t v) { p[off] = v; }
inline void PutU16(uint8_t* p, size_t off, uint16_t v) {
    p[off] = static_cast<uint8_t>(v);
    p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, size_t off, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace sim
