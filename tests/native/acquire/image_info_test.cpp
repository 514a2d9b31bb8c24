// The image information reported for a planned scan, and the memory-transfer sizes that
// let a host hold one strip of it.
#include <gtest/gtest.h>

#include "acquire/image_info.h"
#include "protocol/control_ops.h"
#include "shared/scan_settings.h"

namespace {

// Value-initialises the remaining fields, so a test sets just those its own branch needs.
ScanPlan Plan(uint16_t pixels, uint16_t lines) {
    ScanPlan p{};
    p.pixelsPerLine = pixels;
    p.linesToScan = lines;
    return p;
}

// Bits per pixel is samples times bits per sample: 3 x 8 = 24 for colour, and a single bit for
// line art and halftone. The plain plan also shows the size passing through unchanged, 850 x 1100.
TEST(CapsImageInfo, SampleFieldsFollowTheMode) {
    struct Case {
        uint16_t mode;
        int16_t samples, bits0, bits1, bits2, bitsPerPixel, pixelType;
    };
    const Case cases[] = {
        {kModeLineArt, 1, 1, 0, 0, 1, TWPT_BW},
        {kModeHalftone, 1, 1, 0, 0, 1, TWPT_BW},
        {kModeGrey, 1, 8, 0, 0, 8, TWPT_GRAY},
        {kModeColour, 3, 8, 8, 8, 24, TWPT_RGB},
    };
    for (const Case& c : cases) {
        ScanPlan plan = Plan(850, 1100);
        const TW_IMAGEINFO info = ComputeImageInfo({300, c.mode, 0, 1200, false, false}, plan);
        EXPECT_EQ(info.SamplesPerPixel, c.samples) << c.mode;
        EXPECT_EQ(info.BitsPerSample[0], c.bits0) << c.mode;
        EXPECT_EQ(info.BitsPerSample[1], c.bits1) << c.mode;
        EXPECT_EQ(info.BitsPerSample[2], c.bits2) << c.mode;
        // The entries past the third belong to no sample in these modes and have to be zero, since
        // the host gets the whole array.
        for (int i = 3; i < 8; ++i) EXPECT_EQ(info.BitsPerSample[i], 0) << c.mode;
        EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel) << c.mode;
        EXPECT_EQ(info.PixelType, c.pixelType) << c.mode;
        EXPECT_EQ(info.Planar, 0) << "chunky, as delivered";
        EXPECT_EQ(info.Compression, 0);
        EXPECT_EQ(info.ImageWidth, 850);
        EXPECT_EQ(info.ImageLength, 1100);
        // TWAIN splits a resolution into a whole part and a fraction; a whole number of dpi leaves
        // the fraction 0.
        EXPECT_EQ(info.XResolution.Whole, 300);
        EXPECT_EQ(info.YResolution.Whole, 300);
        EXPECT_EQ(info.XResolution.Frac, 0);
    }
}

// Interpolation codes 1 to 4 multiply the scan resolution by 2, 4, 6 and 8, and code 0 doubles it:
// 1200 with code 3 reports 7200. The factor applies only when the plan interpolates, so a code
// alone changes nothing. The input's braces hold resolution, mode, code, model code, the fax host
// flag and the 1201 mark, in that order.
TEST(CapsImageInfo, ReportedResolutionByInterpolationCodeHostAndMark) {
    struct Case {
        const char* what;
        ImageInfoInput in;
        uint32_t interpolating;
        uint16_t outputResolution;  // what the planning made the image with
        int16_t res;
    };
    // The planned and the reported resolution differ in two rows only: the fax host, where 198 is
    // reported as 200, and the 1201 mark, which replaces 2400.
    const Case cases[] = {
        {"plain", {300, kModeGrey, 0, 1200, false, false}, 0, 300, 300},
        {"fax host at 198", {198, kModeLineArt, 0, 1200, true, false}, 0, 198, 200},
        {"other host at 198", {198, kModeLineArt, 0, 1200, false, false}, 0, 198, 198},
        {"code 1", {1200, kModeGrey, 1, 1200, false, false}, 1, 2400, 2400},
        {"code 2", {1200, kModeGrey, 2, 1200, false, false}, 1, 4800, 4800},
        {"code 3", {1200, kModeGrey, 3, 1200, false, false}, 1, 7200, 7200},
        {"code 4", {1200, kModeGrey, 4, 1200, false, false}, 1, 9600, 9600},
        {"code 0 doubles the scan", {900, kModeGrey, 0, 1200, false, false}, 1, 1800, 1800},
        {"code 5 does not interpolate", {600, kModeGrey, 5, 1200, false, false}, 0, 600, 600},
        {"a code left from an earlier scan counts for nothing", {300, kModeGrey, 2, 1200, false, false}, 0, 300, 300},
        {"code 2 on an 800 model", {800, kModeGrey, 2, 800, false, false}, 1, 3200, 3200},
        {"code 1 on a 600 model", {600, kModeGrey, 1, 600, false, false}, 1, 1200, 1200},
        {"1201 mark wins", {1200, kModeGrey, 1, 1200, false, true}, 1, 2400, 1201},
    };
    for (const Case& c : cases) {
        ScanPlan plan = Plan(100, 100);
        plan.interpolating = c.interpolating;
        plan.outputResolution = c.outputResolution;
        const TW_IMAGEINFO info = ComputeImageInfo(c.in, plan);
        EXPECT_EQ(info.XResolution.Whole, c.res) << c.what;
        EXPECT_EQ(info.YResolution.Whole, c.res) << c.what;
    }
}

