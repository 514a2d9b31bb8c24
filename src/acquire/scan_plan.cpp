/*
 * Turns the requested resolution, scan mode and frame into the scanner's window block and the scan
 * plan, and estimates whether a scan fits in memory and on disk. ChooseScanResolution goes first:
 * it stores the resolution, the interpolation and high-resolution flags and the corrected
 * interpolation code. DerivePlanSizes reads those back together with the scanner's reply, so it
 * has to run afterwards. Both finish their checks before they write, so a result of 0 leaves the
 * shared blocks, settings and plan as they were. Most other functions are pure calculations on
 * their arguments.
 */
#include "acquire/scan_plan.h"

#include <algorithm>
#include <limits>

#include "device/identify_rules.h"
#include "imaging/interpolation.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

namespace {

constexpr uint32_t kU16Max = std::numeric_limits<uint16_t>::max();

// The multiple must not be zero; 198 with multiple 12 becomes 204, and a value already on a
// multiple stays.
uint64_t RoundUp(uint64_t v, uint64_t multiple) { return (v + multiple - 1) / multiple * multiple; }

}  // namespace

uint16_t InterpolationCodeFor(uint32_t resolution) {
    switch (resolution) {
        case 2400: return 1;
        case 4800: return 2;
        case 7200: return 3;
        case 9600: return 4;
        default: return 0;
    }
}

// Counts the pixels a frame gives across with an error accumulator, then tests the resulting line
// size. Each unit adds res, and a pixel is counted when the sum passes base, at most one per unit.
// With base 0 every unit counts; with base and start 1200 and res 300 the first unit counts and
// then every fourth.
bool WidthAcceptable(uint32_t left, uint32_t right, uint16_t res, uint16_t scanMode,
                     uint32_t base, uint32_t start) {
    if (right <= left || res == 0) return false;
    int64_t count = 0;
    uint64_t acc = start;
    for (uint32_t u = left; u < right; ++u) {
        acc += res;
        if (acc > base) {
            ++count;
            acc -= base;
        }
    }
    // One-bit lines are tested in whole bytes, the others as the pixel count less 2. In grey, 102
    // pixels give 100 and pass, while 130 give 128 and fail; a result of 0 fails too, being a
    // multiple of 128.
    count = OneBitScanMode(scanMode) ? count / 8 : count - 2;
    const int64_t magnitude = count < 0 ? -count : count;
    return magnitude % 4 == 0 && magnitude % 128 != 0;
}

// Searches for the nearest acceptable width in one direction: wide frames lose units on the right,
// narrow ones grow. A grey frame from 0 to 100 with base 0 grows to 102 if it takes the growing
// branch. When nothing fits, the original edges come back with found false.
WidthFix FixScanWidth(uint32_t left, uint32_t right, uint16_t res, uint16_t scanMode,
                      uint32_t base, uint32_t start) {
    const WidthFix unchanged{left, right, false};
    if (right <= left || res == 0) return unchanged;
    uint32_t l = left, r = right;
    if (r - l > kNarrowFromRightAbove) {
        while (r > l + 1 && !WidthAcceptable(l, r, res, scanMode, base, start)) --r;
    } else {
        while (!WidthAcceptable(l, r, res, scanMode, base, start)) {
            // Growth goes right until the bed's edge and from there on to the left.
            if (r + 1 > kBedWidthUnits) {
                if (l == 0) return unchanged;  // the whole bed tried
                --l;
            } else {
                ++r;
            }
        }
    }
    // The narrowing loop also stops at a width of one unit, which may itself be unacceptable.
    if (!WidthAcceptable(l, r, res, scanMode, base, start)) return unchanged;
    return {l, r, true};
}

ResolutionChoice ChooseResolution(const ResolutionRequest& r) {
    ResolutionChoice c{};
    c.scanResolution = r.scanRes;
    // Descreening scans at the band limit whatever lower resolution is asked for; the reduction
    // maps then thin the image to the requested one.
    if (r.deMoire != 0 && r.filterMode == 0 && c.scanResolution < kDescreenBandLimit)
        c.scanResolution = kDescreenBandLimit;
    c.interpolating = (!r.nativeTransfer && c.scanResolution > kMaxScanResolution) ? 1u : 0u;
    // Half the requested resolution is scanned and interpolation supplies the rest: 2400 becomes
    // 1200. A half that is still too high is cut by the cap below.
    if (c.interpolating) c.scanResolution = static_cast<uint16_t>(r.scanRes / 2);
    // Codes 1 to 4 name an interpolated resolution and count only while this scan interpolates:
    // without it such a code is one left from an earlier choice (a profile written after an
    // interpolated scan) and is dropped, so that nothing planned, announced or recorded later
    // reads it. Code 5 (a plain resolution from the menu) names no interpolation and stays.
    const bool namesInterpolation = r.dpiScale >= interp::kTimes2 && r.dpiScale <= interp::kTimes8;
    c.interpolationCode = r.dpiScale;
    // The mismatch counts both ways: an interpolating scan whose code is outside 1 to 4 also gets
    // the default code.
    if (namesInterpolation != (c.interpolating != 0)) c.interpolationCode = interp::kDefault;
    // A native transfer never interpolates, so a resolution above the maximum is simply lowered
    // here.
    c.scanResolution = std::min(c.scanResolution, kMaxScanResolution);
    c.highResolutionMode = (c.scanResolution > kAcrossResolution) ? 1u : 0u;
    return c;
}

