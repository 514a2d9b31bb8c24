// Planning arithmetic: resolution choice, width fix, line sizes, pacing and the checks before
// planning, as a user would notice them in the scanned image.
#include <gtest/gtest.h>

#include "acquire/scan_plan.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

namespace {

struct PlanCase {
    const char* name;
    uint16_t mode;
    uint16_t scanRes;
    uint16_t dpiScale;
    uint32_t deMoire;
    uint16_t filter;
    uint8_t xferMech;  // 0 native, 1 file, 2 memory
    bool textBridge;
    ScanFrame frame;
    ScannerReply reply;
    // expected
    uint16_t scanResolution;
    uint32_t interpolating;
    uint32_t highRes;
    uint32_t left, right;
    uint32_t outputBytes;
    uint32_t deliveredBytes;
    uint32_t imageLength;
    uint16_t outputResolution;
    uint16_t pixels;
    uint16_t dibRow;
    uint8_t composition;
};

const PlanCase kPlanCases[] = {
    // 2400 dpi by interpolation from a 1200 dpi scan: lines widened from 600 across, then x2.
    {"colour 2400 memory", kModeColour, 2400, 1, 0, 0, 2, false, {1200, 0, 2400, 1200}, {3603, 1200},
     1200, 1, 1, 1200, 2402, 7206, 14412, 2400, 2400, 2402, 7208, 3},
    // 900 dpi is scanned at 900 with lines widened from 600 across, rounded up to 4 bytes.
    {"grey 900 high resolution", kModeGrey, 900, 0, 0, 0, 2, false, {0, 0, 1200, 1200}, {601, 900},
     900, 0, 1, 0, 1202, 904, 904, 900, 900, 904, 904, 2},
    // Descreening scans at the band limit for a lower resolution.
    {"grey descreen 200", kModeGrey, 200, 0, 1, 0, 2, false, {0, 0, 1200, 1200}, {300, 300},
     300, 0, 0, 0, 1202, 300, 300, 300, 200, 300, 300, 2},
    // With a filter the image is spooled and scanned as asked.
    {"grey descreen 200 filtered", kModeGrey, 200, 0, 1, 3, 2, false, {0, 0, 1200, 1200}, {200, 200},
     200, 0, 0, 0, 1202, 200, 200, 200, 200, 200, 200, 2},
    // A frame wider than 4800 units is narrowed from the right.
    {"4801 units wide", kModeGrey, 300, 0, 0, 0, 2, false, {0, 0, 4801, 300}, {1199, 75},
     300, 0, 0, 0, 4798, 1199, 1199, 75, 300, 1199, 1200, 2},
    // A frame at the bed's right edge grows to the left.
    {"right edge", kModeGrey, 300, 0, 0, 0, 2, false, {9000, 0, 10200, 300}, {300, 75},
     300, 0, 0, 8998, 10200, 300, 300, 75, 300, 300, 300, 2},
    // 1-bit modes count bytes: 132 bytes is the first acceptable count above 1000 units.
    {"line art width in bytes", kModeLineArt, 300, 0, 0, 0, 2, false, {0, 0, 1000, 300}, {33, 75},
     300, 0, 0, 0, 1056, 33, 33, 75, 300, 264, 36, 0},
    // The host that counts pixels: 302 pixels at 300 dpi need 1205 units.
    {"pixel-counting host", kModeGrey, 300, 0, 0, 0, 2, true, {0, 0, 1200, 300}, {301, 75},
     300, 0, 0, 0, 1205, 301, 301, 75, 300, 301, 304, 2},
    // Native transfers are never interpolated, also where the window left the flag set.
    {"native 1200", kModeGrey, 1200, 0, 0, 0, 0, false, {0, 0, 1200, 1200}, {601, 1200},
     1200, 0, 1, 0, 1202, 1204, 1204, 1200, 1200, 1204, 1204, 2},
    // x8 interpolation: output resolution 9600, rows 8 times the scanned lines.
    {"grey 9600 memory", kModeGrey, 9600, 4, 0, 0, 2, false, {0, 0, 600, 16800}, {301, 16800},
     1200, 1, 1, 0, 602, 602, 4816, 134400, 9600, 602, 604, 2},
    // A resolution above 1200 that is none of the interpolated ones is scanned at half and
    // doubled: the image has the resolution asked for, whatever code the settings hold.
    {"grey 1800 memory", kModeGrey, 1800, 0, 0, 0, 2, false, {0, 0, 1200, 1200}, {601, 900},
     900, 1, 1, 0, 1202, 902, 1804, 1800, 1800, 902, 904, 2},
    {"grey 1800 with a code of 2400", kModeGrey, 1800, 1, 0, 0, 2, false, {0, 0, 1200, 1200}, {601, 900},
     900, 1, 1, 0, 1202, 902, 1804, 1800, 1800, 902, 904, 2},
    {"grey 1800 with the standard-list code", kModeGrey, 1800, 5, 0, 0, 2, false, {0, 0, 1200, 1200}, {601, 900},
     900, 1, 1, 0, 1202, 902, 1804, 1800, 1800, 902, 904, 2},
    // x4 interpolation reports 4800, not 2 x 1200.
    {"colour 4800 file", kModeColour, 4800, 2, 0, 0, 1, false, {0, 0, 600, 600}, {903, 600},
     1200, 1, 1, 0, 602, 1806, 7224, 2400, 4800, 602, 1808, 3},
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, GivesThePlanTheScannerAndHostExpect) {
    const PlanCase& c = GetParam();
    ApplySettingsStartValues();
    g_plan = ScanPlan{};
    g_plan.interpolating = 1;  // what an earlier scan may have left
    g_settings.scanMode = c.mode;
    g_settings.dpiScale = c.dpiScale;
    g_settings.deMoire = c.deMoire;
    g_settings.filterMode = c.filter;
    g_caps.xferMechIndex = c.xferMech;
    SetScanRes(c.scanRes);
    ScanFrame frame = c.frame;
    ASSERT_EQ(ChooseScanResolution(frame, c.textBridge), 1);
    EXPECT_EQ(g_plan.scanResolution, c.scanResolution);
    EXPECT_EQ(g_plan.interpolating, c.interpolating);
    EXPECT_EQ(g_plan.highResolutionMode, c.highRes);
    EXPECT_EQ(frame.left, c.left);
    EXPECT_EQ(frame.right, c.right);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kLeft), c.left);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kRight), c.right);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kResolution), c.scanResolution);
    EXPECT_EQ(g_blocks.setWindow.u8(cmd::set_window::kComposition), c.composition);
    EXPECT_EQ(g_blocks.setWindow.u8(cmd::set_window::kOne), 1);
    // The reply is read with ScanRes as the host asked for it.
    SetScanRes(c.scanRes);
    ASSERT_EQ(DerivePlanSizes(c.reply), 1);
    EXPECT_EQ(g_plan.linesToScan, c.reply.lines);
    EXPECT_EQ(g_plan.rawLineBytes, c.reply.bytesPerLine);
    EXPECT_EQ(g_plan.outputBytesPerLine, c.outputBytes);
    EXPECT_EQ(g_plan.deliveredBytesPerRow, c.deliveredBytes);
    EXPECT_EQ(g_plan.imageLength, c.imageLength);
    EXPECT_EQ(g_plan.outputResolution, c.outputResolution);
    EXPECT_EQ(g_plan.pixelsPerLine, c.pixels);
    EXPECT_EQ(g_plan.dibRowBytes, c.dibRow);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanTable, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(ScanPlan, RequestedResolutionSelectsTheInterpolationCode) {
    const struct {
        uint32_t res;
        uint16_t code;
    } codes[] = {{2400, 1}, {4800, 2}, {7200, 3}, {9600, 4}, {1200, 0}, {3000, 0}};
    for (const auto& c : codes) EXPECT_EQ(InterpolationCodeFor(c.res), c.code) << c.res;
}