// The reported size has three sources. Plain and interpolated scans use the plan's pixels and
// lines times the factor, so 100 x 50 with code 3 gives 600 x 300. Descreening takes the reduced
// row and line count. High resolution takes the delivered row and the image length, which already
// include any interpolation and must not be multiplied again.
TEST(CapsImageInfo, WidthAndLengthByInterpolationDescreenAndHighResolution) {
    struct Case {
        const char* what;
        ImageInfoInput in;
        ScanPlan plan;
        int32_t width, length;
        uint16_t pixelsAfter;
    };
    auto plan = [](uint16_t ppl, uint16_t lines, uint32_t interp, uint32_t highRes) {
        ScanPlan p = Plan(ppl, lines);
        p.interpolating = interp;
        p.highResolutionMode = highRes;
        return p;
    };
    // Width comes from bytes per row divided by the bytes of a pixel: 450 for grey, and 1350 / 3 =
    // 450 for colour below.
    ScanPlan descreenGrey = plan(600, 800, 0, 0);
    descreenGrey.deMoireReduction = 1;
    descreenGrey.reducedLineBytes = 450;
    descreenGrey.reducedLines = 600;
    ScanPlan descreenColour = descreenGrey;
    descreenColour.reducedLineBytes = 1350;
    // Scanned at 900 in the test, so pixelsPerLine also changes: 600 x 900 / 800 = 675. The
    // reported width stays with the delivered row, 1352.
    ScanPlan highGrey = plan(600, 900, 0, 1);
    highGrey.deliveredBytesPerRow = 1352;
    highGrey.imageLength = 1350;
    ScanPlan highColour = highGrey;
    highColour.deliveredBytesPerRow = 3 * 1352;
    // 170 bytes of eight pixels give 1360, so a one-bit width is a multiple of 8 and may exceed
    // the grey width.
    ScanPlan highLineArt = highGrey;
    highLineArt.deliveredBytesPerRow = 170;
    // The delivered row is already doubled to 2400 bytes and the length to 2000; applying code 1
    // again would report 4800 x 4000.
    ScanPlan interpHigh = plan(1200, 1000, 1, 1);  // 2400 dpi: scanned at 1200
    interpHigh.deliveredBytesPerRow = 2 * 1200;
    interpHigh.imageLength = 2000;
    const Case cases[] = {
        {"no interpolation", {300, kModeGrey, 0, 1200, false, false}, plan(900, 1000, 0, 0), 900, 1000, 900},
        {"interpolation code 0 doubles", {300, kModeGrey, 0, 1200, false, false}, plan(900, 1000, 1, 0), 1800,
         2000, 900},
        {"code 2", {1200, kModeGrey, 2, 1200, false, false}, plan(100, 50, 1, 0), 400, 200, 100},
        {"code 3", {1200, kModeColour, 3, 1200, false, false}, plan(100, 50, 1, 0), 600, 300, 100},
        {"code 4", {1200, kModeGrey, 4, 1200, false, false}, plan(100, 50, 1, 0), 800, 400, 100},
        {"code 3 without interpolation", {300, kModeGrey, 3, 1200, false, false}, plan(900, 1000, 0, 0), 900,
         1000, 900},
        {"descreen grey", {200, kModeGrey, 0, 1200, false, false}, descreenGrey, 450, 600, 600},
        {"descreen colour", {200, kModeColour, 0, 1200, false, false}, descreenColour, 450, 600, 600},
        {"high resolution grey", {900, kModeGrey, 0, 1200, false, false}, highGrey, 1352, 1350, 675},
        {"high resolution colour", {900, kModeColour, 0, 1200, false, false}, highColour, 1352, 1350, 675},
        // One-bit rows hold eight pixels a byte.
        {"high resolution line art", {900, kModeLineArt, 0, 1200, false, false}, highLineArt, 1360, 1350, 675},
        {"interpolated from 1200", {1200, kModeGrey, 1, 1200, false, false}, interpHigh, 2400, 2000, 1200},
    };
    for (const Case& c : cases) {
        // The call rewrites pixelsPerLine in the plan it is given, so each case works on its own
        // copy and checks the field afterwards.
        ScanPlan p = c.plan;
        const TW_IMAGEINFO info = ComputeImageInfo(c.in, p);
        EXPECT_EQ(info.ImageWidth, c.width) << c.what;
        EXPECT_EQ(info.ImageLength, c.length) << c.what;
        EXPECT_EQ(p.pixelsPerLine, c.pixelsAfter) << c.what;
    }
}

