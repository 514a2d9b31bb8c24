// COLORB files of the tests' own making in the install directory, removed again by the
// fixture that made them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/bench.h"

namespace balancefiles {

// Writes `bytes` as the file `name` of the install directory; true when all were written.
inline bool Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    return bench::WriteWholeFile(bench::InstallDir() + name, bytes);
}

inline void Remove(const std::wstring& name) { DeleteFileW((bench::InstallDir() + name).c_str()); }

inline bool Exists(const std::wstring& name) {
    return GetFileAttributesW((bench::InstallDir() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Three distinct tables, none of them the identity, laid out red, green, blue; `seed` gives
// another set.
inline std::vector<uint8_t> Tables(unsigned seed) {
    std::vector<uint8_t> b(768);
    for (unsigned i = 0; i < 256; ++i) {
        b[i] = static_cast<uint8_t>(255 - i + seed);
        b[256 + i] = static_cast<uint8_t>(i * 7 + 3 * seed + 1);
        b[512 + i] = static_cast<uint8_t>((i / 2) ^ (0x55 + seed));
    }
    return b;
}

}  // namespace balancefiles
