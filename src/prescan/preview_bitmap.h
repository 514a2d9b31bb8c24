// The preview bitmap "TVRC0000.BMP": a 24-bit bottom-up Windows bitmap of 36 pixels per inch of
// the bed, rows B G R padded to 4 bytes, the first scanned line as the top row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "prescan/preview_plan.h"

// The file header and the information header (54 bytes) of the plan's bitmap; the bytes
// written, 0 when `out` is too small.
size_t EncodePreviewHeaders(const PreviewPlan& plan, std::span<uint8_t> out);

// Turns the first `assembledLines` lines of the scan (R G B, 3 x pixels bytes each, consecutive
// in `assembled`) into the bitmap's rows in `image` (plan.imageBytes): bottom-up, B G R. A
// halved plan makes every bitmap pixel the mean (rounded) of the up to 2 x 2 scanned pixels it
// covers. Rows that no delivered line reaches keep what `image` holds (the caller's zero-filled
// memory: black). 0 when a buffer is smaller than the plan says.
int PlacePreviewRows(const PreviewPlan& plan, std::span<const uint8_t> assembled, uint32_t assembledLines,
                     std::span<uint8_t> image);
