/*
 * Turns a scan plan into the TWAIN image description: resolution first, then the line width
 * written back into the plan, then the delivered size and the sample layout. The size rules run in
 * sequence and a later one replaces an earlier result, so their order decides which wins.
 */
#include "acquire/image_info.h"

#include "shared/scan_settings.h"

uint32_t g_report1201Mark;

namespace {
struct Samples {
    int16_t samplesPerPixel;
    int16_t bitsPerSample[3];
    int16_t bitsPerPixel;
    int16_t pixelType;
};

Samples SamplesOf(uint16_t scanMode) {
    switch (scanMode) {
        case kModeLineArt:
        case kModeHalftone: return {1, {1, 0, 0}, 1, static_cast<int16_t>(TWPT_BW)};
        case kModeGrey: return {1, {8, 0, 0}, 8, static_cast<int16_t>(TWPT_GRAY)};
        case kModeColour: return {3, {8, 8, 8}, 24, static_cast<int16_t>(TWPT_RGB)};
        // An unknown mode reports zero samples and zero bits, though its pixel type still reads as
        // TWPT_BW.
        default: return {0, {0, 0, 0}, 0, static_cast<int16_t>(TWPT_BW)};
    }
}
}  // namespace

TW_IMAGEINFO ComputeImageInfo(const ImageInfoInput& in, ScanPlan& plan) {
    // The interpolation code counts only for an image that is interpolated; such an image has
    // the resolution the planning made it with.
    const bool interpolated = plan.interpolating != 0;
    const bool multiplied = interpolated && in.dpiScale >= 2 && in.dpiScale <= 4;
    uint32_t res = in.scanRes;
    if (in.winFaxHost && in.scanRes == 198) res = 200;
    if (interpolated) res = plan.outputResolution;
    // Assigned last so that 1201 wins over the other resolutions; the size below does not depend
    // on it.
    if (in.report1201) res = 1201;

    const uint32_t d = in.modelCode == 600 ? 600 : 800;
    const uint32_t scanRes = in.scanRes;
    const uint32_t even = scanRes & ~1u;
    // With d = 800 the limit is 3202 in high resolution mode and 3199 otherwise, so 3200 itself is
    // rescaled here only in that mode.
    const uint32_t upper = plan.highResolutionMode ? 4 * d + 2 : 4 * d - 1;
    if (plan.interpolating && even > 2 * d && even <= upper) {
        // The plan is changed in place, so a second call with the same plan would scale it again.
        // With d = 800, 2400 dpi and 6800 pixels this gives 1200 * 6800 / 800 = 10200, which the
        // interpolation below doubles.
        plan.pixelsPerLine = static_cast<uint16_t>((scanRes / 2) * plan.pixelsPerLine / d);
    } else if (!plan.interpolating && scanRes > d && scanRes <= 2 * d) {
        plan.pixelsPerLine = static_cast<uint16_t>(plan.pixelsPerLine * scanRes / d);
    }

    TW_IMAGEINFO info{};
    info.XResolution = TW_FIX32{static_cast<TW_INT16>(res), 0};
    info.YResolution = info.XResolution;

    const bool colour = in.scanMode == kModeColour;
    int32_t width = plan.pixelsPerLine;
    int32_t length = plan.linesToScan;
    if (plan.interpolating) {
        width *= 2;
        length *= 2;
    }
    if (plan.deMoireReduction) {
        width = colour ? plan.reducedLineBytes / 3 : plan.reducedLineBytes;
        length = plan.reducedLines;
        // The reduced image has the resolution that was asked for, not the scan's.
        if (plan.reducedResolution != 0 && !interpolated && !in.report1201) {
            info.XResolution = TW_FIX32{static_cast<TW_INT16>(plan.reducedResolution), 0};
            info.YResolution = info.XResolution;
        }
    }
    if (multiplied) {
        // Starts again from the plan's counts instead of the doubled width: code 3 turns 1000
        // pixels into 6000.
        width = plan.pixelsPerLine * in.dpiScale * 2;
        length = plan.linesToScan * in.dpiScale * 2;
    }
    if (plan.highResolutionMode) {
        // The delivered row is counted in bytes; one-bit rows hold eight pixels a byte.
        const uint32_t row = plan.deliveredBytesPerRow;
        // A row of 300 bytes is 100 colour pixels, 2400 one-bit pixels or 300 grey ones.
        width = static_cast<int32_t>(colour ? row / 3 : OneBitScanMode(in.scanMode) ? row * 8 : row);
        length = static_cast<int32_t>(plan.imageLength);
    }
    info.ImageWidth = width;
    info.ImageLength = length;

    const Samples s = SamplesOf(in.scanMode);
    info.SamplesPerPixel = s.samplesPerPixel;
    for (int i = 0; i < 3; ++i) info.BitsPerSample[i] = s.bitsPerSample[i];
    info.BitsPerPixel = s.bitsPerPixel;
    info.Planar = 0;
    info.PixelType = s.pixelType;
    info.Compression = 0;
    return info;
}
