// Whether a host's strip buffer holds one strip, by the route the image takes.
#include <gtest/gtest.h>

#include "acquire/memory_file_transfer.h"
#include "protocol/scan_settings.h"

namespace {

ScanPlan PlanOf(uint32_t outputBytes, uint32_t deliveredBytes, bool interpolating, bool spooled,
                uint16_t reducedBytes = 0) {
    ScanPlan p{};
    p.outputBytesPerLine = outputBytes;
    p.deliveredBytesPerRow = deliveredBytes;
    p.interpolating = interpolating;
    p.spoolWholeImage = spooled;
    p.deMoireReduction = reducedBytes != 0;
    p.reducedLineBytes = reducedBytes;
    return p;
}

TEST(HostStripBuffer, HoldsAStripFromTheSmallestLengthOfItsRoute) {
    struct Case {
        const char* name;
        ScanPlan plan;
        uint16_t mode;
        uint16_t code;
        uint32_t smallest;  // the shortest Length that holds a strip
    };
    const Case cases[] = {
        {"grey row", PlanOf(300, 300, false, false), kModeGrey, 0, 300},
        {"line art keeps two rows back", PlanOf(50, 50, false, false), kModeLineArt, 0, 150},
        {"x2 rows come in pairs", PlanOf(300, 600, true, false), kModeGrey, 0, 1200},
        {"x4 rows come in fours", PlanOf(300, 1200, true, false), kModeColour, 2, 4800},
        {"reduction: the full row still has to fit", PlanOf(300, 300, false, false, 100), kModeGrey, 0, 300},
        {"spooled grey row", PlanOf(300, 300, false, true), kModeGrey, 0, 300},
        {"spooled line art", PlanOf(50, 50, false, true), kModeHalftone, 0, 150},
        {"spooled x4: four rows of the interpolated spool line", PlanOf(300, 1200, true, true), kModeGrey, 2, 4800},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(HostBufferHoldsAStrip(0, c.plan, c.mode, c.code)) << c.name;
        EXPECT_FALSE(HostBufferHoldsAStrip(c.smallest - 1, c.plan, c.mode, c.code)) << c.name;
        EXPECT_TRUE(HostBufferHoldsAStrip(c.smallest, c.plan, c.mode, c.code)) << c.name;
        EXPECT_TRUE(HostBufferHoldsAStrip(UINT32_MAX, c.plan, c.mode, c.code)) << c.name;
    }
    EXPECT_FALSE(HostBufferHoldsAStrip(UINT32_MAX, PlanOf(0, 0, false, false), kModeGrey, 0)) << "no row at all";
    EXPECT_FALSE(HostBufferHoldsAStrip(UINT32_MAX, PlanOf(0, 0, false, true), kModeGrey, 0)) << "no spooled row";
}

}  // namespace
