/*
 * Encodes the bitmap headers from the plan and turns assembled RGB lines into bitmap rows. When
 * the plan is halved, pairs of lines are first averaged into a temporary line, which is then
 * packed like an unhalved one.
 */
#include "prescan/preview_bitmap.h"

#include <algorithm>
#include <vector>

size_t EncodePreviewHeaders(const PreviewPlan& plan, std::span<uint8_t> out) {
    return EncodeBmpHeader(FileImage{ImageKind::kColour, 3 * plan.width, plan.height, 0}, out);
}

namespace {

// One bitmap line (R G B) from the scanned lines `first` and, when there is one, `second`.
void HalveLines(const uint8_t* first, const uint8_t* second, uint32_t pixels, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        // An odd pixel count leaves one column for the last pixel: with 5 pixels and width 3, x =
        // 2 gives across = 1.
        const uint32_t across = std::min<uint32_t>(2, pixels - 2 * x);
        const uint32_t count = across * (second ? 2 : 1);
        for (uint32_t c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            for (uint32_t k = 0; k < across; ++k) {
                sum += first[3 * (2 * x + k) + c];
                if (second) sum += second[3 * (2 * x + k) + c];
            }
            // Adding half the count rounds to nearest: 10, 10, 11 and 11 sum to 42, and (42 + 2) /
            // 4 gives 11.
            out[3 * x + c] = static_cast<uint8_t>((sum + count / 2) / count);
        }
    }
}

}  // namespace

int PlacePreviewRows(const PreviewPlan& plan, std::span<const uint8_t> assembled, uint32_t assembledLines,
                     std::span<uint8_t> image) {
    const size_t lineBytes = size_t{3} * plan.pixels;
    const uint32_t delivered = std::min<uint32_t>(assembledLines, plan.lines);
    if (assembled.size() / lineBytes < delivered || image.size() < plan.imageBytes) return 0;
    const uint32_t step = plan.halved ? 2 : 1;
    // Rounding up keeps an unpaired last line: 5 delivered lines make 3 halved rows, the third
    // from one line.
    const uint32_t rows = std::min<uint32_t>(plan.height, (delivered + step - 1) / step);
    std::vector<uint8_t> halved(plan.halved ? size_t{3} * plan.width : 0);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* line = assembled.data() + size_t{r} * step * lineBytes;
        if (plan.halved) {
            const uint8_t* next = r * 2 + 1 < delivered ? line + lineBytes : nullptr;
            HalveLines(line, next, plan.pixels, plan.width, halved.data());
            line = halved.data();
        }
        // Row 0 goes to the end of the image because the bitmap is stored bottom-up.
        uint8_t* row = image.data() + size_t{plan.height - 1 - r} * plan.bitmap.rowBytes;
        PackBitmapRow(ImageKind::kColour, line, 3 * plan.width, row, plan.bitmap.rowBytes);
    }
    return 1;
}