// Pins the limits of the widening, with D = 800 for model code 1200 and 600 for model code 600.
// Without interpolation the range is above D up to and including 2D. With it, both ends are
// excluded unless high resolution extends the upper one.
TEST(CapsImageInfo, PixelsPerLineWidenedBetweenTheModelSteps) {
    struct Case {
        uint16_t scanRes;
        uint16_t modelCode;
        uint32_t interpolating, highRes;
        uint16_t before, after;
    };
    // Half the resolution is used when interpolating: 2000 gives 1000 x 400 / 800 = 500. At 3202
    // the result is 1601 x 400 / 800 = 800.5, truncated to 800.
    const Case cases[] = {
        {800, 1200, 0, 0, 800, 800},     // at D: unchanged
        {801, 1200, 0, 0, 800, 801},     // above D: x res / D
        {1600, 1200, 0, 0, 800, 1600},   // up to 2D
        {1601, 1200, 0, 0, 800, 800},    // beyond 2D: unchanged
        {700, 600, 0, 0, 600, 700},      // D is 600 for the 600 model
        {2000, 1200, 1, 0, 400, 500},    // interpolating, 2D < 2000 < 4D: (res/2) x ppl / D
        {3201, 1200, 1, 0, 400, 400},    // even part 3200 is not below 4D
        {3202, 1200, 1, 1, 400, 800},    // high resolution reaches 4D + 2
        {1600, 1200, 1, 0, 400, 400},    // 2D itself is not strictly above
    };
    for (const Case& c : cases) {
        ScanPlan p = Plan(c.before, 10);
        p.interpolating = c.interpolating;
        p.highResolutionMode = c.highRes;
        // High resolution builds the image size from these two fields; the size is not checked
        // here.
        p.deliveredBytesPerRow = 1;
        p.imageLength = 10;
        // The returned information is dropped: this test needs only the call's effect on
        // pixelsPerLine.
        ComputeImageInfo({c.scanRes, kModeGrey, 0, c.modelCode, false, false}, p);
        EXPECT_EQ(p.pixelsPerLine, c.after) << c.scanRes << " " << c.modelCode;
    }
}

// The minimum is the delivered row times the rows of one strip, but not below 32768; the maximum
// is 65536 or the minimum, whichever is larger. Without a plan the defaults stand, even with rows
// of 600000 bytes.
TEST(CapsMemXferSetup, PlannedImageGetsAMinimumThatHoldsOneStrip) {
    struct Case {
        const char* what;
        bool planned;
        uint16_t mode;
        uint16_t dpiScale;
        uint32_t interpolating;
        uint32_t rowBytes;
        uint32_t min, max;
    };
    // A strip is one row, or as many rows as the interpolation factor, and the one-bit modes add
    // two. Line art with code 2 needs (4 + 2) x 5000 = 30000 bytes and stays at 32768; with code 4
    // it needs (8 + 2) x 10000 = 100000, which lifts the maximum too.
    const Case cases[] = {
        {"not planned", false, kModeColour, 4, 1, 600000, 32768, 65536},
        {"small rows keep the defaults", true, kModeGrey, 0, 0, 2550, 32768, 65536},
        {"one wide grey row", true, kModeGrey, 0, 0, 40000, 40000, 65536},
        {"code 0 needs two rows", true, kModeGrey, 0, 1, 30000, 60000, 65536},
        {"code 4 at 9600 dpi colour", true, kModeColour, 4, 1, 8 * 3 * 10200, 8 * 8 * 3 * 10200,
         8 * 8 * 3 * 10200},
        {"code 2 at 4800 dpi grey", true, kModeGrey, 2, 1, 4 * 10200, 4 * 4 * 10200, 4 * 4 * 10200},
        {"line art needs three rows", true, kModeLineArt, 0, 0, 12000, 36000, 65536},
        {"line art interpolated code 2", true, kModeLineArt, 2, 1, 5000, 32768, 65536},
        {"line art interpolated code 4", true, kModeLineArt, 4, 1, 10000, 100000, 100000},
        {"code 5 does not interpolate", true, kModeGrey, 5, 0, 40000, 40000, 65536},
    };
    for (const Case& c : cases) {
        ScanPlan p{};
        p.interpolating = c.interpolating;
        p.deliveredBytesPerRow = c.rowBytes;
        const TW_SETUPMEMXFER s = MemXferSetupFor(c.planned, p, c.mode, c.dpiScale);
        EXPECT_EQ(s.MinBufSize, c.min) << c.what;
        EXPECT_EQ(s.MaxBufSize, c.max) << c.what;
        EXPECT_EQ(s.Preferred, c.max) << c.what;
        // A strip above 65536 bytes has to raise both limits, or the host would be given a range
        // that no buffer can meet.
        EXPECT_LE(s.MinBufSize, s.MaxBufSize) << c.what;
    }
}

}  // namespace
