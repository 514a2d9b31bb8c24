/*
 * Turns a menu item id into the values it sets, and works out paper frames and reset resolutions
 * from plain numbers. Nothing here keeps state: the caller passes in the id, area or current range
 * and applies what comes back. The look-ups for settings return nothing for an id outside their
 * group. The paper and resolution tables are indexed by the distance from a group's first id, so
 * their order and length must follow the ids in the header.
 */
#include "ui/menu_rules.h"

#include <array>

#include "ui/resolution_rules.h"

namespace {
constexpr std::array<const wchar_t*, 7> kMenuNames = {
    L"TAVRIN_SOURCE_MENU_ENGLISH", L"TAVRIN_SOURCE_MENU_GERMAN",  L"TAVRIN_SOURCE_MENU_FRENCH",
    L"TAVRIN_SOURCE_MENU_ITALIAN", L"TAVRIN_SOURCE_MENU_SPANISH", L"TAVRIN_SOURCE_MENU_DUTCH",
    L"TAVRIN_SOURCE_MENU_CHINESE",
};

// Items 1351 to 1359 in id order.
constexpr std::array<PaperLengthWidth, 9> kPaper = {{
    {11.0, 8.5},       // Letter
    {8.2677, 5.8268},  // A5
    {5.0, 3.0},        // Photo(3x5)
    {6.0, 4.0},        // Photo(4x6)
    {7.0, 5.0},        // Photo(5x7)
    {3.0, 5.0},        // Photo(5x3)
    {4.0, 6.0},        // Photo(6x4)
    {5.0, 7.0},        // Photo(7x5)
    {2.17, 3.58},      // Name Card
}};

// Gamma x 10 of the Output Matching codes 0 to 11.
constexpr std::array<int8_t, 12> kMonitorGamma = {18, 18, 18, 22, 22, 25, 25, 25, 25, 25, 25, 18};

constexpr uint16_t kPlainResolution = 5;
// Items 1219 to 1226.
constexpr std::array<MoreResolution, 8> kMoreResolutions = {{
    {kPlainResolution, 100, 100},
    {kPlainResolution, 200, 200},
    {kPlainResolution, 600, 600},
    {kPlainResolution, 1200, 1200},
    {1, 2400, 2400},
    {2, 2400, 4800},
    {3, 2400, 7200},
    {4, 2400, 9600},
}};

// A length on the preview, truncated, within what a window coordinate holds.
int32_t Pixels(double value) { return static_cast<int32_t>(TruncateInto(value, 0, 32767)); }

constexpr uint16_t kFeederResetResolution = 300;
constexpr uint16_t kOutOfRangeResetResolution = 600;
}  // namespace

const wchar_t* LanguageMenuName(uint16_t languageIndex) {
    return languageIndex < kMenuNames.size() ? kMenuNames[languageIndex] : kMenuNames[0];
}

std::optional<QuickSetting> QuickSettingFor(uint16_t id) {
    if (id == menu_cmd::kOcr) return QuickSetting{1, 300};
    if (id == menu_cmd::kFax) return QuickSetting{2, 200};
    return std::nullopt;
}

PreviewRect AreaOverFullBed(const PreviewRect& area, int32_t fullAreaHeight) {
    return {area.left, area.top, area.right, area.top + fullAreaHeight};
}

std::optional<PaperLengthWidth> SizePresetFor(uint16_t id) {
    // The upper bound follows the table's length: nine entries admit 1351 to 1359. 1353 gives
    // index 2, the 5.0 by 3.0 inch photo.
    if (id <= menu_cmd::kSizeA4 || id >= menu_cmd::kSizeA4 + 1 + kPaper.size()) return std::nullopt;
    return kPaper[id - menu_cmd::kSizeA4 - 1];
}

PreviewRect FrameOfPaper(const PreviewRect& area, int32_t fullWidth, int32_t fullHeight, const BedInches& bed,
                         const PaperLengthWidth& paper) {
    PreviewRect frame = area;
    // The negated comparison catches NaN as well as zero and negative sizes; the area then comes
    // back unchanged.
    if (!(bed.width > 0.0) || !(bed.length > 0.0)) return frame;
    // Each side is the paper's share of the bed: 11.0 inches on a bed 12.5 inches long and 500
    // pixels high gives 440.
    frame.bottom = frame.top + Pixels(fullHeight * paper.length / bed.length);
    frame.right = frame.left + Pixels(fullWidth * paper.width / bed.width);
    return frame;
}

std::optional<OutputMatching> OutputMatchingFor(uint16_t id) {
    if (id == menu_cmd::kOutputNone) return OutputMatching{0, kMonitorGamma[0]};
    if (id < menu_cmd::kMonitorFirst || id > menu_cmd::kMonitorLast) return std::nullopt;
    // Code 0 belongs to None, hence the + 1: 1314 becomes code 4, whose table entry 22 is a gamma
    // of 2.2.
    const auto code = static_cast<uint16_t>(id - menu_cmd::kMonitorFirst + 1);
    return OutputMatching{code, kMonitorGamma[code]};
}

uint16_t OutputMatchingItem(uint16_t outputMode) {
    return outputMode >= 1 && outputMode <= 11 ? static_cast<uint16_t>(menu_cmd::kMonitorFirst - 1 + outputMode)
                                               : menu_cmd::kOutputNone;
}

std::optional<uint16_t> FilterModeFor(uint16_t id) {
    if (id < menu_cmd::kFilterFirst || id > menu_cmd::kFilterLast) return std::nullopt;
    return static_cast<uint16_t>(id - menu_cmd::kFilterFirst);
}

std::optional<MoreResolution> MoreResolutionFor(uint16_t id) {
    if (id < menu_cmd::kMoreResFirst || id > menu_cmd::kMoreResLast) return std::nullopt;
    // The check above keeps the index within the eight entries: 1224 is index 5, a scan at 2400
    // shown as 4800.
    return kMoreResolutions[id - menu_cmd::kMoreResFirst];
}

std::optional<uint32_t> FeederPaperFor(uint16_t id) {
    // The ids jump from 1009 to 1015, so they are matched one by one instead of by offset.
    switch (id) {
        case menu_cmd::kAdfA4: return kPaperA4;
        case menu_cmd::kAdfLetter: return kPaperLetter;
        case menu_cmd::kAdfA5: return kPaperA5;
        case menu_cmd::kAdfB5: return kPaperB5;
        default: return std::nullopt;
    }
}

ResetResolution ResetResolutionRule(const ResetResolutionInput& in) {
    ResetResolution out{};
    // Checked against the range in force now, not the one returned: a remembered 1200 under a
    // range of 72 to 600 becomes 600. The feeder branch returns this value too but scans at its
    // own resolution.
    out.initialScanRes = in.initialScanRes >= in.resolutionMin && in.initialScanRes <= in.resolutionMax
                             ? in.initialScanRes
                             : kOutOfRangeResetResolution;
    if (in.feederInUse) {
        out.scanRes = kFeederResetResolution;
        out.resolutionMin = kResolutionMin;
        out.resolutionMax = kResolutionMaxFeeder;
        out.lineArt = true;
    } else {
        out.scanRes = out.initialScanRes;
        out.resolutionMin = in.initialMin;
        out.resolutionMax = in.initialMax;
    }
    return out;
}
