// The Scan command's scan window (1/1200 inch) from the feeder's paper size or from the frame,
// and the paper length handed to the planning.
#pragma once
#include <cstdint>
#include <optional>

#include "ui/window_geometry.h"

// Units of the scan window per inch.
inline constexpr uint32_t kScanWindowUnitsPerInch = 1200;

struct ScanWindowUnits {
    uint16_t x0, y0, x1, y1;
};

// The feeder's window for a paper size, measured from its reference edge (unknown sizes as A4).
ScanWindowUnits FeederScanWindow(uint32_t feederPaperSize);

// The frame with left <= right and top <= bottom, left and top not outside the area. A frame
// reaching past the area's bottom ends there; one that starts below it becomes the one-line
// strip just above the area's bottom.
PreviewRect NormaliseScanFrame(const PreviewRect& frame, const PreviewRect& area);

struct ScanWindowInput {
    FrameView view;
    int32_t viewOriginLeft, viewOriginTop;  // the zoomed part's top-left in whole-bed pixels
    double bedLengthInches;
    bool feederInUse;                       // present and selected
    uint32_t feederPaperSize;
};
struct ScanWindowChoice {
    ScanWindowUnits window;
    PreviewRect frame;  // the normalised frame (the input's with the feeder in use)
};
// The window of step 4 of the Scan command: the feeder's paper, or the normalised frame
// converted from preview pixels (halved and offset by the view origin in a zoomed view).
// Nothing when the frame has to be converted and the area or scale is unusable.
std::optional<ScanWindowChoice> ChooseScanWindow(const ScanWindowInput& in);

// Paper length in eighths of an inch: areaHeight x bed length / full area height x 8, truncated;
// nothing for a full height that is not positive.
std::optional<uint16_t> PaperLengthEighths(int32_t areaHeight, int32_t fullAreaHeight, double bedLengthInches);

// The frame width the Scan command tests against the line buffer: |right - left| x
// inchesPerPixelX, halved in a zoomed view.
double ScanFrameWidthInches(const PreviewRect& frame, double inchesPerPixelX, uint16_t zoomView);
