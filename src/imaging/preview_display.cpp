/*
 * Turns a stored preview bitmap into one ready to stretch onto a display, with the rectangles for
 * the stretch. PreparePreview drives it: it refreshes the shared tone tables, works out the
 * rectangles, then keeps the bitmap as stored, sends a copy through the tables, or reduces the
 * pixels to 8-bit indices. DisplayIndex and DisplayPalette must agree on the index layout, since
 * one's result is looked up in the other.
 */
#include "imaging/preview_display.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/byte_ops.h"
#include "imaging/tone_tables.h"

// Halftone turns a pixel white when its mean exceeds 4 * m + 2, so a flat mean of 128 lights the
// 32 entries below 32, half of the block.
const std::array<std::array<uint8_t, 8>, 8> kDitherMatrix = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

namespace {

bool Zoomed(uint16_t zoomView) { return zoomView == 1 || zoomView == 2; }

// One channel of the colour dither: the value moved by the matrix, cut to its level's step,
// centred in the step and moved back.
int32_t DitherChannel(int32_t value, int32_t m, int32_t stepMask, int32_t halfStep) {
    // With step 32, the value 120 gives 96 + 16 = 112 (level 3) at m = 0 but 128 + 16 - 10 = 134
    // (level 4) at m = 10, so a flat area mixes both levels. Near the top the clamp matters: 250
    // at m = 10 reaches 262.
    return ClampToByte(((value + m) & ~stepMask) + halfStep - m);
}

// The 256-colour image: the 40-byte header with 8 bits per pixel, the palette, rows of width
// bytes padded to 4.
void BuildPaletteImage(const PreviewPixels& source, uint16_t scanMode, std::vector<uint8_t>& dib) {
    const uint32_t rowBytes = (source.width + 3) / 4 * 4;
    const size_t pixelOffset = kInfoHeaderBytes + 256 * 4;
    // The zero fill also supplies what is not written below: compression 0 (uncompressed), the
    // fourth byte of each palette entry and the row padding.
    dib.assign(pixelOffset + static_cast<size_t>(rowBytes) * source.height, 0);
    const auto put32 = [&dib](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) dib[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put32(0, kInfoHeaderBytes);
    put32(4, source.width);
    put32(8, source.height);
    dib[12] = 1;  // planes
    dib[14] = 8;  // bits per pixel
    put32(20, rowBytes * source.height);
    put32(32, 256);
    const std::array<PaletteColour, 256> palette = DisplayPalette(scanMode);
    for (size_t e = 0; e < palette.size(); ++e) {
        dib[kInfoHeaderBytes + 4 * e] = palette[e].blue;
        dib[kInfoHeaderBytes + 4 * e + 1] = palette[e].green;
        dib[kInfoHeaderBytes + 4 * e + 2] = palette[e].red;
    }
    for (uint32_t row = 0; row < source.height; ++row) {
        const uint8_t* in = source.rows.data() + static_cast<size_t>(row) * source.rowBytes;
        uint8_t* out = dib.data() + pixelOffset + static_cast<size_t>(row) * rowBytes;
        for (uint32_t x = 0; x < source.width; ++x, in += 3) out[x] = DisplayIndex(scanMode, in[0], in[1], in[2], row, x);
    }
}

}  // namespace

PreviewBlit PreviewBlitOf(const PreviewWindowView& view, uint32_t imageWidth, uint32_t imageHeight) {
    PreviewBlit blit{};
    // The floor of 0 also keeps the upper bound of the zoomX clamp below from falling under its
    // lower bound, which std::clamp does not allow.
    blit.destWidth = std::max(view.windowWidth - 2 * view.borderWidth, 0);
    blit.destHeight = std::max(view.windowHeight - view.captionHeight - 2 * view.borderHeight + 1, 0);
    const auto width = static_cast<int32_t>(imageWidth);
    const auto height = static_cast<int32_t>(imageHeight);
    if (!Zoomed(view.zoomView)) {
        blit.srcWidth = width;
        blit.srcHeight = height;
        return blit;
    }
    blit.srcWidth = width / 2;
    blit.srcHeight = height / 2;
    int32_t x = std::clamp(view.zoomX, 0, blit.destWidth / 2);
    x = std::min(x, width - blit.destWidth / 2);
    int32_t y = blit.destHeight / 2;
    // Source y counts from the bottom row, so scrolling down lowers it: with destHeight 400, no
    // scroll gives 200, a scroll of 300 gives 100, and 400 or more gives 0.
    if (view.scrollY > 0) y = view.scrollY < blit.destHeight ? blit.destHeight - view.scrollY : 0;
    // Until here x and y are window pixels; in a window shrunk to 7/8 they are scaled back up, so
    // 175 becomes 200.
    if (view.shrunk) {
        x = static_cast<int32_t>(int64_t{x} * 8 / 7);
        y = static_cast<int32_t>(int64_t{y} * 8 / 7);
    }
    // The half that is shown never reaches past the image, whatever the window's sizes.
    blit.srcX = std::clamp(x, 0, width - blit.srcWidth);
    blit.srcY = std::clamp(y, 0, height - blit.srcHeight);
    return blit;
}

bool DrawsTrueColour(uint32_t displayBits, uint16_t scanMode) { return displayBits > 8 && scanMode == kModeColour; }

void PrepareDisplayLookup(uint16_t scanMode, std::span<const ToneGroup, 4> groups, DisplayLookup& lookup) {
    BuildToneTables(scanMode, groups);
    const ToneTable* order[] = {&g_toneTables.blue, &g_toneTables.green, &g_toneTables.red, &g_toneTables.master};
    // The order must match the offsets in DisplayLookup's accessors.
    for (size_t k = 0; k < 4; ++k) std::memcpy(lookup.tables.data() + 256 * k, order[k]->data(), 256);
}

void ApplyDisplayTables(std::span<uint8_t> rows, uint32_t width, uint32_t height, uint32_t rowBytes,
                        const DisplayLookup& lookup, const ColourBalanceTables& balance) {
    // The tone step and the balance step (BGR order) folded into one table per byte.
    std::array<uint8_t, 256> blue{}, green{}, red{};
    // Tone comes first and its result indexes the balance table: if they map 10 to 20 and 20 to
    // 25, the folded entry 10 is 25. The master table is not applied.
    for (size_t i = 0; i < 256; ++i) {
        blue[i] = balance.blue[lookup.blue()[i]];
        green[i] = balance.green[lookup.green()[i]];
        red[i] = balance.red[lookup.red()[i]];
    }
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* px = rows.data() + static_cast<size_t>(row) * rowBytes;
        for (uint32_t x = 0; x < width; ++x, px += 3) {
            px[0] = blue[px[0]];
            px[1] = green[px[1]];
            px[2] = red[px[2]];
        }
    }
}

