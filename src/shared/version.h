// The data source's version, as its identity reports it. The installer package takes its
// product version from here too (cmake/package.cmake reads these two lines), so keep each
// constant on one line of its own.
#pragma once
#include <cstdint>

namespace version {
inline constexpr uint16_t kMajor = 1;
inline constexpr uint16_t kMinor = 0;
}  // namespace version
