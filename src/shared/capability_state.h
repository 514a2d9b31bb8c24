// Host-side values kept by capability negotiation beside the scan settings, and the
// constant value tables the indexes point into.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "shared/twain.h"

struct CapabilityState {
    uint8_t xferMechIndex;
    uint8_t pixelTypeIndex;
    uint8_t unitsIndex;
    uint8_t fileFormatIndex;
    uint8_t resolutionIndex;  // shared by X and Y
    uint16_t supportedSizeIndex;
    int16_t brightness;  // -1000 .. 1000
    int16_t contrast;    // -1000 .. 1000
    uint32_t autoFeed;   // not reset at open
};

extern CapabilityState g_caps;

// One value table: its item type, values (index 0 first) and default index.
struct ValueTable {
    TW_UINT16 itemType;
    std::span<const uint16_t> values;
    uint8_t defaultIndex;
};

namespace captable {
inline constexpr uint16_t kXferMechValues[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
inline constexpr uint16_t kPixelTypeValues[] = {0, 1, 2, 3};  // BW, grey, RGB, palette
inline constexpr uint16_t kUnitsValues[] = {0, 1, 2, 3, 4, 5};
inline constexpr uint16_t kFileFormatValues[] = {0, 1, 2, 3};  // TIFF, PICT, BMP, XBM
// Whole parts of the FIX32 resolutions; listed to hosts as TWTY_UINT32.
inline constexpr uint16_t kResolutionValues[] = {75, 100, 150, 200, 300, 400, 500, 600};
inline constexpr uint16_t kSupportedSizeValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

inline constexpr ValueTable kXferMech{TWTY_UINT16, kXferMechValues, 2};
inline constexpr ValueTable kPixelType{TWTY_UINT16, kPixelTypeValues, 2};
inline constexpr ValueTable kUnits{TWTY_UINT16, kUnitsValues, 0};
inline constexpr ValueTable kFileFormat{TWTY_UINT16, kFileFormatValues, 0};
inline constexpr ValueTable kResolution{TWTY_UINT32, kResolutionValues, 1};
inline constexpr ValueTable kSupportedSize{TWTY_UINT16, kSupportedSizeValues, 0};
}  // namespace captable

// Index of `value` in the table, if it is there.
std::optional<uint8_t> TableIndexOf(const ValueTable& table, uint16_t value);
// The table entry at `index`; the default entry when a stored index is out of range.
uint16_t TableValueAt(const ValueTable& table, uint32_t index);

// All six indexes back to their tables' defaults at once (MSG_RESET of any capability).
void ResetCapabilityIndexes();
// The values of a freshly opened session: indexes, brightness and contrast (autoFeed stays).
void ResetCapabilityDefaults();