// An unknown mode returns 0 and leaves out untouched.
int CompositionOf(uint16_t scanMode, Composition& out) {
    switch (scanMode) {
        case kModeLineArt: out = {0, 1}; return 1;
        case kModeHalftone: out = {1, 0}; return 1;
        case kModeGrey: out = {2, 8}; return 1;
        case kModeColour: out = {3, 24}; return 1;
        default: return 0;
    }
}

int ChooseScanResolution(ScanFrame& frame, bool textBridgeHost) {
    Composition comp{};
    if (!CompositionOf(g_settings.scanMode, comp)) return 0;
    const uint16_t scanRes = GetScanRes();
    if (scanRes == 0 || frame.right <= frame.left || frame.bottom <= frame.top) return 0;
    // The window block stores each edge in 16 bits, so a larger value would be cut off silently.
    if (frame.right > kU16Max || frame.bottom > kU16Max) return 0;

    Block& b = g_blocks.setWindow;
    b.setU16(cmd::set_window::kLeft, static_cast<uint16_t>(frame.left));
    b.setU16(cmd::set_window::kTop, static_cast<uint16_t>(frame.top));
    b.setU16(cmd::set_window::kRight, static_cast<uint16_t>(frame.right));
    b.setU16(cmd::set_window::kBottom, static_cast<uint16_t>(frame.bottom));
    b.setU8(cmd::set_window::kOne, 1);
    // Base 0 makes FixScanWidth count one pixel per frame unit, whatever the resolution; 1200
    // makes the count follow the resolution.
    const uint32_t widthBase = textBridgeHost ? 1200 : 0;

    const ResolutionChoice c = ChooseResolution({scanRes, g_settings.scanMode, g_settings.deMoire,
                                                 g_settings.filterMode,
                                                 g_caps.xferMechIndex == kTransferNative, g_settings.dpiScale});
    g_settings.dpiScale = c.interpolationCode;
    g_plan.scanResolution = c.scanResolution;
    g_plan.interpolating = c.interpolating;
    g_plan.highResolutionMode = c.highResolutionMode;

    const WidthFix fix = FixScanWidth(frame.left, frame.right, c.scanResolution,
                                      g_settings.scanMode, widthBase, widthBase);
    // The corrected edges go to the caller's frame as well as the block, so that later size
    // calculations use the width really scanned.
    if (fix.found && fix.left < fix.right) {
        frame.left = fix.left;
        frame.right = fix.right;
        b.setU16(cmd::set_window::kLeft, static_cast<uint16_t>(fix.left));
        b.setU16(cmd::set_window::kRight, static_cast<uint16_t>(fix.right));
    }
    b.setU16(cmd::set_window::kResolution, c.scanResolution);
    b.setU8(cmd::set_window::kComposition, comp.composition);
    // Halftone has depth 0 in the table, which leaves the block's bits-per-pixel byte as it is.
    if (comp.depth != 0) b.setU8(cmd::set_window::kBitsPerPixel, comp.depth);
    return 1;
}

uint32_t PixelsOfLine(uint32_t lineBytes, uint16_t scanMode) {
    switch (scanMode) {
        case kModeLineArt:
        case kModeHalftone: return lineBytes * 8;
        case kModeGrey: return lineBytes;
        case kModeColour: return lineBytes / 3;
        default: return 0;
    }
}

bool ReplyHasImage(const ScannerReply& reply, uint16_t scanMode) {
    return reply.lines != 0 && reply.bytesPerLine >= (scanMode == kModeColour ? 3u : 1u);
}

bool FrameYieldsImage(const ScanFrame& frame, uint16_t scanResolution, uint16_t scanMode) {
    if (frame.right <= frame.left || frame.bottom <= frame.top) return false;
    // Across the bed the resolution stops at kAcrossResolution, while the line count below uses
    // the full scan resolution.
    const uint64_t across = std::min(scanResolution, kAcrossResolution);
    const uint64_t lines = uint64_t{frame.bottom - frame.top} * scanResolution / kModelCode;
    const uint64_t pixels = uint64_t{frame.right - frame.left} * across / kModelCode;
    const bool bitonal = scanMode == kModeLineArt || scanMode == kModeHalftone;
    // A one-bit frame needs at least 8 pixels across, since 7 would not fill a byte.
    return lines >= 1 && (bitonal ? pixels / 8 : pixels) >= 1;
}

