// What the scanner window's size and position fields show: the frame's width, length and top-left
// corner in the chosen unit, and the estimated image size.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ui/window_geometry.h"

// Values of UnitFlag (and entries of the unit list); an unknown value counts as inches.
inline constexpr uint32_t kUnitInches = 0;
inline constexpr uint32_t kUnitPixels = 1;
inline constexpr uint32_t kUnitCm = 2;
inline constexpr uint32_t kUnitMm = 3;

// Factor from inches to the unit: 1, the resolution, 2.54, 25.4.
double UnitPerInch(uint32_t unitFlag, uint32_t resolution);
// A value in the unit as the fields show it: "%4.2f", or truncated whole pixels.
std::wstring UnitValueText(double value, uint32_t unitFlag);
// The unit's name in the string table (656 to 659).
uint16_t UnitNameStringId(uint32_t unitFlag);

struct SizeDisplayInput {
    FrameView view;
    uint32_t unitFlag;
    uint32_t resolution;       // the effective resolution
    uint16_t scanMode;
    bool feederInUse;          // present and selected: the paper size replaces the frame's
    uint32_t feederPaperSize;
};
struct SizeDisplay {
    double x, y;               // top-left corner of the frame in the unit
    double width, length;      // in the unit
    double widthInches;        // kept for the scan's width test
    uint64_t imageBytes;       // estimated image size
};
// Nothing (the fields keep their texts) while the area has no width or height. A zoomed view
// shows half the distances and a quarter of the bytes; the feeder's paper size is not halved.
std::optional<SizeDisplay> ComputeSizeDisplay(const SizeDisplayInput& in);

struct PositionDisplay {
    double x, y;               // in the unit
};
// The corner clipped to the area (no normalisation of a reversed frame); halved only in the
// zoomed view 1.
std::optional<PositionDisplay> ComputePositionDisplay(const FrameView& view, uint32_t unitFlag,
                                                      uint32_t resolution);

struct SizeTexts {
    std::wstring x, y, width, length;
    std::wstring imageKilobytes;  // imageBytes / 1024, "%4.2f"
};
SizeTexts FormatSizeDisplay(const SizeDisplay& d, uint32_t unitFlag);
