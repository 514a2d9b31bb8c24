// Whether a host's strip buffer holds one strip, by the route the image takes; the spool
// file's name beside the host's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/memory_file_transfer.h"
#include "shared/scan_settings.h"

namespace {

// Takes the row before and after interpolation separately, since the two differ at x2 and x4. A
// reducedBytes of 0 means no descreening reduction.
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

// The smallest length is the delivered row times the rows of a strip: two rows of 600 make 1200 at
// x2, four rows of 1200 make 4800 at x4. Line art needs three rows of 50, because two are kept
// back and one must remain. Spooling the image leaves these limits as they are.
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
        // Four lengths close in on the limit from both sides; UINT32_MAX also shows that the
        // arithmetic does not wrap on a huge buffer.
        EXPECT_FALSE(HostBufferHoldsAStrip(0, c.plan, c.mode, c.code)) << c.name;
        EXPECT_FALSE(HostBufferHoldsAStrip(c.smallest - 1, c.plan, c.mode, c.code)) << c.name;
        EXPECT_TRUE(HostBufferHoldsAStrip(c.smallest, c.plan, c.mode, c.code)) << c.name;
        EXPECT_TRUE(HostBufferHoldsAStrip(UINT32_MAX, c.plan, c.mode, c.code)) << c.name;
    }
    // A row of 0 bytes must be refused before it is used as a divisor, on the direct route and the
    // spooled one.
    EXPECT_FALSE(HostBufferHoldsAStrip(UINT32_MAX, PlanOf(0, 0, false, false), kModeGrey, 0)) << "no row at all";
    EXPECT_FALSE(HostBufferHoldsAStrip(UINT32_MAX, PlanOf(0, 0, false, true), kModeGrey, 0)) << "no spooled row";
}

// The kind picks the letter C or G, then a number is added until no host name matches. The whole
// path is compared without regard to case, as Windows treats file names. With Xfer_G.Tmp and
// Xfer_G1.Tmp both taken the result is Xfer_G2.Tmp, in whatever order the host lists them.
TEST(SpoolName, NeverAFileTheHostNamed) {
    struct Case {
        const char* name;
        ImageKind kind;
        std::vector<std::string> hostNames;
        const char* expected;
    };
    const Case cases[] = {
        {"colour", ImageKind::kColour, {"C:\\T\\OUT.BMP", "C:\\T\\TAV1.TIF"}, "C:\\T\\Xfer_C.Tmp"},
        {"grey", ImageKind::kGrey, {"C:\\T\\TAV1.TIF"}, "C:\\T\\Xfer_G.Tmp"},
        {"line art spools like grey", ImageKind::kBilevel, {}, "C:\\T\\Xfer_G.Tmp"},
        {"the output has the spool's name in other letters", ImageKind::kColour,
         {"c:\\t\\XFER_C.TMP", "C:\\T\\TAV1.TIF"}, "C:\\T\\Xfer_C1.Tmp"},
        {"both host names are spool names", ImageKind::kGrey, {"C:\\T\\Xfer_G1.Tmp", "C:\\T\\Xfer_G.Tmp"},
         "C:\\T\\Xfer_G2.Tmp"},
        {"a spool name in another directory is no clash", ImageKind::kColour, {"D:\\Xfer_C.Tmp"},
         "C:\\T\\Xfer_C.Tmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseSpoolName("C:\\T\\", c.kind, c.hostNames), c.expected) << c.name;
    // With an empty directory the bare file name is compared, so a host's bare name still clashes.
    const std::string none[] = {"Xfer_C.Tmp"};
    EXPECT_EQ(ChooseSpoolName("", ImageKind::kColour, none), "Xfer_C1.Tmp") << "no directory";
}

}  // namespace