int DerivePlanSizes(const ScannerReply& reply) {
    const uint16_t mode = g_settings.scanMode;
    const bool colour = mode == kModeColour;
    // One byte of colour is a third of a pixel and divides to 0, so colour needs its own exemption
    // from this test for unknown modes.
    if (PixelsOfLine(1, mode) == 0 && !colour) return 0;
    if (!ReplyHasImage(reply, mode)) return 0;
    if (reply.lines > kU16Max || reply.bytesPerLine > kU16Max) return 0;
    const uint64_t scanResolution = g_plan.scanResolution;
    const uint64_t scanRes = GetScanRes();
    if (scanResolution == 0 || scanRes == 0) return 0;
    const bool interpolating = g_plan.interpolating != 0;
    const bool highRes = g_plan.highResolutionMode != 0;
    const uint16_t code = g_settings.dpiScale;
    const uint64_t f = interpolating ? InterpolationFactor(code) : 1;
    if (f == 0) return 0;

    const uint64_t sbpl = reply.bytesPerLine;
    uint64_t outBytes = sbpl, delivered = sbpl;
    // Above kAcrossResolution the scanner's line has too few pixels and is stretched to the scan
    // resolution. At twice that limit, a 100-byte colour line holds 33 whole pixels, becomes 66
    // pixels or 198 bytes, and is rounded to 204, or stays 198 when interpolating. Dividing by 3
    // first keeps pixels whole.
    if (highRes) {
        if (colour) {
            const uint64_t multiple = interpolating ? 6 : 12;
            outBytes = RoundUp(3 * (sbpl / 3 * scanResolution / kAcrossResolution), multiple);
            delivered = RoundUp(3 * (sbpl / 3 * scanRes / kAcrossResolution), multiple);
        } else {
            const uint64_t multiple = interpolating ? 2 : 4;
            outBytes = RoundUp(scanResolution * sbpl / kAcrossResolution, multiple);
            delivered = RoundUp(scanRes * sbpl / kAcrossResolution, multiple);
        }
    }
    // This replaces the row size computed above: interpolation widens the stretched line by f,
    // just as it multiplies the line count.
    if (interpolating) delivered = f * outBytes;
    const uint64_t imageLength = f * reply.lines;
    // The limit keeps the cast from wrapping an oversized line into a small, plausible one.
    const uint64_t pixels = PixelsOfLine(static_cast<uint32_t>(std::min<uint64_t>(outBytes, UINT32_MAX)), mode);
    const uint64_t dibRow = (outBytes + 3) / 4 * 4;
    // An interpolated image has f times the resolution it was scanned at.
    const uint64_t outputResolution = interpolating ? f * scanResolution : scanRes;
    // The plan holds several of these sizes in 16 bits, so they are all checked before the first
    // is stored.
    if (outBytes > kU16Max || dibRow > kU16Max || pixels > kU16Max || pixels == 0 ||
        delivered > UINT32_MAX || imageLength > UINT32_MAX || outputResolution > kU16Max)
        return 0;

    g_plan.scannerBytesPerLine = reply.bytesPerLine;
    g_plan.scannerLines = reply.lines;
    g_plan.linesToScan = static_cast<uint16_t>(reply.lines);
    g_plan.rawLineBytes = static_cast<uint16_t>(reply.bytesPerLine);
    g_plan.imageLength = static_cast<uint32_t>(imageLength);
    g_plan.outputResolution = static_cast<uint16_t>(outputResolution);
    g_plan.outputBytesPerLine = static_cast<uint32_t>(outBytes);
    g_plan.deliveredBytesPerRow = static_cast<uint32_t>(delivered);
    g_plan.pixelsPerLine = static_cast<uint16_t>(pixels);
    g_plan.dibRowBytes = static_cast<uint16_t>(dibRow);
    return 1;
}

uint8_t SpeedByteBeforeWindow(uint8_t velocity, const SpeedRules& r) {
    uint8_t v = velocity;
    if (r.transparencyUnit)
        v = static_cast<uint8_t>(v | ((r.filmKind & 0x7) << 4) | ((r.negative & 0x1) << 7));
    // Clears the low four bits and keeps the film bits. Velocity 0x05 with film kind 3 and the
    // negative flag gives 0xB5, then 0xB0, and 0xB2 if the next condition holds.
    v = static_cast<uint8_t>(v & 0xF0);
    if (!r.englishEdition && !r.feederInUse && (r.scanMode == kModeLineArt || r.scanMode == kModeGrey))
        v = static_cast<uint8_t>(v | 2);
    return v;
}

