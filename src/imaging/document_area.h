// Automatic framing: after a preview that a host starts, the document is found on the bed as the
// area where bright pixels gather. Specks and thin lines (runs of up to 3 bright pixels along a row
// or a column) are ignored.
#pragma once
#include <cstdint>

#include "imaging/preview_image.h"

// A pixel is bright when any of its bytes reaches this.
inline constexpr uint8_t kDocumentBrightness = 60;
// Runs of this many bright pixels or fewer are cleared; rows and columns need more to count.
inline constexpr uint32_t kDocumentShortRun = 3;
// The area when no document is found across or down.
inline constexpr PreviewRect kNoDocumentArea{100, 0, 200, 100};

// Finds the document area of a 24-bit preview, in preview pixels of the bed (top-down). A
// direction without a document takes the fixed edges of kNoDocumentArea. 1 with `area` filled;
// 0 (area untouched) for an image of another depth or when memory runs out.
int FindDocumentArea(const PreviewPixels& image, PreviewRect& area);
// The same on the loaded preview image (Windows shell); 0 also when none is loaded.
int FindDocumentArea(PreviewRect& area);
