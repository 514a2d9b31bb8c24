// Rules behind the small control operations that need no operating system.
#pragma once
#include <cstdint>
#include <optional>

#include "acquire/scan_plan.h"
#include "shared/twain.h"

inline constexpr uint32_t kMemXferMinimum = 32768;
inline constexpr uint32_t kMemXferMaximum = 65536;

// Rows of the delivered row length that one memory strip must hold: interpolated strips
// come in multiples of 2 x code rows (2 for code 0), one-bit strips lose two rows.
uint32_t StripRowsNeeded(const ScanPlan& plan, uint16_t scanMode, uint16_t dpiScale);

// The buffer sizes answered to DAT_SETUPMEMXFER. With a planned image (`imagePlanned`)
// the minimum holds one strip of it, and the maximum and preferred sizes are not below it.
TW_SETUPMEMXFER MemXferSetupFor(bool imagePlanned, const ScanPlan& plan, uint16_t scanMode, uint16_t dpiScale);

// The frame a host's layout frame becomes. One whose right or bottom edge is 0 asks for the
// default frame and is kept as given; any other becomes the frame that will be scanned, its
// edges in order and inside the bed (8.5 x 14 inches). Nothing when that leaves no area.
std::optional<TW_FRAME> LayoutFrameToScan(const TW_FRAME& frame);
bool SameFrame(const TW_FRAME& a, const TW_FRAME& b);

// The file-format index that a file set-up of `format` selects: file transfers are written as
// TIFF or BMP, so any other format selects none.
std::optional<uint8_t> FileSetupFormatIndex(uint16_t format);
