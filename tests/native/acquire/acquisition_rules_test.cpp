// Strip capacity, block sizes and the pacing rule of the acquisition loops.
#include <gtest/gtest.h>

#include "acquire/acquisition.h"
#include "shared/scan_settings.h"

namespace {

// Rows are the buffer's bytes divided by the row's bytes, rounded down: 2 * 75 + 74 bytes hold two
// whole rows of 75. One-bit modes then give up two rows, and interpolation rounds down to a
// multiple of its factor, so 47 rows at x8 become 40. The last input caps the result at 64 in the
// huge buffer case. Under reduction, 9000 bytes hold 30 full rows of 300 but 44 reduced rows of
// 201.
TEST(StripCapacity, RowsTheHostBufferAndTheInternalBuffersHold) {
    const struct {
        const char* name;
        StripInputs in;
        StripCapacity expect;
    } cases[] = {
        {"grey 30 rows", {30 * 1301, 1301, 0, kModeGrey, false, 0, 0xFFFFFFFF}, {30, 30}},
        {"line art keeps two rows back", {10 * 75, 75, 0, kModeLineArt, false, 0, 0xFFFFFFFF}, {8, 8}},
        {"line art of 2 rows is too small", {2 * 75 + 74, 75, 0, kModeLineArt, false, 0, 0xFFFFFFFF}, {0, 0}},
        {"line art of 3 rows", {3 * 75, 75, 0, kModeHalftone, false, 0, 0xFFFFFFFF}, {1, 1}},
        {"x2 made even", {7 * 604, 604, 0, kModeGrey, true, 0, 0xFFFFFFFF}, {6, 6}},
        {"x4 multiple of 4", {11 * 100, 100, 0, kModeGrey, true, 2, 0xFFFFFFFF}, {8, 8}},
        {"x8 multiple of 8", {47 * 100, 100, 0, kModeColour, true, 4, 0xFFFFFFFF}, {40, 40}},
        {"huge host buffer, small internal buffers", {0xFFFFFFFF, 100, 0, kModeGrey, true, 1, 64}, {64, 64}},
        {"reduction", {30 * 300, 300, 201, kModeGrey, false, 0, 0xFFFFFFFF}, {30, 44}},
        {"no row at all", {100, 0, 0, kModeGrey, false, 0, 0xFFFFFFFF}, {0, 0}},
    };
    for (const auto& c : cases) {
        const StripCapacity got = ComputeStripCapacity(c.in);
        EXPECT_EQ(got.rows, c.expect.rows) << c.name;
        EXPECT_EQ(got.reducedRows, c.expect.reducedRows) << c.name;
    }
}

// ShortBlockLines gives 0 both when a full block remains and when nothing does; the second count
// tells them apart, 100 lines for 150 remaining and 0 for none.
TEST(BlockLines, ShortLastBlocksAndHighResolutionHalves) {
    const struct {
        BlockInputs in;
        uint32_t shortLines, lines;
    } cases[] = {
        {{150, 100, true, false, 100}, 0, 100},
        {{50, 100, true, false, 100}, 50, 50},
        {{60, 100, true, true, 100}, 50, 50},   // memory loop, high resolution: half a buffer
        {{60, 100, false, true, 100}, 60, 60},  // the other loops take what is left
        {{300, 100, false, true, 100}, 0, 50},
        {{300, 100, false, false, 40}, 0, 40},  // never more than the output buffer holds
        {{0, 100, false, false, 100}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortBlockLines(c.in), c.shortLines) << c.in.remaining;
        EXPECT_EQ(NonColourBlockLines(c.in), c.lines) << c.in.remaining;
    }
}

TEST(Pacing, WhichLinesWait) {
    const struct { uint32_t pacing, deMoire; uint16_t res, period; uint32_t index; bool waits; } cases[] = {
        {1, 0, 300, 6, 0, true},   {1, 0, 300, 6, 6, true},  {1, 0, 300, 6, 7, false},
        {1, 0, 150, 0, 7, true},   {0, 0, 300, 6, 6, false}, {1, 1, 300, 6, 6, false},
        {1, 0, 300, 0, 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PacesLine(c.pacing, c.deMoire, c.res, c.period, c.index), c.waits) << c.res << "/" << c.index;
}

}  // namespace
