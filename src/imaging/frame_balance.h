// Colour balance from the framed part of a colour preview: per channel, where the darkest and the
// brightest 0.6 % of the framed pixels begin and where the median lies set the colour balance
// tables that the scan and the displayed preview go through.
#pragma once
#include <cstdint>

#include "imaging/colour_tables.h"
#include "imaging/preview_image.h"

// Frames of this many preview pixels or fewer are too small to measure.
inline constexpr uint32_t kSmallestBalanceFrame = 1999;
// A channel whose white point lies less than this above its black point has too little spread.
inline constexpr int32_t kLeastBalanceSpread = 80;

// Sets `tables` from the pixels of a 24-bit preview that lie under `frame` (preview pixels,
// top-down, edges included; clipped to the bed and mapped to the image's own pixels). 1 when the
// tables were set; 0, tables untouched, for an image of another depth, a frame of 1999 preview
// pixels or fewer on the bed, or a channel of too little spread.
int BalanceFromFrame(const PreviewPixels& image, const PreviewRect& frame, ColourBalanceTables& tables);
// The same on the loaded preview image (Windows shell); 0 also when none is loaded.
int BalanceFromFrame(const PreviewRect& frame, ColourBalanceTables& tables);
