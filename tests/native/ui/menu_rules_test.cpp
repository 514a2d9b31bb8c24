// The menu bar's rules: languages' menus, quick settings, sizes, Output Matching, filters,
// More Resolutions, feeder paper and the resolution Reset Settings returns to.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ui/menu_rules.h"
#include "ui/resolution_rules.h"

namespace {

// Gives the edges as an array, which can be compared as a whole and printed when a check fails.
std::array<int32_t, 4> Edges(const PreviewRect& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(LanguageMenu, SevenLanguagesAndEnglishForAnyOther) {
    const std::wstring names[] = {L"TAVRIN_SOURCE_MENU_ENGLISH", L"TAVRIN_SOURCE_MENU_GERMAN",
                                  L"TAVRIN_SOURCE_MENU_FRENCH",  L"TAVRIN_SOURCE_MENU_ITALIAN",
                                  L"TAVRIN_SOURCE_MENU_SPANISH", L"TAVRIN_SOURCE_MENU_DUTCH",
                                  L"TAVRIN_SOURCE_MENU_CHINESE"};
    for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(LanguageMenuName(i), names[i]) << i;
    // Index 7 is the first one past the list and 0xFFFF the largest the type holds; both fall back
    // to the English menu.
    for (const uint16_t other : {uint16_t{7}, uint16_t{99}, uint16_t{0xFFFF}}) {
        EXPECT_EQ(LanguageMenuName(other), names[0]) << other;
    }
}

TEST(QuickSettings, OcrAndFaxOnly) {
    // Asserted first because the lines below dereference the result.
    ASSERT_TRUE(QuickSettingFor(1216));
    EXPECT_EQ(QuickSettingFor(1216)->ocrMode, 1);
    EXPECT_EQ(QuickSettingFor(1216)->scanRes, 300);
    ASSERT_TRUE(QuickSettingFor(1217));
    EXPECT_EQ(QuickSettingFor(1217)->ocrMode, 2);
    EXPECT_EQ(QuickSettingFor(1217)->scanRes, 200);
    // The identifiers on either side of the two quick settings must give nothing.
    EXPECT_FALSE(QuickSettingFor(1215));
    EXPECT_FALSE(QuickSettingFor(1218));
}

TEST(QuickSettings, AShortenedAreaReachesTheFullBedAgain) {
    // The new bottom is the top plus the full length, whatever the old bottom was: 0 + 414 in the
    // first check, 10 + 414 = 424 in the second. The other three edges stay.
    EXPECT_EQ(Edges(AreaOverFullBed({0, 0, 306, 200}, 414)), (std::array<int32_t, 4>{0, 0, 306, 414}));
    EXPECT_EQ(Edges(AreaOverFullBed({4, 10, 306, 50}, 414)), (std::array<int32_t, 4>{4, 10, 306, 424}));
}

// Frames on a 306 x 414 area (8.5 x 11.5 inch bed at 36 pixels per inch) and on the 8.5 x 14 bed.
TEST(SizeMenu, FramesAtTheTopLeftCornerByThePaperSize) {
    struct Case {
        uint16_t id;
        PreviewRect area;
        BedInches bed;
        int32_t width, height;
    };
    // Both beds come to 36 pixels an inch: 414 / 11.5 and 504 / 14.
    const BedInches shortBed{8.5, 11.5}, longBed{8.5, 14.0};
    const Case cases[] = {
        {1351, {0, 0, 306, 414}, shortBed, 306, 396},  // Letter 8.5 x 11
        {1352, {0, 0, 306, 414}, shortBed, 209, 297},  // A5
        {1353, {0, 0, 306, 414}, shortBed, 108, 180},  // 3 x 5
        {1354, {0, 0, 306, 414}, shortBed, 144, 216},  // 4 x 6
        {1355, {0, 0, 306, 414}, shortBed, 180, 252},
        {1356, {0, 0, 306, 414}, shortBed, 180, 108},  // 5 x 3: landscape
        {1357, {0, 0, 306, 414}, shortBed, 216, 144},
        {1358, {0, 0, 306, 414}, shortBed, 252, 180},
        {1359, {0, 0, 306, 414}, shortBed, 128, 78},   // name card 3.58 x 2.17
        {1354, {0, 0, 306, 504}, longBed, 144, 216},
        {1354, {5, 7, 311, 421}, shortBed, 144, 216},  // counts from the area's corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " on " << c.bed.length);
        const auto paper = SizePresetFor(c.id);
        ASSERT_TRUE(paper);
        // The scale comes from the area's pixels and the bed's inches together, so area and bed
        // have to describe the same surface. That is why the 4 x 6 paper gives 144 by 216 on
        // either bed.
        const PreviewRect f = FrameOfPaper(c.area, c.area.right - c.area.left, c.area.bottom - c.area.top, c.bed, *paper);
        EXPECT_EQ(f.left, c.area.left);
        EXPECT_EQ(f.top, c.area.top);
        // Fractions of a pixel are cut, not rounded: 3.58 inches are 128.88 pixels and give 128.
        EXPECT_EQ(f.right - f.left, c.width);
        EXPECT_EQ(f.bottom - f.top, c.height);
    }
    // Identifiers just outside the range of presets on both sides, which have no paper size of
    // their own.
    for (const uint16_t notPreset : {uint16_t{1349}, uint16_t{1350}, uint16_t{1360}, uint16_t{1361}}) {
        EXPECT_FALSE(SizePresetFor(notPreset)) << notPreset;
    }
}

TEST(OutputMatching, CodesGammasAndTheItemThatShowsThem) {
    struct Case {
        uint16_t id, mode;
        int8_t gamma;
    };
    // The identifiers are not one run: mode 0 has 1201, while modes 1 to 11 follow on from 1311,
    // so mode 5 is 1315.
    const Case cases[] = {
        {1201, 0, 18}, {1311, 1, 18}, {1312, 2, 18}, {1313, 3, 22}, {1314, 4, 22},  {1315, 5, 25},
        {1316, 6, 25}, {1317, 7, 25}, {1318, 8, 25}, {1319, 9, 25}, {1320, 10, 25}, {1321, 11, 18},
    };
    for (const Case& c : cases) {
        const auto m = OutputMatchingFor(c.id);
        ASSERT_TRUE(m) << c.id;
        EXPECT_EQ(m->outputMode, c.mode) << c.id;
        EXPECT_EQ(m->gamma, c.gamma) << c.id;
        // The way back from mode to item has to agree with the table, or the menu would mark
        // another item than the one chosen.
        EXPECT_EQ(OutputMatchingItem(c.mode), c.id);
    }
    for (const uint16_t other : {uint16_t{1200}, uint16_t{1310}, uint16_t{1322}}) EXPECT_FALSE(OutputMatchingFor(other));
    EXPECT_EQ(OutputMatchingItem(12), 1201) << "an unknown mode shows None";
}

TEST(Filters, TheModeIsTheItemsPlace) {
    // Counts from 1207, so the eight items give modes 0 to 7.
    for (uint16_t id = 1207; id <= 1214; ++id) EXPECT_EQ(FilterModeFor(id), id - 1207);
    EXPECT_FALSE(FilterModeFor(1206));
    EXPECT_FALSE(FilterModeFor(1215));
}

// What each item sets, and that the resolution menu then marks the item chosen.
TEST(MoreResolutions, EachItemSetsItsResolutionAndIsTheOneMarked) {
    struct Case {
        uint16_t id, dpiScale, scanRes, box;
        uint32_t effective;
    };
    // No row stores a resolution above 2400; higher ones come from the scale. Scales 2, 3 and 4
    // multiply 2400 to 4800, 7200 and 9600, and scale 5 leaves the stored resolution as it is. The
    // box shows the effective value, not the stored one.
    const Case cases[] = {
        {1219, 5, 100, 100, 100},   {1220, 5, 200, 200, 200},   {1221, 5, 600, 600, 600},
        {1222, 5, 1200, 1200, 1200}, {1223, 1, 2400, 2400, 2400}, {1224, 2, 2400, 4800, 4800},
        {1225, 3, 2400, 7200, 7200}, {1226, 4, 2400, 9600, 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto r = MoreResolutionFor(c.id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->dpiScale, c.dpiScale);
        EXPECT_EQ(r->scanRes, c.scanRes);
        EXPECT_EQ(r->boxValue, c.box);
        const uint32_t effective = EffectiveResolution(r->scanRes, r->dpiScale);
        EXPECT_EQ(effective, c.effective);
        // Zero is no item's identifier in this table, so a menu with nothing marked fails the
        // check below. If several items were marked, the last would be kept.
        int checked = 0;
        for (const ResolutionMenuItem& item : ResolutionMenuRule({effective, false, false}))
            if (item.checked) checked = item.id;
        EXPECT_EQ(checked, c.id) << "the menu marks the item chosen";
    }
    EXPECT_FALSE(MoreResolutionFor(1218));
    EXPECT_FALSE(MoreResolutionFor(1227));
}

// Three of the items are consecutive and the fourth stands apart at 1015, so the refused
// identifiers include the neighbours on both sides of that gap.
TEST(FeederPaper, TheFourAdfItems) {
    EXPECT_EQ(FeederPaperFor(1007), kPaperA4);
    EXPECT_EQ(FeederPaperFor(1008), kPaperLetter);
    EXPECT_EQ(FeederPaperFor(1009), kPaperA5);
    EXPECT_EQ(FeederPaperFor(1015), kPaperB5);
    for (const uint16_t other : {uint16_t{1006}, uint16_t{1010}, uint16_t{1014}, uint16_t{1016}})
        EXPECT_FALSE(FeederPaperFor(other)) << other;
}

TEST(ResetSettings, TheResolutionAndRangeItReturnsTo) {
    // Stands for the feeder being in use. It decides which range is kept and fixes the mode and
    // resolution.
    struct Case {
        bool feeder;
        uint16_t initialRes, initialMin, initialMax, currentMin, currentMax;
        ResetResolution expected;
    };
    // An initial resolution outside the current range is replaced by 600. Without the feeder the
    // initial range comes back: 1200 lies outside the held 72 to 600, so it becomes 600, and the
    // range returns to 72 to 2400. With the feeder the current range stays, and both rows scan at
    // 300 in line art, even where the initial resolution becomes 600.
    const Case cases[] = {
        {false, 300, 72, 2400, 72, 2400, {300, 300, 72, 2400, false}},
        {false, 2400, 72, 1200, 72, 1200, {600, 600, 72, 1200, false}},  // outside the range
        {false, 50, 72, 2400, 72, 2400, {600, 600, 72, 2400, false}},
        {false, 1200, 72, 2400, 72, 600, {600, 600, 72, 2400, false}},   // the feeder's range held
        {true, 300, 72, 2400, 72, 600, {300, 300, 72, 600, true}},
        {true, 1200, 72, 2400, 72, 600, {600, 300, 72, 600, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feeder << " " << c.initialRes << " " << c.currentMax);
        const ResetResolution r =
            ResetResolutionRule({c.feeder, c.initialRes, c.initialMin, c.initialMax, c.currentMin, c.currentMax});
        // This is the remembered initial value, which may differ from the resolution now set: the
        // last row expects 600 here and 300 for scanRes.
        EXPECT_EQ(r.initialScanRes, c.expected.initialScanRes);
        EXPECT_EQ(r.scanRes, c.expected.scanRes);
        EXPECT_EQ(r.resolutionMin, c.expected.resolutionMin);
        EXPECT_EQ(r.resolutionMax, c.expected.resolutionMax);
        EXPECT_EQ(r.lineArt, c.expected.lineArt);
    }
}

}  // namespace
