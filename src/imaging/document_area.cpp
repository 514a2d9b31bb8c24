#include "imaging/document_area.h"

#include <new>
#include <vector>

namespace {

// Clears every run of 1 .. kDocumentShortRun set flags along one line of the mask (`count`
// flags, `stride` apart).
void ClearShortRuns(uint8_t* line, uint32_t count, size_t stride) {
    uint32_t run = 0;
    for (uint32_t k = 0; k <= count; ++k) {
        if (k < count && line[k * stride]) {
            ++run;
            continue;
        }
        if (run != 0 && run <= kDocumentShortRun)
            for (uint32_t j = k - run; j < k; ++j) line[j * stride] = 0;
        run = 0;
    }
}

// The first index whose count exceeds the short run, 0 when none does.
uint32_t FirstCounted(const std::vector<uint32_t>& counts) {
    for (uint32_t k = 0; k < counts.size(); ++k)
        if (counts[k] > kDocumentShortRun) return k;
    return 0;
}

// The last such index, searching back towards 0.
uint32_t LastCounted(const std::vector<uint32_t>& counts) {
    for (uint32_t k = static_cast<uint32_t>(counts.size()) - 1; k > 0; --k)
        if (counts[k] > kDocumentShortRun) return k;
    return 0;
}

struct Edges {
    int32_t first, last;
};
// The edges of one direction on the bed: the found ones scaled from the image's `size` pixels to
// the bed's `bed`, or the fixed ones when the first is not before the last.
Edges EdgesOnBed(uint32_t first, uint32_t last, int32_t bed, uint32_t size, Edges fixed) {
    if (first >= last) return fixed;
    return {static_cast<int32_t>(int64_t{first} * bed / size), static_cast<int32_t>(int64_t{last} * bed / size)};
}

}  // namespace

int FindDocumentArea(const PreviewPixels& image, PreviewRect& area) {
    if (image.bitsPerPixel != 24 || image.width == 0 || image.height == 0) return 0;
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    std::vector<uint8_t> mask;
    std::vector<uint32_t> rowCounts, columnCounts;
    try {
        mask.resize(static_cast<size_t>(w) * h);
        rowCounts.resize(h);
        columnCounts.resize(w);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    for (uint32_t row = 0; row < h; ++row) {
        const uint8_t* px = image.rows.data() + static_cast<size_t>(row) * image.rowBytes;
        uint8_t* line = mask.data() + static_cast<size_t>(row) * w;
        for (uint32_t x = 0; x < w; ++x, px += 3)
            line[x] = px[0] >= kDocumentBrightness || px[1] >= kDocumentBrightness || px[2] >= kDocumentBrightness;
    }
    // Rows first; the columns see what the rows left.
    for (uint32_t row = 0; row < h; ++row) ClearShortRuns(mask.data() + static_cast<size_t>(row) * w, w, 1);
    for (uint32_t x = 0; x < w; ++x) ClearShortRuns(mask.data() + x, h, w);

    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t set = mask[static_cast<size_t>(row) * w + x];
            rowCounts[row] += set;
            columnCounts[x] += set;
        }

    const uint32_t left = FirstCounted(columnCounts);
    const uint32_t right = LastCounted(columnCounts);
    const uint32_t firstRow = FirstCounted(rowCounts);  // rows count from the bottom
    const uint32_t lastRow = LastCounted(rowCounts);
    const uint32_t top = h - lastRow - 1;
    const uint32_t bottom = h - firstRow - 1;

    const Edges across = EdgesOnBed(left, right, kBedPreviewWidth, w, {kNoDocumentArea.left, kNoDocumentArea.right});
    const Edges down = EdgesOnBed(top, bottom, kBedPreviewHeight, h, {kNoDocumentArea.top, kNoDocumentArea.bottom});
    area = PreviewRect{across.first, down.first, across.last, down.last};
    return 1;
}