TEST(ScanPlan, EmptyRepliesAndFramesAreRefusedBeforeAnyDivision) {
    ApplySettingsStartValues();
    g_plan = ScanPlan{};
    g_caps.xferMechIndex = 2;
    const struct { uint16_t mode; ScannerReply reply; } replies[] = {
        {kModeGrey, {0, 100}}, {kModeGrey, {100, 0}}, {kModeColour, {2, 100}}, {kModeColour, {0, 0}},
        {kModeGrey, {70000, 10}}, {kModeGrey, {100, 70000}},
    };
    for (const auto& r : replies) {
        g_settings.scanMode = r.mode;
        SetScanRes(300);
        ScanFrame frame{0, 0, 1200, 1200};
        ASSERT_EQ(ChooseScanResolution(frame, false), 1);
        g_plan.outputBytesPerLine = 12345;
        EXPECT_EQ(DerivePlanSizes(r.reply), 0) << r.reply.bytesPerLine << " x " << r.reply.lines;
        EXPECT_EQ(g_plan.outputBytesPerLine, 12345u) << "a refused reply stores nothing";
    }
    g_settings.scanMode = kModeGrey;
    const struct { uint16_t res; ScanFrame frame; } refused[] = {
        {0, {0, 0, 1200, 1200}}, {300, {500, 0, 500, 1200}}, {300, {0, 700, 1200, 700}}, {300, {600, 0, 500, 10}},
    };
    for (const auto& r : refused) {
        SetScanRes(r.res);
        ScanFrame frame = r.frame;
        EXPECT_EQ(ChooseScanResolution(frame, false), 0);
    }
    EXPECT_FALSE(WidthAcceptable(0, 1200, 0, kModeGrey, 1200, 1200));
    EXPECT_FALSE(WidthAcceptable(100, 100, 300, kModeGrey, 0, 0));
    // No acceptable width on a bed this narrow: the frame stays as it was, and the search ends.
    const WidthFix fix = FixScanWidth(0, 1, 300, kModeLineArt, 0, 0);
    EXPECT_TRUE(fix.found);
    const WidthFix none = FixScanWidth(10190, 10200, 0, kModeGrey, 0, 0);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.left, 10190u);
}

