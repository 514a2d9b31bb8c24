/*
 * Works out sizes and scales as plain arithmetic, with no window calls. PreviewSizeFor takes its
 * bed in inches and goes through TruncateInto; the others stand alone.
 */
#include "ui/window_geometry.h"

#include <cmath>

bool FrameViewUsable(const FrameView& v) {
    // Infinity passes the test against 0.0, so finiteness is checked as well.
    return v.area.right > v.area.left && v.area.bottom > v.area.top && v.inchesPerPixelX > 0.0 &&
           v.inchesPerPixelY > 0.0 && std::isfinite(v.inchesPerPixelX) && std::isfinite(v.inchesPerPixelY);
}

PaperInches FeederPaperInches(uint32_t feederPaperSize) {
    constexpr double kMmPerInch = 25.4;
    switch (feederPaperSize) {
        case kPaperLetter: return {8.5, 11.0};
        case kPaperA5: return {148 / kMmPerInch, 210 / kMmPerInch};
        case kPaperB5: return {182 / kMmPerInch, 257 / kMmPerInch};
        default: return {210 / kMmPerInch, 297 / kMmPerInch};
    }
}

int64_t TruncateInto(double value, int64_t lo, int64_t hi) {
    // The negated test also catches NaN, and both limits are settled before the cast, which is
    // undefined for a double out of range.
    if (!(value > static_cast<double>(lo))) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(value);
}

BedInches BedFor(uint16_t bedType, bool transparencyInUse) {
    if (transparencyInUse) return {8.0, 10.0};
    return bedType == 0 ? BedInches{8.5, 14.0} : BedInches{8.5, 11.5};
}

PreviewClientSize PreviewSizeFor(const BedInches& bed, int32_t screenHeight) {
    PreviewClientSize size{static_cast<int32_t>(TruncateInto(bed.width * kPreviewPixelsPerInch, 0, 32767)),
                           static_cast<int32_t>(TruncateInto(bed.length * kPreviewPixelsPerInch, 0, 32767)), false};
    // A bed of 8.5 x 14 gives 306 x 504; on a screen 480 high it becomes 267 x 441.
    if (screenHeight < size.height) {
        size.width = size.width * 7 / 8;
        size.height = size.height * 7 / 8;
        size.shrunk = true;
    }
    return size;
}
