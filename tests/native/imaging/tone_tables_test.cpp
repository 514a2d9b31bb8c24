/*
 * Checks tone curves from the packed group word up to the tables placed in a device command block.
 * BuildToneCurve turns a word into a curve, WidenToneTable stretches 256 entries to 1024, and
 * PrepareToneDownload runs both kinds of work for the current settings and fills
 * g_blocks.toneTables. RecordToneTablesStatus comes after it and notes, by the status of the send,
 * which values count as loaded. The built curves stay in the global g_toneTables and are reused
 * while the values are unchanged, so the download tests set the shared state anew before each run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "device/tone_download.h"
#include "imaging/byte_ops.h"
#include "imaging/colour_tables.h"
#include "imaging/tone_tables.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

namespace {

// Gamma is given in tenths: 10 is 1.0 and 22 is 2.2. The fourth field of the group is left at 0.
uint32_t Word(int8_t brightness, int8_t contrast, int8_t gamma) {
    return PackToneGroup(ToneGroup{brightness, contrast, gamma, 0});
}

// Builds the usual size, 256 entries and 256 levels. A failed build is reported but does not stop
// the test, and the table then stays all zero.
std::array<uint8_t, 256> Curve(uint32_t word) {
    std::array<uint8_t, 256> t{};
    EXPECT_EQ(BuildToneCurve(word, 256, 256, t), 1);
    return t;
}

// Other tests lean on this: a group of 0, 0, 10 can stand for "no change" only because every entry
// comes back as its own index.
TEST(ToneCurve, NeutralGroupGivesTheIdentity) {
    const auto t = Curve(Word(0, 0, 10));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i) << i;
}

// Full contrast leaves a single step between 127 and 128. The lowest contrast removes the slope
// altogether and leaves 128 everywhere, which the download tests below use to recognise a table by
// one value.
TEST(ToneCurve, ContrastExtremesGiveAThresholdAndAFlatTable) {
    const auto hard = Curve(Word(0, 127, 10));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(hard[i], i <= 127 ? 0 : 255) << i;
    const auto flat = Curve(Word(0, -128, 10));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(flat[i], 128) << i;
}

TEST(ToneCurve, FullBrightnessClipsTheTopAndGammaBendsOnlyBelowTheClip) {
    const auto straight = Curve(Word(127, 0, 10));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(straight[i], i <= 128 ? 127 + i : 255) << i;
    // Gamma 2.0 between entry 0 (127) and entry 128 (255, the last before the clip):
    // 127 + 128 * sqrt(i / 128).
    const auto bent = Curve(Word(127, 0, 20));
    // The chosen points have exact roots: entry 8 gives sqrt(8 / 128) = 1/4, so 127 + 32 = 159,
    // and entry 32 gives 1/2, so 191. Entries from 129 on lie past the clip and must stay at 255,
    // untouched by the gamma.
    const std::pair<int, int> points[] = {{0, 127},  {2, 143},   {8, 159},   {32, 191},
                                          {72, 223}, {128, 255}, {129, 255}, {255, 255}};
    for (const auto& [i, v] : points) EXPECT_EQ(bent[i], v) << i;
}

struct CurveCase {
    const char* name;
    int8_t brightness, contrast, gamma;
    std::vector<std::pair<int, int>> entries;  // (index, value)
};

TEST(ToneCurve, ContrastBrightnessAndGammaFollowTheirArithmetic) {
    // Values of the single- and double-precision steps, including the entries where a quotient
    // just below a whole number truncates one lower.
    const CurveCase cases[] = {
        {"darker: the clipped foot moves the lower end", -50, 0, 10,
         {{0, 0}, {50, 0}, {51, 1}, {64, 14}, {65, 14}, {100, 50}, {128, 78}, {200, 150}, {255, 205}}},
        {"gamma 2.2 alone", 0, 0, 22,
         {{0, 0}, {1, 20}, {2, 28}, {10, 58}, {64, 136}, {100, 166}, {128, 186}, {200, 228}, {254, 254}, {255, 255}}},
        {"contrast 64", 0, 64, 10,
         {{0, 0}, {64, 0}, {65, 2}, {100, 72}, {128, 128}, {150, 172}, {190, 252}, {191, 255}, {255, 255}}},
        {"contrast -64", 0, -64, 10,
         {{0, 64}, {10, 68}, {50, 88}, {51, 89}, {100, 113}, {128, 127}, {200, 163}, {255, 191}}},
        {"all three raised", 30, 40, 18,
         {{0, 30}, {10, 30}, {49, 76}, {50, 79}, {64, 109}, {100, 162}, {128, 194}, {191, 251}, {200, 255}}},
        {"all three lowered", -20, -30, 7,
         {{0, 10}, {10, 11}, {49, 28}, {64, 37}, {100, 61}, {128, 82}, {200, 147}, {254, 203}, {255, 205}}},
    };
    // Two cases can be followed by hand. Contrast 64 doubles the slope, so entry 100 gives (100 -
    // 64) x 2 = 72. Brightness -50 subtracts 50, so 64 gives 14, yet 65 also gives 14 because its
    // quotient truncates; rounding there would break the match.
    for (const auto& c : cases) {
        const auto t = Curve(Word(c.brightness, c.contrast, c.gamma));
        for (const auto& [i, v] : c.entries) EXPECT_EQ(t[i], v) << c.name << " entry " << i;
    }
}

// The table's size is kept apart from the number of entries asked for, so that a case can pass a
// table that is too short.
struct RangeCase {
    const char* name;
    uint32_t word;
    uint32_t entries;
    uint32_t levels;
    size_t tableBytes;
    int result;
};

// The accepted ranges are gamma 1 to 79, entries 22 to 1024 and levels 22 to 256, each tried on
// both sides of its limits. The 1025-entry case brings a table of 1025 bytes, so only the count
// can be the reason for its refusal.
TEST(ToneCurve, OutOfRangeArgumentsLeaveTheTableUntouched) {
    const RangeCase cases[] = {
        {"gamma 0", Word(0, 0, 0), 256, 256, 256, 0},
        {"gamma 80", Word(0, 0, 80), 256, 256, 256, 0},
        {"negative gamma", Word(0, 0, -10), 256, 256, 256, 0},
        {"21 entries", Word(0, 0, 10), 21, 256, 256, 0},
        {"1025 entries", Word(0, 0, 10), 1025, 256, 1025, 0},
        {"21 levels", Word(0, 0, 10), 256, 21, 256, 0},
        {"257 levels", Word(0, 0, 10), 256, 257, 256, 0},
        {"table shorter than the entries", Word(0, 0, 10), 256, 256, 255, 0},
        {"gamma 1", Word(0, 0, 1), 256, 256, 256, 1},
        {"gamma 79", Word(0, 0, 79), 256, 256, 256, 1},
        {"22 entries, 22 levels", Word(0, 0, 10), 22, 22, 22, 1},
        {"1024 entries", Word(0, 0, 10), 1024, 256, 1024, 1},
    };
    for (const auto& c : cases) {
        // The filler shows any write: a refused call must return before it touches the first
        // entry, not halfway through.
        std::vector<uint8_t> table(c.tableBytes, 0xAB);
        EXPECT_EQ(BuildToneCurve(c.word, c.entries, c.levels, table), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(table, std::vector<uint8_t>(c.tableBytes, 0xAB)) << c.name;
        } else {
            // Without brightness or contrast the ends stay fixed for any gamma, since 0 and 1
            // raised to a power do not change. With 22 levels the last entry is 21.
            EXPECT_EQ(table[0], 0) << c.name;
            EXPECT_EQ(table[c.entries - 1], c.levels - 1) << c.name;
        }
    }
}

// Brightness is the low byte, contrast the next, gamma the third. A negative value fills just its
// own byte: -1 is FF and must not spread into the contrast above it. Gamma 22 is 16 in
// hexadecimal.
TEST(ToneCurve, GroupWordPacksBrightnessContrastGamma) {
    EXPECT_EQ(PackToneGroup(ToneGroup{-1, 2, 22, 0}), 0x001602FFu);
    EXPECT_EQ(PackToneGroup(ToneGroup{10, -128, 10, 0}), 0x000A800Au);
}

TEST(ToneCurve, WideningInterpolatesQuartersAndRepeatsTheLastValue) {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    // Makes one steep rise, 0 to 7, and one steep fall, 7 to 0, because the identity's steps of 1
    // would not show how the values in between are formed.
    t[1] = 7;
    t[2] = 0;
    std::array<uint8_t, 1024> wide{};
    WidenToneTable(t, wide);
    // Entry i lands at 4 x i, and the three places after it take quarters of the way to the next
    // entry, truncated. From 0 to 7 these are 1.75, 3.5 and 5.25, stored as 1, 3 and 5.
    const uint8_t rising[] = {0, 1, 3, 5, 7};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(wide[k], rising[k]) << k;
    const uint8_t falling[] = {7, 5, 3, 1, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(wide[4 + k], falling[k]) << 4 + k;
    for (int k = 12; k < 1020; ++k) EXPECT_EQ(wide[k], k / 4) << k;
    // The last entry has no successor to move towards, so its value fills the final places.
    for (int k = 1020; k < 1024; ++k) EXPECT_EQ(wide[k], 255) << k;
}

// The command-4 block's tables.
std::vector<uint8_t> BlockTable(size_t k) {
    // Tables lie at a fixed stride in the block, so table k is found by multiplying, with room for
    // its count in between.
    const uint8_t* at =
        g_blocks.toneTables.data() + cmd::send_tone_tables::kFirstTable + k * cmd::send_tone_tables::kTableStride;
    // Returns a copy, so a table taken here keeps its values when the block is filled again.
    return std::vector<uint8_t>(at, at + kToneTableEntries);
}

// Reduces a table to its different values: a set with one member proves that all 1024 entries are
// flat and the same.
std::set<uint8_t> Values(const std::vector<uint8_t>& v) { return std::set<uint8_t>(v.begin(), v.end()); }

// The settings, the tables, the command block and the record of what is loaded are all global, so
// every test starts by putting them into a known state.
class ToneDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ApplySettingsStartValues();
        // Needed because the tables are reused for equal values: without it a test could pass on
        // curves an earlier test had built.
        RequestToneTablesRebuild();
        g_blocks.toneTables.clear();
        g_loadedToneMode = 0;
    }
    // Returns a reference into the live settings, so a test changes the very group that the next
    // download reads.
    static ToneGroup& Group(int channel) { return g_settings.toneBlock.tone[channel]; }
};

// The enhancement mode matters in colour only, where 1 to 3 give kind 7 and other values, even
// 0xFFFF, give 8. Line art is always 0x20 here, and halftone and grey share 0x10.
TEST_F(ToneDownload, TableKindFollowsTheModeAndTheEnhancementMode) {
    struct Case {
        uint16_t mode;
        uint16_t enhMode;
        uint8_t kind;
    };
    const Case cases[] = {
        {kModeLineArt, 0, 0x20}, {kModeHalftone, 0, 0x10}, {kModeGrey, 0, 0x10}, {kModeGrey, 2, 0x10},
        {kModeColour, 0, 8},     {kModeColour, 1, 7},      {kModeColour, 2, 7},  {kModeColour, 3, 7},
        {kModeColour, 4, 8},     {kModeColour, 0xFFFF, 8}, {kModeLineArt, 3, 0x20},
    };
    for (const auto& c : cases) {
        // Start from a block left by a line-art download, so that nothing stale can pass.
        g_blocks.toneTables.setU8(cmd::send_tone_tables::kKind, 0x20);
        g_settings.scanMode = c.mode;
        g_settings.toneBlock.enhMode = c.enhMode;
        ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
        EXPECT_EQ(g_blocks.toneTables.u8(cmd::send_tone_tables::kKind), c.kind)
            << "mode " << c.mode << " EnhMode " << c.enhMode;
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(
                g_blocks.toneTables.u16(cmd::send_tone_tables::kFirstCount + k * cmd::send_tone_tables::kTableStride),
                1024)
                << k;
    }
}

TEST_F(ToneDownload, UnknownScanModeFillsNothingAndRecordsNoTables) {
    g_settings.scanMode = kModeColour;
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    // Puts a successful colour download on record first. Otherwise the mode would be 0 from the
    // set-up, and the last check would prove nothing.
    ASSERT_EQ(RecordToneTablesStatus(kStatusGood, g_settings.scanMode, g_settings.toneBlock.tone), 1);
    const auto before = g_blocks.toneTables.bytes;
    g_settings.scanMode = 1015;
    EXPECT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 0);
    EXPECT_EQ(g_blocks.toneTables.bytes, before);
    // The refused preparation withdraws the record even though the block keeps its old bytes.
    EXPECT_EQ(g_loadedToneMode, 0);
}

// The threshold is 152 less the master brightness, held at 255: brightness 127 gives 25, -103
// gives exactly 255, and -104 would give 256, which no longer fits a byte.
TEST_F(ToneDownload, ThresholdFollowsMasterBrightnessForOneBitModesOnly) {
    struct Case {
        uint16_t mode;
        int8_t brightness;
        uint8_t threshold;
    };
    const Case cases[] = {
        {kModeLineArt, 0, 152},    {kModeLineArt, 127, 25},   {kModeLineArt, 50, 102}, {kModeLineArt, -103, 255},
        {kModeLineArt, -104, 255}, {kModeLineArt, -128, 255}, {kModeHalftone, -20, 172},
        {kModeGrey, 0, 0x5A},      {kModeColour, 0, 0x5A},  // the previous byte stays
    };
    for (const auto& c : cases) {
        // The mark is set anew for each case, so grey and colour can be seen to leave the byte
        // alone.
        g_blocks.toneTables.setU8(cmd::send_tone_tables::kThreshold, 0x5A);
        g_settings.scanMode = c.mode;
        Group(kToneMaster).brightness = c.brightness;
        ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
        EXPECT_EQ(g_blocks.toneTables.u8(cmd::send_tone_tables::kThreshold), c.threshold)
            << "mode " << c.mode << " brightness " << int{c.brightness};
    }
}

// Flat tables (contrast -128) tell the four tables apart: 128 + brightness for M = 255.
void SetFlat(ToneGroup& g, int8_t brightness) { g = ToneGroup{brightness, -128, 10, 0}; }

// Colour sends red twice and then green and blue; the other modes send the master table four
// times. The four flat values differ, so a table in the wrong place is seen at once.
TEST_F(ToneDownload, TablesGoInTheOrderOfTheMode) {
    SetFlat(Group(kToneMaster), -50);  // 78
    SetFlat(Group(kToneRed), 0);       // 128
    SetFlat(Group(kToneGreen), 20);    // 148
    SetFlat(Group(kToneBlue), -30);    // 98
    struct Case {
        uint16_t mode;
        uint8_t tables[4];
    };
    const Case cases[] = {
        {kModeLineArt, {78, 78, 78, 78}},
        {kModeHalftone, {78, 78, 78, 78}},
        {kModeGrey, {78, 78, 78, 78}},
        {kModeColour, {128, 128, 148, 98}},
        {kModeGrey, {78, 78, 78, 78}},  // back from colour with the same values
    };
    // The cases run in this order on purpose: the second grey case follows colour with unchanged
    // groups, where colour tables kept by mistake would show as 128.
    for (const auto& c : cases) {
        g_settings.scanMode = c.mode;
        ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(Values(BlockTable(k)), std::set<uint8_t>{c.tables[k]}) << "mode " << c.mode << " table " << k;
    }
}

TEST_F(ToneDownload, ChangedValuesAreBuiltAgain) {
    g_settings.scanMode = kModeGrey;
    SetFlat(Group(kToneMaster), -50);
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    EXPECT_EQ(Values(BlockTable(0)), std::set<uint8_t>{78});
    // Only the brightness changes between the calls, which must be enough to renew the curve: 128
    // + 20 = 148.
    Group(kToneMaster).brightness = 20;
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    EXPECT_EQ(Values(BlockTable(0)), std::set<uint8_t>{148});
    // The global table is checked as well as the block, since the preview display reads the same
    // tables.
    EXPECT_EQ(Values(std::vector<uint8_t>(g_toneTables.master.begin(), g_toneTables.master.end())),
              std::set<uint8_t>{148});
}

TEST_F(ToneDownload, TablesResetToTheIdentityAreBuiltAgainForTheSameValues) {
    SetFlat(Group(kToneMaster), -50);  // 78
    SetFlat(Group(kToneRed), 0);       // 128
    SetFlat(Group(kToneGreen), 20);    // 148
    SetFlat(Group(kToneBlue), -30);    // 98
    for (const uint16_t mode : {kModeGrey, kModeColour}) {
        g_settings.scanMode = mode;
        ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
        // The settings still hold the values of the last build, so comparing values alone would
        // find nothing to do and send the identity. The reset therefore has to force a build as
        // well.
        ResetToneTables();
        for (const ToneTable* t : {&g_toneTables.red, &g_toneTables.green, &g_toneTables.blue, &g_toneTables.master})
            EXPECT_EQ(*t, kIdentityTable) << "mode " << mode;
        // Empties the block, so the tables checked below can only come from the second call.
        g_blocks.toneTables.clear();
        ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
        const bool colour = mode == kModeColour;
        // Both branches are written as uint8_t because an int chosen at run time would be a
        // narrowing conversion inside the braces.
        EXPECT_EQ(Values(BlockTable(0)), std::set<uint8_t>{colour ? uint8_t{128} : uint8_t{78}}) << "mode " << mode;
        EXPECT_EQ(Values(BlockTable(3)), std::set<uint8_t>{colour ? uint8_t{98} : uint8_t{78}}) << "mode " << mode;
    }
}

TEST_F(ToneDownload, OutputMatchingSendsItsCurvesAfterTheRedTable) {
    g_settings.scanMode = kModeColour;
    g_settings.outputMode = 4;
    SetFlat(Group(kToneRed), 20);  // 148
    // Green and blue are flat at 128, so if their own tables were sent in places 2 and 3 every
    // entry would read 128. The rising values expected below show that the matching curves
    // replaced them.
    SetFlat(Group(kToneGreen), 0);
    SetFlat(Group(kToneBlue), 0);
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    EXPECT_EQ(Values(BlockTable(0)), std::set<uint8_t>{148});
    // The curves through the identity, every fourth entry: p(i / 255) x 255 truncated.
    struct Point {
        int i;
        uint8_t red, green, blue;
    };
    const Point points[] = {{0, 0, 0, 0},         {1, 0, 0, 0},         {2, 0, 1, 0},
                            {16, 16, 19, 10},     {64, 70, 75, 68},     {128, 136, 143, 138},
                            {192, 201, 206, 199}, {250, 255, 255, 255}, {255, 255, 255, 255}};
    const auto red = BlockTable(1), green = BlockTable(2), blue = BlockTable(3);
    for (const auto& p : points) {
        // Widening leaves the original entry i at 4 x i, so the curve can be read back there
        // without the interpolated values between.
        EXPECT_EQ(red[4 * p.i], p.red) << p.i;
        EXPECT_EQ(green[4 * p.i], p.green) << p.i;
        EXPECT_EQ(blue[4 * p.i], p.blue) << p.i;
    }
    EXPECT_EQ(g_blocks.toneTables.u8(cmd::send_tone_tables::kKind), 8);
}

// The order counts: the tables still come from brightness -50 (128 - 50 = 78), while the threshold
// already uses the new brightness, 152 - 10 = 142. Setting the groups earlier would change the
// tables sent.
TEST_F(ToneDownload, AutomaticExposureSetsTheGroupsAfterTheTablesAreBuilt) {
    g_settings.scanMode = kModeLineArt;
    g_settings.autoExposure = 1;
    SetFlat(Group(kToneMaster), -50);
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    EXPECT_EQ(Values(BlockTable(0)), std::set<uint8_t>{78});
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(Group(ch).brightness, 10) << ch;
        EXPECT_EQ(Group(ch).contrast, 10) << ch;
    }
    EXPECT_EQ(Group(kToneMaster).gamma, 10);
    EXPECT_EQ(g_blocks.toneTables.u8(cmd::send_tone_tables::kThreshold), 142);  // from the exposure's brightness
}

// The mode and the values are recorded separately. A good status stores both; any later failure
// clears the mode but keeps the values, so a mode of 0 means they cannot be taken as loaded.
TEST_F(ToneDownload, TheSendStatusDecidesWhatIsRecordedAsLoaded) {
    g_settings.scanMode = kModeGrey;
    Group(kToneMaster) = ToneGroup{5, 6, 7, 0};
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    EXPECT_EQ(RecordToneTablesStatus(kStatusGood, g_settings.scanMode, g_settings.toneBlock.tone), 1);
    EXPECT_EQ(g_loadedToneMode, kModeGrey);
    EXPECT_EQ(g_toneInForce[kToneMaster].brightness, 5);
    EXPECT_EQ(g_toneInForce[kToneMaster].contrast, 6);
    EXPECT_EQ(g_toneInForce[kToneMaster].gamma, 7);

    // New values are prepared before the failed send, so the 5 found at the end can only be the
    // earlier record and not the -5 just offered.
    Group(kToneMaster) = ToneGroup{-5, 0, 10, 0};
    ASSERT_EQ(PrepareToneDownload(g_settings, g_blocks.toneTables), 1);
    EXPECT_EQ(RecordToneTablesStatus(kStatusNotReady, g_settings.scanMode, g_settings.toneBlock.tone), 0);
    EXPECT_EQ(g_loadedToneMode, 0);
    EXPECT_EQ(g_toneInForce[kToneMaster].brightness, 5);  // the values last accepted
}

}  // namespace