TEST(ScanPlan, SpeedByteAndPacing) {
    const struct {
        const char* name;
        bool normal, english, feeder;
        uint16_t mode, res;
        uint32_t deMoire;
        PacingChoice expect;
    } cases[] = {
        {"grey 300 paced", false, false, false, kModeGrey, 300, 0, {1, 1, true}},
        {"NMLSPD", true, false, false, kModeGrey, 300, 0, {0, 0, false}},
        {"English edition", false, true, false, kModeGrey, 300, 0, {0, 0, false}},
        {"feeder", false, false, true, kModeGrey, 300, 0, {0, 0, false}},
        {"colour", false, false, false, kModeColour, 300, 0, {0, 0, false}},
        {"above 400", false, false, false, kModeLineArt, 401, 0, {0, 0, false}},
        {"descreen keeps pacing off the loop", false, false, false, kModeGrey, 300, 1, {1, 1, false}},
    };
    for (const auto& c : cases) {
        const PacingChoice p = ChoosePacing(c.normal, c.english, c.mode, c.feeder, c.res, c.deMoire);
        EXPECT_EQ(p.speedBits, c.expect.speedBits) << c.name;
        EXPECT_EQ(p.pacing, c.expect.pacing) << c.name;
        EXPECT_EQ(p.setPacing, c.expect.setPacing) << c.name;
    }
    const struct { uint16_t res, mode, period; uint32_t wait; } periods[] = {
        {300, kModeGrey, 6, 11}, {300, kModeLineArt, 4, 11}, {200, kModeGrey, 4, 17},
        {200, kModeLineArt, 2, 17}, {400, kModeGrey, 8, 8}, {400, kModeLineArt, 100, 8},
    };
    for (const auto& c : periods) {
        g_plan.pacingPeriod = 77;
        SetPacing(c.res, c.mode);
        EXPECT_EQ(g_plan.pacingPeriod, c.period) << c.res;
        EXPECT_EQ(g_plan.pacingWaitMs, c.wait) << c.res;
    }
    g_plan.pacingPeriod = 77;
    SetPacing(150, kModeGrey);
    EXPECT_EQ(g_plan.pacingPeriod, 77) << "at 150 dpi and below the period is left";
    EXPECT_EQ(g_plan.pacingWaitMs, 23u);

    const struct { SpeedRules rules; uint8_t velocity, expect; } speeds[] = {
        {{false, 0, 0, false, false, kModeGrey}, 0x01, 0x02},
        {{false, 0, 0, true, false, kModeGrey}, 0x0F, 0x00},
        {{false, 0, 0, false, true, kModeLineArt}, 0x01, 0x00},
        {{false, 0, 0, false, false, kModeColour}, 0x01, 0x00},
        {{true, 3, 1, false, false, kModeGrey}, 0x01, 0xB2},
        {{true, 3, 0, false, false, kModeColour}, 0x00, 0x30},
    };
    for (const auto& s : speeds) EXPECT_EQ(SpeedByteBeforeWindow(s.velocity, s.rules), s.expect);
}

