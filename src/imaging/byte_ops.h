// Byte arithmetic shared by the imaging kernels and tables.
#pragma once
#include <array>
#include <cstdint>

// A sum or difference limited to the byte range 0 .. 255.
template <class T>
constexpr uint8_t ClampToByte(T v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The 256-entry table that gives every byte back unchanged.
inline constexpr std::array<uint8_t, 256> kIdentityTable = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}();
