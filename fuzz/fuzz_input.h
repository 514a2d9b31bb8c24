// What the fuzz targets share: stopping on a broken promise, and reading an input in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A broken promise stops the run and names its line.
inline void Require(bool promise, unsigned line = __builtin_LINE(), const char* file = __builtin_FILE()) {
    if (promise) return;
    std::fprintf(stderr, "broken promise at line %u of %s\n", line, file);
    std::abort();
}

// The input's bytes in order; past their end it reads zeros.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    void fill(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = u8();
    }
    // A structure of the host's, byte for byte.
    template <typename T>
    T take() {
        T v;
        fill(reinterpret_cast<uint8_t*>(&v), sizeof v);
        return v;
    }
};

}  // namespace fuzz
