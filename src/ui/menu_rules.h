// The menu bar's rules as plain values: its item ids, the menu resource of each language, and
// what the quick settings, sizes, Output Matching, filters, More Resolutions, feeder paper and
// Reset Settings set. The window applies them (menu_commands_win.cpp).
#pragma once
#include <cstdint>
#include <optional>

#include "imaging/preview_image.h"
#include "ui/window_geometry.h"

namespace menu_cmd {
inline constexpr uint16_t kLoadSettings = 1087;
inline constexpr uint16_t kSaveSettings = 1088;
inline constexpr uint16_t kResetSettings = 1004;
inline constexpr uint16_t kOcr = 1216;
inline constexpr uint16_t kFax = 1217;
inline constexpr uint16_t kSizeA4 = 1350;       // the whole bed
inline constexpr uint16_t kSizeCustom = 1360;
inline constexpr uint16_t kOutputNone = 1201;
inline constexpr uint16_t kMonitorFirst = 1311;  // Output Matching code 1
inline constexpr uint16_t kMonitorLast = 1321;   // code 11
inline constexpr uint16_t kAutoExposure = 1205;
inline constexpr uint16_t kDeMoire = 1206;
inline constexpr uint16_t kFilterFirst = 1207;   // FilterMode 0 (None)
inline constexpr uint16_t kFilterLast = 1214;    // FilterMode 7 (Emboss)
inline constexpr uint16_t kFilterBlur = 1210;    // first filter that needs grey or colour
inline constexpr uint16_t kScannerInfo = 1005;
inline constexpr uint16_t kLanguage = 1085;
inline constexpr uint16_t kMoreResFirst = 1219;
inline constexpr uint16_t kMoreResLast = 1226;
inline constexpr uint16_t kAdfA4 = 1007;
inline constexpr uint16_t kAdfLetter = 1008;
inline constexpr uint16_t kAdfA5 = 1009;
inline constexpr uint16_t kAdfB5 = 1015;
inline constexpr uint16_t kAbout = 1084;
inline constexpr uint16_t kAdfItems[] = {kAdfA4, kAdfLetter, kAdfA5, kAdfB5};
}  // namespace menu_cmd

// The menu resource of a language index 0 to 6; any other index has the English one.
const wchar_t* LanguageMenuName(uint16_t languageIndex);

// ---- Quick Settings ----
// OCR and FAX: the OCRMode (1 OCR, 2 fax) and the line-art resolution they set.
struct QuickSetting {
    uint16_t ocrMode;
    uint16_t scanRes;
};
std::optional<QuickSetting> QuickSettingFor(uint16_t id);

// The preview area with its bottom back at the full bed (a shortened area is undone).
PreviewRect AreaOverFullBed(const PreviewRect& area, int32_t fullAreaHeight);

// A paper size of the Size menu, in inches.
struct PaperLengthWidth {
    double length, width;
};
// 1351 to 1359; nothing for 1350 (the whole bed), 1360 (the custom size) and other ids.
std::optional<PaperLengthWidth> SizePresetFor(uint16_t id);
// The frame of a paper size at the area's top-left corner, in preview pixels of the full area.
PreviewRect FrameOfPaper(const PreviewRect& area, int32_t fullWidth, int32_t fullHeight, const BedInches& bed,
                         const PaperLengthWidth& paper);

// ---- Output Matching ----
struct OutputMatching {
    uint16_t outputMode;  // 0 None, 1 to 11 the monitors
    int8_t gamma;         // gamma x 10 of the red, green and blue tone groups
};
std::optional<OutputMatching> OutputMatchingFor(uint16_t id);
// The menu item that shows an OutputMode (0 to 11); 1201 for any other value.
uint16_t OutputMatchingItem(uint16_t outputMode);

// ---- Filters ----
std::optional<uint16_t> FilterModeFor(uint16_t id);

// ---- More Resolutions ----
struct MoreResolution {
    uint16_t dpiScale;   // 5 a plain resolution, 1 to 4 an interpolated one
    uint16_t scanRes;
    uint16_t boxValue;   // what the resolution box shows
};
std::optional<MoreResolution> MoreResolutionFor(uint16_t id);

// ---- Feeder paper ----
std::optional<uint32_t> FeederPaperFor(uint16_t id);

// ---- Reset Settings ----
struct ResetResolutionInput {
    bool feederInUse;
    uint16_t initialScanRes, initialMin, initialMax;  // remembered when the window opened
    uint16_t resolutionMin, resolutionMax;            // the current scroll range
};
struct ResetResolution {
    uint16_t initialScanRes;  // the remembered value, 600 when it lay outside the current range
    uint16_t scanRes, resolutionMin, resolutionMax;
    bool lineArt;             // the feeder: line art at 300 dpi, range 72 to 600
};
ResetResolution ResetResolutionRule(const ResetResolutionInput& in);
