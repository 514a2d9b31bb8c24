/*
 * Checks the start values of the shared settings and the byte layout behind them. Frame,
 * resolution, source and velocity are set through functions and stored in g_blocks.setWindow,
 * whereas tone, levels and modes are members of g_settings. Both outlive a test, so a test that
 * depends on start values applies them itself.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "shared/scan_settings.h"

namespace {

TEST(ScanSettings, StartValuesAreThoseOfAnEmptyProfile) {
    // A value other than the start value, so the check below shows that the call really resets it.
    g_settings.scanMode = 1;
    ApplySettingsStartValues();
    EXPECT_EQ(g_settings.scanMode, kModeColour);
    EXPECT_EQ(g_settings.scaling, 100);
    EXPECT_EQ(g_settings.dpiScale, 0);
    EXPECT_EQ(g_settings.prescanMode, 1);
    EXPECT_EQ(GetScanRes(), 400);
    const SettingsFrame frame = GetSettingsFrame();
    EXPECT_EQ(frame.left, 78);
    EXPECT_EQ(frame.top, 81);
    EXPECT_EQ(frame.right, 150);
    EXPECT_EQ(frame.bottom, 145);
    EXPECT_EQ(GetScanSource(), 0);
    EXPECT_EQ(GetVelocity(), 1);
    const int gammas[4] = {10, 12, 12, 12};  // master, red, green, blue
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_settings.toneBlock.tone[i].brightness, 0);
        EXPECT_EQ(g_settings.toneBlock.tone[i].contrast, 0);
        EXPECT_EQ(g_settings.toneBlock.tone[i].gamma, gammas[i]);
        EXPECT_EQ(g_settings.levels[i].shadow, 0u);
        EXPECT_EQ(g_settings.levels[i].midtone, 128u);
        EXPECT_EQ(g_settings.levels[i].hilight, 255u);
        EXPECT_EQ(g_settings.levels[i].ratio, 50);
    }
    EXPECT_EQ(g_settings.gammaCodeCount, 0);
}

TEST(ScanSettings, FrameResolutionSourceAndSpeedLiveInTheSetWindowBlock) {
    SetSettingsFrame({0x0102, 0x0304, 0x0506, 0x0708});
    SetScanRes(0x0960);
    SetScanSource(3);
    SetVelocity(0x91);
    const Block& b = g_blocks.setWindow;
    // Pairs of byte offset and value. Sixteen-bit values are stored low byte first: left 0x0102
    // puts 0x02 at offset 6 and 0x01 at offset 7, and resolution 0x0960 puts 0x60 at 18 and 0x09
    // at 19.
    const uint8_t expected[][2] = {{6, 0x02}, {7, 0x01}, {8, 0x04}, {9, 0x03}, {10, 0x06}, {11, 0x05},
                                   {12, 0x08}, {13, 0x07}, {14, 3},    {17, 0x91}, {18, 0x60}, {19, 0x09}};
    // The cast prints the offset as a number; a uint8_t would print as a character.
    for (const auto& [offset, value] : expected) EXPECT_EQ(b.u8(offset), value) << "offset " << int(offset);
}

TEST(ScanSettings, ToneGroupsAndEnhancementModeFormOneBlock) {
    // The tonal module edits these 18 bytes in place.
    EXPECT_EQ(offsetof(ToneBlockSettings, enhMode), 16u);
    // Four tone groups of four bytes come first, so the mode must follow at byte 16 with no
    // padding between.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g_settings.toneBlock.enhMode) -
                  reinterpret_cast<const uint8_t*>(&g_settings.toneBlock.tone[0]),
              16);
    EXPECT_GE(sizeof g_settings.gammaCode / sizeof g_settings.gammaCode[0], 999u);
}

}  // namespace