PacingChoice ChoosePacing(bool normalSpeed, bool englishEdition, uint16_t scanMode,
                          bool feederInUse, uint16_t scanRes, uint32_t deMoire) {
    if (normalSpeed || englishEdition) return {0, 0, false};
    // Pacing needs all three conditions, with 400 itself still included; it is meant for line art
    // and grey without the feeder.
    if ((scanMode == kModeLineArt || scanMode == kModeGrey) && !feederInUse && scanRes <= 400)
        return {1, 1, deMoire == 0};
    return {0, 0, false};
}

void SetPacing(uint16_t scanRes, uint16_t scanMode) {
    if (scanRes == 0) return;
    // The wait shrinks as the resolution rises: 300 gives 11 ms after the fraction is dropped.
    g_plan.pacingWaitMs = static_cast<uint32_t>(40000.0 / (scanRes * 11.5));
    const bool grey = scanMode == kModeGrey;
    if (scanRes > 350) g_plan.pacingPeriod = grey ? 8 : 100;
    else if (scanRes > 250) g_plan.pacingPeriod = grey ? 6 : 4;
    else if (scanRes > 150) g_plan.pacingPeriod = grey ? 4 : 2;
}

bool ScanFeasible(double widthInches, uint32_t scanRes, uint16_t scanMode, uint16_t dpiScale) {
    // Written as a negation so that a NaN width is refused too.
    if (!(widthInches > 0.0) || scanRes == 0) return false;
    const double pixels = scanRes * widthInches;
    const bool colour = scanMode == kModeColour;
    if (pixels >= (colour ? 10666.0 : 32000.0)) return false;
    double lineBytes = pixels;
    if (colour) lineBytes = pixels * 3;
    else if (OneBitScanMode(scanMode)) lineBytes = pixels / 8;
    else if (scanMode != kModeGrey) return false;
    if (!(lineBytes > 0.0)) return false;
    // Counts the whole lines that fit in 65536 bytes: grey at 300 and 8.5 inches takes 2550 bytes
    // a line, so 25 fit.
    uint64_t lines = static_cast<uint64_t>(65536.0 / lineBytes);
    // Interpolation takes lines in groups of twice the code, so 25 lines become 24 with code 1. If
    // less than one group fits, the result is 0 and the scan is refused.
    if (dpiScale >= 1 && dpiScale <= 4) lines = lines / (2u * dpiScale) * (2u * dpiScale);
    return lines != 0;
}

// Accepts the frame's edges in either order. In grey at 300, a frame of 8.5 by 11 inches gives
// 2550 by 3300 pixels, or 8415000 bytes.
uint64_t EstimateImageBytes(const ScanFrame& frame, uint32_t resolution, uint16_t scanMode) {
    const double width =
        static_cast<double>(frame.right > frame.left ? frame.right - frame.left : frame.left - frame.right) /
        kModelCode;
    const double length =
        static_cast<double>(frame.bottom > frame.top ? frame.bottom - frame.top : frame.top - frame.bottom) /
        kModelCode;
    const uint64_t across = static_cast<uint64_t>(resolution * width);
    uint64_t bytes = static_cast<uint64_t>(static_cast<double>(across) * (resolution * length));
    // One-bit pixels are packed over the whole image, not row by row, so row padding is not part
    // of the estimate.
    if (OneBitScanMode(scanMode)) bytes = (bytes + 7) / 8;
    else if (scanMode == kModeColour) bytes *= 3;
    return bytes;
}

// Other file formats give 0, which CompareFreeSpace can never find too little for.
uint64_t DiskNeedBytes(uint16_t fileFormat, uint64_t imageBytes) {
    uint64_t header = 0;
    if (fileFormat == kFileFormatTiff) header = kTiffHeaderBytes;
    else if (fileFormat == kFileFormatBmp) header = kBmpHeaderBytes;
    else return 0;
    return header + imageBytes + kDiskReserveBytes;
}

DiskCheck CompareFreeSpace(uint64_t freeBytes, uint64_t needBytes) {
    // The marker for an unreadable amount is itself a number, so it is tested before any
    // comparison of sizes.
    if (freeBytes == kFreeSpaceUnreadable) return DiskCheck::kUnreadable;
    return freeBytes < needBytes ? DiskCheck::kTooLittle : DiskCheck::kEnough;
}

// FormatDiskAmount takes 32 bits; without the limit, 5 GiB would wrap round and read as 1 GiB.
uint32_t ShownAmount(uint64_t bytes) {
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max() - 1;
    return static_cast<uint32_t>(std::min(bytes, kMax));
}
