// The user's current scan settings: one process-wide record, alive from load to unload.
// Frame, source, speed and resolution are stored in the set-window command block, so that
// the block can go to the scanner as soon as the planning has adjusted them.
#pragma once
#include <cstdint>

#include "shared/command_blocks.h"

inline constexpr uint16_t kModeLineArt = 1011;
inline constexpr uint16_t kModeHalftone = 1012;
inline constexpr uint16_t kModeGrey = 1013;
inline constexpr uint16_t kModeColour = 1014;

// Line art and halftone deliver one bit a pixel.
inline constexpr bool OneBitScanMode(uint16_t scanMode) {
    return scanMode == kModeLineArt || scanMode == kModeHalftone;
}

// Longest user gamma code list: the profile's count has three digits.
inline constexpr uint16_t kMaxGammaCodes = 999;

#pragma pack(push, 1)
struct ToneGroup {  // one packed 32-bit word
    int8_t brightness;
    int8_t contrast;
    int8_t gamma;  // gamma x 10
    uint8_t spare;
};
// The tonal module edits the four groups and the enhancement mode in place as one block.
struct ToneBlockSettings {
    ToneGroup tone[4];  // master, red, green, blue
    uint16_t enhMode;
};
#pragma pack(pop)
static_assert(sizeof(ToneGroup) == 4);
static_assert(sizeof(ToneBlockSettings) == 18);

struct LevelGroup {
    uint32_t shadow;
    uint32_t midtone;
    uint32_t hilight;
    uint16_t ratio;
};

enum ToneChannel { kToneMaster = 0, kToneRed = 1, kToneGreen = 2, kToneBlue = 3 };

struct ScanSettings {
    uint16_t scanMode;
    uint16_t scaling;
    uint16_t dpiScale;  // interpolation code 0..5
    uint32_t unitFlag;  // 0 inches, 1 pixels, 2 cm, 3 mm
    uint16_t prescanMode;
    uint16_t slideKit;  // 0 no film, 1 positive, 2 negative
    uint32_t feederPresent;
    uint32_t feederSelected;
    uint32_t transparencyUnitPresent;
    ToneBlockSettings toneBlock;
    LevelGroup levels[4];
    uint32_t autoExposure;
    uint16_t gammaCodeCount;
    uint16_t gammaCode[kMaxGammaCodes];
    uint16_t outputMode;
    uint16_t filterMode;
    uint32_t deMoire;
    uint16_t ocrMode;

    // The document feeder is there and chosen as the scan source.
    bool feederInUse() const { return feederPresent && feederSelected; }
};

extern ScanSettings g_settings;

// The fields kept in the set-window block.
struct SettingsFrame {
    uint16_t left, top, right, bottom;
};
SettingsFrame GetSettingsFrame();
void SetSettingsFrame(const SettingsFrame& f);
uint16_t GetScanRes();
void SetScanRes(uint16_t dpi);
uint8_t GetScanSource();
void SetScanSource(uint8_t source);
uint8_t GetVelocity();
void SetVelocity(uint8_t v);

// Start values of the record (what a profile without keys yields).
void ApplySettingsStartValues();
