// Any bytes as the preview bitmap file: the loader either refuses them or builds a block that its
// readers (the checked view, the display path in every mode and depth, automatic framing and the
// frame balance) walk without leaving it. The same bytes are also taken as a block that did not
// come from the loader.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/document_area.h"
#include "imaging/frame_balance.h"
#include "imaging/preview_display.h"
#include "imaging/preview_image.h"

namespace {

void ReadEverything(std::span<const uint8_t> block, std::span<const uint8_t> data) {
    PreviewPixels image{};
    if (!PreviewPixelsOf(block, image)) return;
    PreviewRect area{};
    FindDocumentArea(image, area);

    // A frame and a window taken from the input's first bytes.
    const auto at = [&](size_t k) -> int32_t { return k < data.size() ? static_cast<int8_t>(data[k]) * 5 : 0; };
    ColourBalanceTables tables{};
    SetIdentityColourBalance(tables);
    BalanceFromFrame(image, {at(20), at(21), at(22) + 300, at(23) + 500}, tables);
    BalanceFromFrame(image, {0, 0, kBedPreviewWidth - 1, kBedPreviewHeight - 1}, tables);

    PreviewDrawRequest request{};
    request.toneGroups = {ToneGroup{0, 0, 10, 0}, ToneGroup{static_cast<int8_t>(at(24)), 0, 10, 0},
                          ToneGroup{0, static_cast<int8_t>(at(25)), 10, 0}, ToneGroup{0, 0, 22, 0}};
    request.balance = tables;
    request.view = PreviewWindowView{at(26) + 316, at(27) + 533, 5, 5, 20, static_cast<uint16_t>(data.size() % 3),
                                     at(28), at(29), (data.size() & 4) != 0};
    for (const uint16_t mode : {kModeLineArt, kModeHalftone, kModeGrey, kModeColour})
        for (const uint32_t bits : {8u, 24u}) {
            request.scanMode = mode;
            PreparedPreview out{};
            if (!PreparePreview(block, request, bits, out)) continue;
            PreviewPixels shown{};
            if (!PreviewPixelsOf(out.dib, shown)) abort();  // what is drawn is a readable bitmap
            const PreviewBlit& b = out.blit;
            if (b.srcX < 0 || b.srcY < 0 || b.srcX + b.srcWidth > static_cast<int32_t>(shown.width) ||
                b.srcY + b.srcHeight > static_cast<int32_t>(shown.height) || b.destWidth < 0 || b.destHeight < 0)
                abort();  // the stretch stays inside the image
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    std::vector<uint8_t> block;
    PreviewRefusal why = PreviewRefusal::kNone;
    if (BuildPreviewBlock(input, block, &why)) {
        PreviewPixels image{};
        if (!PreviewPixelsOf(block, image)) abort();  // the loader builds only blocks its readers take
        ReadEverything(block, input);
    } else if (why == PreviewRefusal::kNone || !block.empty()) {
        abort();  // a refusal says why and leaves nothing
    }
    ReadEverything(input, input);
    return 0;
}
