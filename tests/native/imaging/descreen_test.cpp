/*
 * Checks the reduction of a scan to a lower resolution, followed by a smoothing filter.
 * BuildDescreenMaps marks which bytes of a line and which lines of the scan to keep; ReduceAndBox
 * then works in place on one block of lines at a time, packs the kept bytes at the block's start,
 * filters them and returns the number of kept lines. The maps cover the whole scan, so each call
 * names its block by scan line numbers, with the end excluded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/descreen.h"
#include "shared/scan_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kModel = 1200;

struct MapCase {
    const char* name;
    uint16_t mode;
    uint16_t bytesPerLine;
    uint16_t lines;
    uint16_t resolution;
    Bytes pixelMap;
    Bytes lineMap;
    uint16_t keptBytes;
    uint16_t keptLines;
};

// The expected maps fit a running sum that adds the resolution at each position and keeps the
// position when it reaches 300, then subtracts 300. At 200 dpi the sums 200, 400, 300, 200 keep
// positions 1 and 2 and drop 3. Position 0 is kept regardless, which is why 150 dpi keeps 6 of 10.
// In colour the rule counts pixels, and all three bytes share the result.
TEST(Descreen, MapsKeepTheRequestedShareStartingWithTheFirst) {
    const MapCase cases[] = {
        {"150 dpi grey", kModeGrey, 10, 10, 150, {1, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {1, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 6, 6},
        {"100 dpi grey", kModeGrey, 7, 4, 100, {1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0}, 3, 2},
        {"200 dpi grey", kModeGrey, 6, 3, 200, {1, 1, 1, 0, 1, 1}, {1, 1, 1}, 5, 3},
        {"300 dpi keeps everything", kModeGrey, 5, 3, 300, {1, 1, 1, 1, 1}, {1, 1, 1}, 5, 3},
        {"600 dpi keeps everything", kModeGrey, 5, 3, 600, {1, 1, 1, 1, 1}, {1, 1, 1}, 5, 3},
        {"colour pixels go as wholes", kModeColour, 12, 3, 150, {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1}, {1, 1, 0}, 9, 2},
        {"colour, bytes after the last pixel are dropped", kModeColour, 8, 1, 300, {1, 1, 1, 1, 1, 1, 0, 0}, {1}, 6, 1},
        {"0 dpi keeps only the first", kModeGrey, 4, 3, 0, {1, 0, 0, 0}, {1, 0, 0}, 1, 1},
        {"empty scan", kModeGrey, 0, 0, 150, {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        DescreenMaps maps;
        EXPECT_EQ(BuildDescreenMaps(maps, c.bytesPerLine, c.lines, c.resolution, kModel, c.mode), 1) << c.name;
        EXPECT_EQ(maps.pixelMap, c.pixelMap) << c.name;
        EXPECT_EQ(maps.lineMap, c.lineMap) << c.name;
        EXPECT_EQ(maps.keptBytes, c.keptBytes) << c.name;
        EXPECT_EQ(maps.keptLines, c.keptLines) << c.name;
    }
}

TEST(Descreen, OneBitModesGetNoMaps) {
    for (const uint16_t mode : {kModeLineArt, kModeHalftone, uint16_t{0}}) {
        DescreenMaps maps;
        // A leftover count shows that a refused mode also resets the maps, not just returns 0.
        maps.keptBytes = 99;
        EXPECT_EQ(BuildDescreenMaps(maps, 10, 10, 150, kModel, mode), 0);
        EXPECT_TRUE(maps.pixelMap.empty());
        EXPECT_TRUE(maps.lineMap.empty());
        EXPECT_EQ(maps.keptBytes, 0);
        Bytes block(20, 7);
        EXPECT_EQ(ReduceAndBox(maps, block.data(), 0, 2), 0u);
        EXPECT_EQ(block, Bytes(20, 7));
    }
}

TEST(Descreen, ReductionCompactsKeptBytesOfKeptLinesToTheBlockStart) {
    // 100 dpi keeps bytes 0 and 2 of 4-byte lines: two pixels, too few for the box filter, so the
    // compaction shows on its own. The scan's six lines come in two blocks of three.
    DescreenMaps maps;
    ASSERT_EQ(BuildDescreenMaps(maps, 4, 6, 100, kModel, kModeGrey), 1);
    ASSERT_EQ(maps.lineMap, (Bytes{1, 0, 1, 0, 0, 1}));
    Bytes firstBlock = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    EXPECT_EQ(ReduceAndBox(maps, firstBlock.data(), 0, 3), 2u);
    EXPECT_EQ(Bytes(firstBlock.begin(), firstBlock.begin() + 4), (Bytes{10, 12, 30, 32}));
    Bytes secondBlock = {40, 41, 42, 43, 50, 51, 52, 53, 60, 61, 62, 63};
    EXPECT_EQ(ReduceAndBox(maps, secondBlock.data(), 3, 6), 1u);
    EXPECT_EQ(Bytes(secondBlock.begin(), secondBlock.begin() + 2), (Bytes{60, 62}));
}

struct BoxCase {
    const char* name;
    uint16_t mode;
    uint16_t lineBytes;
    Bytes in;
    Bytes out;
};

// Interior pixels become the truncated mean of a 3 x 3 window, while the first and last pixel of a
// line stay. In "three lines" the centre is (90 + 54 + 180) / 9 = 36, using the row above as it
// was before filtering. At the top or bottom the current row fills the absent one, filtered left
// included: in the single line the third pixel is 3 x (30 + 0 + 90) / 9 = 40.
TEST(Descreen, BoxFilterUsesFilteredLeftAndUnfilteredAboveAndBelow) {
    // 300 dpi keeps everything, so only the box filter acts.
    const BoxCase cases[] = {
        {"three lines", kModeGrey, 3, {0, 90, 0, 9, 18, 27, 90, 0, 90}, {0, 26, 0, 9, 36, 27, 90, 46, 90}},
        {"one line stands above and below itself, left already filtered", kModeGrey, 4, {0, 90, 0, 90},
         {0, 30, 40, 90}},
        {"two lines", kModeGrey, 4, {0, 90, 0, 90, 90, 0, 90, 0}, {0, 40, 38, 90, 90, 50, 51, 0}},
        {"colour per channel", kModeColour, 9, {0, 9, 0, 90, 9, 0, 0, 9, 0}, {0, 9, 0, 30, 9, 0, 0, 9, 0}},
        {"two-pixel lines stay", kModeGrey, 2, {0, 255, 255, 0}, {0, 255, 255, 0}},
    };
    for (const auto& c : cases) {
        const auto lines = static_cast<uint16_t>(c.in.size() / c.lineBytes);
        DescreenMaps maps;
        ASSERT_EQ(BuildDescreenMaps(maps, c.lineBytes, lines, 300, kModel, c.mode), 1);
        Bytes block = c.in;
        EXPECT_EQ(ReduceAndBox(maps, block.data(), 0, lines), lines) << c.name;
        EXPECT_EQ(block, c.out) << c.name;
    }
}

TEST(Descreen, ReductionOutsideTheMapsTouchesNothingBeyondThem) {
    DescreenMaps maps;
    ASSERT_EQ(BuildDescreenMaps(maps, 3, 2, 300, kModel, kModeGrey), 1);
    Bytes block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Lines 2 and 3 lie past the two-line map: dropped.
    EXPECT_EQ(ReduceAndBox(maps, block.data(), 2, 4), 0u);
    // An empty range and a reversed one both count as no lines; subtracting the reversed bounds
    // must not turn into a large line count.
    EXPECT_EQ(ReduceAndBox(maps, block.data(), 3, 3), 0u);
    EXPECT_EQ(ReduceAndBox(maps, block.data(), 4, 2), 0u);
    EXPECT_EQ(block, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // The range is valid here, so the null block alone has to produce the 0.
    EXPECT_EQ(ReduceAndBox(maps, nullptr, 0, 2), 0u);
}

}  // namespace