TEST(ScanPlan, ChecksBeforePlanning) {
    const struct { double width; uint32_t res; uint16_t mode, code; int ok; } cases[] = {
        {1.0, 10665, kModeColour, 0, 1},   {1.0, 10666, kModeColour, 0, 0},
        {1.0, 31999, kModeGrey, 0, 1},     {1.0, 32000, kModeGrey, 0, 0},
        {8.5, 1200, kModeColour, 0, 1},    {1.0, 9600, kModeColour, 4, 0},  // 2 lines, not 8
        {0.2, 9600, kModeColour, 4, 1},    {8.5, 3000, kModeLineArt, 0, 1},
        {0.0, 300, kModeGrey, 0, 0},       {1.0, 0, kModeGrey, 0, 0},
        {8.0, 4800, kModeGrey, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanFeasible(c.width, c.res, c.mode, c.code), c.ok) << c.width << " in at " << c.res;
}

TEST(ScanPlan, DiskNeedAndFreeSpace) {
    const uint64_t image = 3ull * 2400 * 2400;
    EXPECT_EQ(DiskNeedBytes(kFileFormatTiff, image), 1032 + image + 5242880);
    EXPECT_EQ(DiskNeedBytes(kFileFormatBmp, image), 1078 + image + 5242880);
    EXPECT_EQ(DiskNeedBytes(1, image), 0u);
    const uint64_t need = DiskNeedBytes(kFileFormatTiff, image);
    EXPECT_EQ(CompareFreeSpace(need, need), DiskCheck::kEnough);
    EXPECT_EQ(CompareFreeSpace(need - 1, need), DiskCheck::kTooLittle);
    EXPECT_EQ(CompareFreeSpace(kFreeSpaceUnreadable, need), DiskCheck::kUnreadable);
    // More than 4 GB free is plenty, not a wrapped small number.
    EXPECT_EQ(CompareFreeSpace(5ull << 30, need), DiskCheck::kEnough);
    EXPECT_EQ(ShownAmount(5ull << 30), 0xFFFFFFFEu);
    EXPECT_EQ(ShownAmount(1234), 1234u);
}

TEST(ScanPlan, ImageBytesFollowTheWindowRuleAndDoNotWrap) {
    const struct { ScanFrame frame; uint32_t res; uint16_t mode; uint64_t bytes; } cases[] = {
        {{0, 0, 1200, 1200}, 300, kModeGrey, 90000},
        {{0, 0, 1200, 1200}, 300, kModeColour, 270000},
        {{0, 0, 1200, 1200}, 300, kModeLineArt, 11250},
        {{1200, 1200, 0, 0}, 300, kModeGrey, 90000},
        // A full bed at 9600 dpi in colour is 32 GB: far above 32 bits.
        {{0, 0, 10200, 16800}, 9600, kModeColour, 3ull * 81600 * 134400},
    };
    for (const auto& c : cases) EXPECT_EQ(EstimateImageBytes(c.frame, c.res, c.mode), c.bytes);
}

}  // namespace
