/*
 * Builds small three-entry segment tables and checks that SegmentsWithin accepts them only when
 * the entries before the last lie inside the given area, in ascending order and without overlap.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "device/segment_table.h"

namespace {

TEST(SegmentTable, EntriesMustLieInsideTheAreaInAscendingOrder) {
    // The area ends just before 0x40000, so a segment at 0x30000 with length 0x10001 is one byte
    // too long.
    constexpr uint32_t kStart = 0x10000, kSize = 0x30000;
    const struct {
        const char* name;
        std::array<uint32_t, 6> entries;  // address, length of entries 0 .. 2 (entry 2 is the unused last)
        bool within;
    } cases[] = {
        {"three whole segments", {0x10000, 0x10000, 0x20000, 0x10000, 0x40000, 0}, true},
        {"gaps between entries are allowed", {0x10000, 0xFF00, 0x20000, 0xFF00, 0x40000, 0}, true},
        {"first starts before the area", {0xFFFF, 0x10000, 0x20000, 0x10000, 0x40000, 0}, false},
        {"second runs past the end", {0x10000, 0x10000, 0x30000, 0x10001, 0x40000, 0}, false},
        {"overlapping entries", {0x10000, 0x10000, 0x1FFFF, 0x10000, 0x40000, 0}, false},
        {"descending entries", {0x20000, 0x10000, 0x10000, 0x10000, 0x40000, 0}, false},
        {"the last entry is not looked at", {0x10000, 0x10000, 0x20000, 0x10000, 0x90000, 0x9000}, true},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 3 * kSegmentEntryBytes> table{};
        // The case rows list the address first, but SetSegment takes the length first, hence the
        // swapped indices.
        for (size_t i = 0; i < 3; ++i)
            SetSegment(table.data(), i, c.entries[2 * i + 1], 0, c.entries[2 * i]);
        EXPECT_EQ(SegmentsWithin(table.data(), 3, kStart, kSize), c.within) << c.name;
    }
}

}  // namespace