std::array<PaletteColour, 256> DisplayPalette(uint16_t scanMode) {
    std::array<PaletteColour, 256> p{};
    for (uint32_t i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        // Each colour entry is the middle of its step: index 0x6D holds red 3, green 3 and blue 1,
        // giving 112, 112, 96.
        if (scanMode == kModeColour)
            p[i] = {static_cast<uint8_t>((i & 0xE0) + 16), static_cast<uint8_t>(((i >> 2) & 7) * 32 + 16),
                    static_cast<uint8_t>((i & 3) * 64 + 32)};
        else if (OneBitScanMode(scanMode))
            p[i] = i == 1 ? PaletteColour{255, 255, 255} : PaletteColour{0, 0, 0};
        else
            p[i] = {v, v, v};
    }
    return p;
}

uint8_t DisplayIndex(uint16_t scanMode, uint8_t b, uint8_t g, uint8_t r, uint32_t row, uint32_t pixel) {
    const int32_t m = kDitherMatrix[row % 8][pixel % 8];
    switch (scanMode) {
        // The weights add up to 255, so a neutral grey keeps its value and turns white from 128
        // up.
        case kModeLineArt: return (28 * b + 150 * g + 77 * r) / 255 >= 128 ? 1 : 0;
        case kModeHalftone: return 4 * m + 2 < (b + g + r) / 3 ? 1 : 0;
        case kModeColour: {
            const int32_t rd = DitherChannel(r, m, 0x1F, 16);
            const int32_t gd = DitherChannel(g, m, 0x1F, 16);
            const int32_t bd = DitherChannel(b, m, 0x3F, 32);
            // Red takes the top three bits, green the next three and blue the low two, so levels
            // 3, 3 and 1 pack into 0x6D.
            return static_cast<uint8_t>((rd & 0xE0) | ((gd >> 5) << 2) | (bd >> 6));
        }
        default: return static_cast<uint8_t>((b + g + r) / 3);
    }
}

int PreparePreview(std::span<const uint8_t> block, const PreviewDrawRequest& request, uint32_t displayBits,
                   PreparedPreview& out) {
    PreviewPixels image{};
    if (!PreviewPixelsOf(block, image)) return 0;
    DisplayLookup lookup{};
    PrepareDisplayLookup(request.scanMode, request.toneGroups, lookup);
    out.blit = PreviewBlitOf(request.view, image.width, image.height);
    try {
        if (image.bitsPerPixel != 24) {
            out.dib.assign(block.begin(), block.end());
            out.kind = PreviewDrawKind::kAsStored;
            return 1;
        }
        std::vector<uint8_t> copy;
        PreviewPixels shown = image;
        if (request.scanMode == kModeColour) {
            copy.assign(block.begin(), block.end());
            // The copy is byte for byte, so the rows' offset in the block holds in it too. From
            // here shown points into copy, which must stay alive and unresized until
            // BuildPaletteImage has read it.
            const size_t rowsAt = static_cast<size_t>(image.rows.data() - block.data());
            ApplyDisplayTables(std::span<uint8_t>(copy).subspan(rowsAt, image.rows.size()), image.width,
                               image.height, image.rowBytes, lookup, request.balance);
            shown.rows = std::span<const uint8_t>(copy).subspan(rowsAt, image.rows.size());
        }
        // This is true only in colour mode, where copy has been filled above; in other modes copy
        // is empty.
        if (DrawsTrueColour(displayBits, request.scanMode)) {
            out.dib = std::move(copy);
            out.kind = PreviewDrawKind::kTrueColour;
            return 1;
        }
        BuildPaletteImage(shown, request.scanMode, out.dib);
        out.kind = PreviewDrawKind::kPalette;
        return 1;
    } catch (const std::bad_alloc&) {
        // The blit is already set by now, so callers must go by the return value.
        out.dib.clear();
        return 0;
    }
}
