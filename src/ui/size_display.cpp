/*
 * Turns the frame drawn on the preview into the numbers and texts of the size and position fields.
 * The two Compute functions refuse an unusable view, scale preview pixels to inches by the view's
 * inches per pixel, and convert to the chosen unit last. FormatSizeDisplay then makes the texts
 * through UnitValueText. No state is kept between calls.
 */
#include "ui/size_display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "shared/scan_settings.h"
#include "shared/string_ids.h"

double UnitPerInch(uint32_t unitFlag, uint32_t resolution) {
    switch (unitFlag) {
        case kUnitPixels: return resolution;
        case kUnitCm: return 2.54;
        case kUnitMm: return 25.4;
        default: return 1.0;
    }
}

std::wstring UnitValueText(double value, uint32_t unitFlag) {
    char buffer[48];
    if (unitFlag == kUnitPixels) {
        // The limits are those of int32_t because long, which %ld prints, has only 32 bits on
        // Windows.
        const auto pixels = TruncateInto(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max());
        std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(pixels));
    } else {
        std::snprintf(buffer, sizeof buffer, "%4.2f", value);
    }
    return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

uint16_t UnitNameStringId(uint32_t unitFlag) {
    return static_cast<uint16_t>(str::kUnitListFirst + (unitFlag <= kUnitMm ? unitFlag : kUnitInches));
}

namespace {
// A quarter of the int64_t range leaves room for the later steps: tripling for colour or adding 7
// before the shift cannot overflow.
constexpr int64_t kMaxBytes = std::numeric_limits<int64_t>::max() / 4;

// Inches of the frame's corner from the area's top-left, halved in a zoomed view.
void CornerInches(const FrameView& v, int32_t originX, int32_t originY, bool halve, double& x, double& y) {
    x = (static_cast<double>(originX) - v.area.left) * v.inchesPerPixelX;
    y = (static_cast<double>(originY) - v.area.top) * v.inchesPerPixelY;
    if (halve) {
        x /= 2;
        y /= 2;
    }
}
}  // namespace

std::optional<SizeDisplay> ComputeSizeDisplay(const SizeDisplayInput& in) {
    const FrameView& v = in.view;
    if (!FrameViewUsable(v)) return std::nullopt;
    const bool zoomed = ZoomedView(v.zoomView);
    const PreviewRect& f = v.frame;
    // Widening to double before subtracting keeps edges far apart from overflowing int32_t; abs
    // accepts a frame drawn from right to left.
    const double widthPixels = std::abs(static_cast<double>(f.right) - f.left);
    const double lengthPixels = std::abs(static_cast<double>(f.bottom) - f.top);

    SizeDisplay d{};
    CornerInches(v, std::min(f.left, f.right), std::min(f.top, f.bottom), zoomed, d.x, d.y);
    double length = 0;
    bool halveSize = zoomed;
    if (in.feederInUse) {
        const PaperInches paper = FeederPaperInches(in.feederPaperSize);
        d.width = paper.width;
        length = paper.length;
        halveSize = false;
    } else {
        d.width = widthPixels * v.inchesPerPixelX;
        length = lengthPixels * v.inchesPerPixelY;
    }
    const double r = in.resolution;
    // The bytes need d.width and length in inches, so they are counted before the unit conversion
    // below. At 300 and 8.5 by 11 inches: 2550 across, times 3300, gives 8415000 pixels.
    const auto across = TruncateInto(r * d.width, 0, kMaxBytes);
    auto bytes = static_cast<uint64_t>(TruncateInto(static_cast<double>(across) * (r * length), 0, kMaxBytes));

    const double perInch = UnitPerInch(in.unitFlag, in.resolution);
    d.x *= perInch;
    d.y *= perInch;
    d.widthInches = d.width;
    d.width *= perInch;
    d.length = length * perInch;
    if (halveSize) {
        d.width /= 2;
        d.length /= 2;
        d.widthInches /= 2;
        bytes >>= 2;
    }
    // One-bit modes pack eight pixels to a byte, rounded up: 8415000 pixels take 1051875 bytes.
    // Colour takes three bytes a pixel, 25245000; other modes take one.
    if (OneBitScanMode(in.scanMode)) bytes = (bytes + 7) >> 3;
    else if (in.scanMode == kModeColour) bytes *= 3;
    d.imageBytes = bytes;
    return d;
}

std::optional<PositionDisplay> ComputePositionDisplay(const FrameView& view, uint32_t unitFlag,
                                                      uint32_t resolution) {
    if (!FrameViewUsable(view)) return std::nullopt;
    PositionDisplay p{};
    CornerInches(view, std::max(view.frame.left, view.area.left), std::max(view.frame.top, view.area.top),
                 view.zoomView == kViewZoomed, p.x, p.y);
    const double perInch = UnitPerInch(unitFlag, resolution);
    p.x *= perInch;
    p.y *= perInch;
    return p;
}

SizeTexts FormatSizeDisplay(const SizeDisplay& d, uint32_t unitFlag) {
    SizeTexts t;
    t.x = UnitValueText(d.x, unitFlag);
    t.y = UnitValueText(d.y, unitFlag);
    t.width = UnitValueText(d.width, unitFlag);
    t.length = UnitValueText(d.length, unitFlag);
    // kUnitInches only selects the two-decimal format here; 8415000 bytes show as 8217.77.
    t.imageKilobytes = UnitValueText(static_cast<double>(d.imageBytes) / 1024.0, kUnitInches);
    return t;
}
