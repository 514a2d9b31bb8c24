/*
 * Keeps the current scan settings in two places: the g_settings record, and the set-window command
 * block for frame, resolution, source and speed. The accessors read and write the block directly,
 * with no copy in the record, so a change is at once in the command. They check no ranges; callers
 * must pass usable values.
 */
#include "shared/scan_settings.h"

ScanSettings g_settings;

SettingsFrame GetSettingsFrame() {
    const Block& b = g_blocks.setWindow;
    return {b.u16(cmd::set_window::kLeft), b.u16(cmd::set_window::kTop), b.u16(cmd::set_window::kRight),
            b.u16(cmd::set_window::kBottom)};
}

void SetSettingsFrame(const SettingsFrame& f) {
    Block& b = g_blocks.setWindow;
    b.setU16(cmd::set_window::kLeft, f.left);
    b.setU16(cmd::set_window::kTop, f.top);
    b.setU16(cmd::set_window::kRight, f.right);
    b.setU16(cmd::set_window::kBottom, f.bottom);
}

uint16_t GetScanRes() { return g_blocks.setWindow.u16(cmd::set_window::kResolution); }
void SetScanRes(uint16_t dpi) { g_blocks.setWindow.setU16(cmd::set_window::kResolution, dpi); }
uint8_t GetScanSource() { return g_blocks.setWindow.u8(cmd::set_window::kSource); }
void SetScanSource(uint8_t source) { g_blocks.setWindow.setU8(cmd::set_window::kSource, source); }
uint8_t GetVelocity() { return g_blocks.setWindow.u8(cmd::set_window::kSpeed); }
void SetVelocity(uint8_t v) { g_blocks.setWindow.setU8(cmd::set_window::kSpeed, v); }

void ApplySettingsStartValues() {
    // Zeroes everything not set below, including the feeder and transparency unit flags and the
    // gamma code list.
    g_settings = ScanSettings{};
    g_settings.scanMode = kModeColour;
    g_settings.scaling = 100;
    g_settings.dpiScale = 0;
    g_settings.unitFlag = 0;
    g_settings.prescanMode = 1;
    g_settings.slideKit = 0;
    for (int i = 0; i < 4; ++i) {
        // Gamma is stored times ten: the master starts at 1.0, red, green and blue at 1.2.
        g_settings.toneBlock.tone[i] = ToneGroup{0, 0, static_cast<int8_t>(i == kToneMaster ? 10 : 12), 0};
        g_settings.levels[i] = LevelGroup{0, 128, 255, 50};
    }
    g_settings.toneBlock.enhMode = 0;
    // These four live in the command block, which the reset of the record above does not touch.
    SetScanRes(400);
    SetSettingsFrame({78, 81, 150, 145});
    SetScanSource(0);
    SetVelocity(1);
}
