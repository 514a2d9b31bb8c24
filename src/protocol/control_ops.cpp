/*
 * Works out transfer buffer sizes, the file-format index and the frame to scan from the arguments
 * and constant tables, without touching session state. Frame edges are turned into 64-bit counts
 * of 1/65536 inch, ordered and clamped in that form, then turned back.
 */
#include "protocol/control_ops.h"

#include <algorithm>
#include <utility>

#include "device/identify_rules.h"
#include "shared/capability_state.h"
#include "shared/scan_settings.h"

uint32_t StripRowsNeeded(const ScanPlan& plan, uint16_t scanMode, uint16_t dpiScale) {
    uint32_t rows = 1;
    // Code 3 with a one-bit mode needs 2 x 3 + 2 = 8 rows; without interpolation it needs 1 + 2 =
    // 3.
    if (plan.interpolating) rows = (dpiScale >= 1 && dpiScale <= 4) ? 2u * dpiScale : 2u;
    if (OneBitScanMode(scanMode)) rows += 2;
    return rows;
}

TW_SETUPMEMXFER MemXferSetupFor(bool imagePlanned, const ScanPlan& plan, uint16_t scanMode, uint16_t dpiScale) {
    TW_SETUPMEMXFER setup{kMemXferMinimum, kMemXferMaximum, kMemXferMaximum};
    if (!imagePlanned) return setup;
    // Multiplied in 64 bits and capped, so a huge strip cannot wrap to a small minimum.
    const uint64_t strip = static_cast<uint64_t>(StripRowsNeeded(plan, scanMode, dpiScale)) * plan.deliveredBytesPerRow;
    const auto minimum = static_cast<uint32_t>(std::min<uint64_t>(strip, UINT32_MAX));
    setup.MinBufSize = std::max(setup.MinBufSize, minimum);
    // A strip of 80000 bytes lifts all three sizes to 80000; one of 15000 leaves 32768 and 65536.
    setup.MaxBufSize = std::max(setup.MaxBufSize, setup.MinBufSize);
    setup.Preferred = setup.MaxBufSize;
    return setup;
}

std::optional<uint8_t> FileSetupFormatIndex(uint16_t format) {
    if (format != TWFF_TIFF && format != TWFF_BMP) return std::nullopt;
    return TableIndexOf(captable::kFileFormat, format);
}

namespace {
constexpr int64_t kFixOne = 65536;
// Multiplying before dividing keeps the half inch: 8.5 inches become 557056.
constexpr int64_t kBedWidthFix = int64_t{kBedWidthUnits} * kFixOne / kModelCode;
constexpr int64_t kBedLengthFix = int64_t{kBedLengthUnits} * kFixOne / kModelCode;

// The fraction always adds, so -0.5 is Whole -1 with Frac 32768.
int64_t FixValue(const TW_FIX32& v) { return int64_t{v.Whole} * kFixOne + v.Frac; }
// Only values of 0 ... 14 inches come back here, so the whole part always fits.
TW_FIX32 FixOf(int64_t v) { return {static_cast<TW_INT16>(v / kFixOne), static_cast<TW_UINT16>(v % kFixOne)}; }
}  // namespace

std::optional<TW_FRAME> LayoutFrameToScan(const TW_FRAME& frame) {
    if (FixValue(frame.Right) == 0 || FixValue(frame.Bottom) == 0) return frame;
    const auto span = [](const TW_FIX32& a, const TW_FIX32& b, int64_t limit) {
        // Edges 9 and 2 become 2 and 8.5; edges 9 and 10 both clamp to 8.5 and are refused below
        // as having no area.
        const int64_t low = std::clamp<int64_t>(std::min(FixValue(a), FixValue(b)), 0, limit);
        const int64_t high = std::clamp<int64_t>(std::max(FixValue(a), FixValue(b)), 0, limit);
        return std::pair{low, high};
    };
    const auto [left, right] = span(frame.Left, frame.Right, kBedWidthFix);
    const auto [top, bottom] = span(frame.Top, frame.Bottom, kBedLengthFix);
    if (left == right || top == bottom) return std::nullopt;
    return TW_FRAME{FixOf(left), FixOf(top), FixOf(right), FixOf(bottom)};
}

bool SameFrame(const TW_FRAME& a, const TW_FRAME& b) {
    const auto same = [](const TW_FIX32& p, const TW_FIX32& q) { return p.Whole == q.Whole && p.Frac == q.Frac; };
    return same(a.Left, b.Left) && same(a.Top, b.Top) && same(a.Right, b.Right) && same(a.Bottom, b.Bottom);
}
