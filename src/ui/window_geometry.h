// The scanner window's geometry as plain values: the preview area, the scan frame on it and the
// scale between preview pixels and inches, and the document feeder's paper sizes.
#pragma once
#include <cstdint>

#include "imaging/preview_image.h"
#include "shared/scanner_window_state.h"

constexpr bool ZoomedView(uint16_t zoomView) { return zoomView != kViewWholeBed; }

// The frame as the user drew it (possibly reversed) on the preview area.
struct FrameView {
    PreviewRect frame;
    PreviewRect area;
    double inchesPerPixelX, inchesPerPixelY;
    uint16_t zoomView;
};
// The area has a width and a height, and the scale is positive.
bool FrameViewUsable(const FrameView& v);

// Paper sizes of the document feeder (feederPaperSize); any other value counts as A4.
inline constexpr uint32_t kPaperA4 = 401;
inline constexpr uint32_t kPaperLetter = 402;
inline constexpr uint32_t kPaperA5 = 404;
inline constexpr uint32_t kPaperB5 = 405;

struct PaperInches {
    double width, length;
};
PaperInches FeederPaperInches(uint32_t feederPaperSize);

// A double truncated towards zero into [lo, hi]; NaN gives lo.
int64_t TruncateInto(double value, int64_t lo, int64_t hi);

// The scannable bed in inches: 8.5 x 14 for bed type 0, 8.5 x 11.5 for the others, 8 x 10 with
// the transparency unit in use.
struct BedInches {
    double width, length;
};
BedInches BedFor(uint16_t bedType, bool transparencyInUse);

// The preview shows the bed at 36 pixels per inch; on a screen less high than that, 7/8 of it.
inline constexpr int32_t kPreviewPixelsPerInch = 36;
struct PreviewClientSize {
    int32_t width, height;
    bool shrunk;
};
PreviewClientSize PreviewSizeFor(const BedInches& bed, int32_t screenHeight);
