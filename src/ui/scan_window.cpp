/*
 * Works out the region to scan, from fixed paper sizes for the feeder or from the frame drawn on
 * the preview. ChooseScanWindow picks the source; for a frame it calls NormaliseScanFrame, undoes
 * the zoom and then scales pixels to inches and units. The two remaining functions measure paper
 * length and frame width separately.
 */
#include "ui/scan_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/preview_frame.h"

namespace {
constexpr int64_t kMaxUnit = std::numeric_limits<uint16_t>::max();

// For example, 216 mm / 25.4 x 1200 is 10204.7, which becomes 10204.
uint16_t MillimetresToUnits(double mm) {
    return static_cast<uint16_t>(TruncateInto(mm / 25.4 * kScanWindowUnitsPerInch, 0, kMaxUnit));
}

struct FeederWindowMm {
    double x0, x1, y1;
};
FeederWindowMm FeederWindowOf(uint32_t paperSize) {
    switch (paperSize) {
        case kPaperLetter: return {2.1, 216, 277};
        case kPaperA5: return {36, 185, 208};
        case kPaperB5: return {36, 216, 255};
        default: return {8, 216, 295};
    }
}

uint16_t ToUnits(double edgePixels, double inchesPerPixel) {
    return static_cast<uint16_t>(TruncateInto(edgePixels * inchesPerPixel * kScanWindowUnitsPerInch, 0, kMaxUnit));
}
}  // namespace

ScanWindowUnits FeederScanWindow(uint32_t feederPaperSize) {
    const FeederWindowMm mm = FeederWindowOf(feederPaperSize);
    return {MillimetresToUnits(mm.x0), 0, MillimetresToUnits(mm.x1), MillimetresToUnits(mm.y1)};
}

PreviewRect NormaliseScanFrame(const PreviewRect& frame, const PreviewRect& area) {
    PreviewRect f = NormaliseFrame(frame);
    f.left = std::max(f.left, area.left);
    f.top = std::max(f.top, area.top);
    // Raising left or top may carry it past the opposite edge, so that edge follows and the frame
    // shrinks to nothing instead of turning over. The right edge is not limited to the area.
    f.right = std::max(f.right, f.left);
    f.bottom = std::max(f.bottom, f.top);
    // With an area bottom of 400, a frame starting at 450 becomes 398 to 399.
    if (f.top > area.bottom) {
        f.top = area.bottom - 2;
        f.bottom = f.top + 1;
    } else if (f.bottom > area.bottom) {
        f.bottom = area.bottom;
    }
    return f;
}

std::optional<ScanWindowChoice> ChooseScanWindow(const ScanWindowInput& in) {
    // Decided before the view is checked, so the feeder needs no usable preview.
    if (in.feederInUse) return ScanWindowChoice{FeederScanWindow(in.feederPaperSize), in.view.frame};
    const FrameView& v = in.view;
    // The negated comparison also rejects a NaN length.
    if (!FrameViewUsable(v) || !(in.bedLengthInches > 0.0)) return std::nullopt;
    const PreviewRect f = NormaliseScanFrame(v.frame, v.area);
    const bool zoomed = ZoomedView(v.zoomView);
    // Edges in whole-bed preview pixels from the area's top-left corner.
    const auto bedX = [&](int32_t edge) {
        const double fromArea = static_cast<double>(edge) - v.area.left;
        // A zoomed view shows each whole-bed pixel as two: an edge 100 pixels in, with the origin
        // at 50, maps to 100.
        return zoomed ? fromArea / 2 + in.viewOriginLeft : fromArea;
    };
    const auto bedY = [&](int32_t edge) {
        const double fromArea = static_cast<double>(edge) - v.area.top;
        return zoomed ? fromArea / 2 + in.viewOriginTop : fromArea;
    };
    // The vertical scale comes from the bed length and area height, not from the view's own
    // inchesPerPixelY.
    const double inchesPerPixelY = in.bedLengthInches / (v.area.bottom - v.area.top);
    const ScanWindowUnits w{ToUnits(bedX(f.left), v.inchesPerPixelX), ToUnits(bedY(f.top), inchesPerPixelY),
                            ToUnits(bedX(f.right), v.inchesPerPixelX), ToUnits(bedY(f.bottom), inchesPerPixelY)};
    return ScanWindowChoice{w, f};
}

std::optional<uint16_t> PaperLengthEighths(int32_t areaHeight, int32_t fullAreaHeight, double bedLengthInches) {
    if (fullAreaHeight <= 0 || areaHeight < 0 || !(bedLengthInches > 0.0)) return std::nullopt;
    // Half of a 14 inch bed, 350 of 700 pixels, gives 56 eighths.
    const double eighths = static_cast<double>(areaHeight) * bedLengthInches / fullAreaHeight * 8;
    return static_cast<uint16_t>(TruncateInto(eighths, 0, kMaxUnit));
}

double ScanFrameWidthInches(const PreviewRect& frame, double inchesPerPixelX, uint16_t zoomView) {
    // The absolute value matters because a frame that skipped normalising may have its edges
    // reversed.
    const double width = std::abs(static_cast<double>(frame.right) - frame.left) * inchesPerPixelX;
    return ZoomedView(zoomView) ? width / 2 : width;
}
