#include "protocol/control_ops.h"

#include <algorithm>

#include "shared/capability_state.h"
#include "shared/scan_settings.h"

uint32_t StripRowsNeeded(const ScanPlan& plan, uint16_t scanMode, uint16_t dpiScale) {
    uint32_t rows = 1;
    if (plan.interpolating) rows = (dpiScale >= 1 && dpiScale <= 4) ? 2u * dpiScale : 2u;
    if (OneBitScanMode(scanMode)) rows += 2;
    return rows;
}

TW_SETUPMEMXFER MemXferSetupFor(bool imagePlanned, const ScanPlan& plan, uint16_t scanMode, uint16_t dpiScale) {
    TW_SETUPMEMXFER setup{kMemXferMinimum, kMemXferMaximum, kMemXferMaximum};
    if (!imagePlanned) return setup;
    const uint64_t strip = static_cast<uint64_t>(StripRowsNeeded(plan, scanMode, dpiScale)) * plan.deliveredBytesPerRow;
    const auto minimum = static_cast<uint32_t>(std::min<uint64_t>(strip, UINT32_MAX));
    setup.MinBufSize = std::max(setup.MinBufSize, minimum);
    setup.MaxBufSize = std::max(setup.MaxBufSize, setup.MinBufSize);
    setup.Preferred = setup.MaxBufSize;
    return setup;
}

std::optional<uint8_t> FileSetupFormatIndex(uint16_t format) {
    if (format != TWFF_TIFF && format != TWFF_BMP) return std::nullopt;
    return TableIndexOf(captable::kFileFormat, format);
}
