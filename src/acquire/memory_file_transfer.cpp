/*
 * Arithmetic for sizing transfer strips, describing the delivered image and naming the spool file.
 * Most of it rests on the interpolation factor, where 0 marks a code that yields nothing; the
 * sizing rules pass that on as a zero or false result, so callers must test for it before using a
 * size.
 */
#include "acquire/memory_file_transfer.h"

#include <algorithm>
#include <cctype>

#include "acquire/acquisition.h"

#include "shared/scan_settings.h"

uint32_t DeliveryFactor(bool interpolating, uint16_t code) {
    if (!interpolating) return 1;
    if (code <= 1) return 2;
    return code <= 4 ? 2u * code : 0u;
}

uint32_t ReadBackStripCapacity(const ReadBackInputs& in) {
    if (in.rowBytes == 0) return 0;
    uint32_t rows = std::min(in.hostLength / in.rowBytes, in.internalRows);
    // Tested before subtracting because the count is unsigned: 1 - 2 would wrap to a huge number
    // of rows.
    if (in.scanMode == kModeLineArt || in.scanMode == kModeHalftone) rows = rows > 2 ? rows - 2 : 0;
    if (in.interpolating) {
        const uint32_t multiple = in.code == 0 ? 2u : 2u * in.code;
        if (in.code > 4) return 0;
        // Leaves whole groups of interpolated rows. A 10000-byte buffer with 300-byte rows holds
        // 33; line art leaves 31, and code 3 cuts that to 30. Fewer rows than one group become 0.
        rows -= rows % multiple;
    }
    return rows;
}

bool HostBufferHoldsAStrip(uint32_t hostLength, const ScanPlan& plan, uint16_t scanMode, uint16_t code) {
    constexpr uint32_t kUnbounded = UINT32_MAX;
    const bool interpolating = plan.interpolating != 0;
    if (plan.spoolWholeImage) {
        // Multiplied in 64 bits so that an oversized row is refused below instead of wrapping to a
        // small one that seems to fit.
        const uint64_t rowBytes = uint64_t{DeliveryFactor(interpolating, code)} * plan.outputBytesPerLine;
        if (rowBytes > UINT32_MAX) return false;
        return ReadBackStripCapacity({hostLength, static_cast<uint32_t>(rowBytes), scanMode, interpolating, code,
                                      kUnbounded}) != 0;
    }
    const uint32_t reduced = plan.deMoireReduction ? plan.reducedLineBytes : 0u;
    const StripCapacity cap = ComputeStripCapacity(
        {hostLength, plan.deliveredBytesPerRow, reduced, scanMode, interpolating, code, kUnbounded});
    return cap.rows != 0 && cap.reducedRows != 0;
}

FileImage DeliveredImage(const DeliveredImageInputs& in) {
    const uint32_t f = DeliveryFactor(in.interpolating, in.code);
    const uint64_t lineBytes = uint64_t{f} * in.lineBytes;
    const uint64_t lines = uint64_t{f} * in.lines;
    const uint64_t resolution = uint64_t{f} * in.scanResolution;
    const ImageKind kind = ImageKindOf(in.scanMode);
    // The line limit keeps the row's bit count within 32 bits. Both factors are bounded before
    // they are multiplied, so the 64-bit product cannot overflow either.
    if (f == 0 || kind == ImageKind::kNone || lineBytes == 0 || lines == 0 || lineBytes > UINT32_MAX / 8 ||
        lines > UINT32_MAX || lineBytes * lines > UINT32_MAX)
        return {ImageKind::kNone, 0, 0, 0};
    return {kind, static_cast<uint32_t>(lineBytes), static_cast<uint32_t>(lines), static_cast<uint32_t>(resolution)};
}

uint32_t InputLinesFor(uint32_t rows, uint32_t factor) {
    if (factor == 0) return 0;
    // 31 rows at factor 6 need 5 input lines; 3 rows would round down to 0, so 1 is returned.
    return std::max<uint32_t>(rows / factor, 1);
}

namespace {

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

}  // namespace

std::string ChooseSpoolName(std::string_view directory, ImageKind kind, std::span<const std::string> hostNames) {
    const std::string_view stem = kind == ImageKind::kColour ? "Xfer_C" : "Xfer_G";
    // Ends because each number gives a different name and the host's list is finite. Whole paths
    // are compared as text, so the same file spelled through another path does not count as taken.
    for (uint32_t n = 0;; ++n) {
        std::string name(directory);
        name += stem;
        if (n != 0) name += std::to_string(n);
        name += ".Tmp";
        const bool taken = std::any_of(hostNames.begin(), hostNames.end(),
                                       [&](const std::string& host) { return SameName(name, host); });
        if (!taken) return name;
    }
}
