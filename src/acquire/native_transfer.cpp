/*
 * Lays out a packed bitmap in memory and works on its rows. The header is written first, then read
 * back into a view that holds the row address, size and depth; placing, inverting and mirroring
 * rows all go through that view and rely on its bounds having been checked against the block.
 */
#include "acquire/native_transfer.h"

#include <algorithm>
#include <cstring>

#include "files/bmp_layout.h"
#include "imaging/byte_ops.h"
#include "imaging/line_filters.h"
#include "shared/scan_settings.h"

int DibViewOf(std::span<uint8_t> block, DibView& view) {
    const uint32_t offset = DibPixelOffset(block);
    if (offset == 0) return 0;
    const bool core = GetField(block, dib::kSize) == dib::kCoreHeaderBytes;
    const uint32_t width = core ? GetField(block, dib::kCoreWidth) : GetField(block, dib::kWidth);
    const int32_t height = core ? static_cast<int16_t>(GetField(block, dib::kCoreHeight))
                                : static_cast<int32_t>(GetField(block, dib::kHeight));
    const uint16_t bits = static_cast<uint16_t>(core ? GetField(block, dib::kCoreBitCount) : GetField(block, dib::kBitCount));
    // A negative height, which marks a top-down bitmap, is refused because the row placement
    // counts from the bottom.
    if (height <= 0 || width == 0 || bits == 0 || bits > 32) return 0;
    // Rows are padded to four bytes: 33 one-bit pixels give (33 + 31) / 32 * 4 = 8 bytes.
    const uint64_t rowBytes = (uint64_t{bits} * width + 31) / 32 * 4;
    if (offset + rowBytes * static_cast<uint32_t>(height) > block.size()) return 0;
    view = {block.data() + offset, width, static_cast<uint32_t>(height), bits, static_cast<uint32_t>(rowBytes)};
    return 1;
}

uint64_t NativeDibBytes(ImageKind kind, uint32_t lineBytes, uint32_t lines) {
    if (kind == ImageKind::kNone) return 0;
    return uint64_t{DibHeaderBytes(kind)} + uint64_t{BitmapRowBytes(lineBytes)} * lines;
}

int WriteNativeDibHeader(std::span<uint8_t> block, ImageKind kind, uint32_t lineBytes, uint32_t lines) {
    const uint64_t bytes = NativeDibBytes(kind, lineBytes, lines);
    // Zero bytes means an image kind without a bitmap form.
    if (bytes == 0 || bytes > block.size()) return 0;
    return EncodeDibHeader({kind, lineBytes, lines, 0}, block) != 0;
}

void PlaceDibRow(const DibView& view, ImageKind kind, uint32_t imageLine, const uint8_t* line, uint32_t lineBytes) {
    if (imageLine >= view.height) return;
    const uint32_t bytes = std::min(lineBytes, view.rowBytes);
    PackBitmapRow(kind, line, bytes, view.Row(view.height - 1 - imageLine), view.rowBytes);
}

bool ByteFilterApplies(uint16_t bitCount) { return bitCount == 8 || bitCount == 24; }

void InvertDibRow(const DibView& view, uint32_t row) {
    if (row < view.height) InvertLines(view.Row(row), view.rowBytes, 1);
}

void MirrorDibRow(const DibView& view, uint32_t row) {
    if (row >= view.height) return;
    uint8_t* r = view.Row(row);
    switch (view.bitCount) {
        case 1: {
            // The pixels' bytes mirror as a line does, which puts the unused low bits of the last
            // byte in front; moving the row up by that many bits puts the pixels back at the start
            // and clears the unused bits at the end.
            const uint32_t bytes = (view.width + 7) / 8;
            const uint32_t spare = bytes * 8 - view.width;
            MirrorLine(r, bytes, kModeLineArt);
            // For 13 pixels, bytes is 2 and spare 3: each byte moves up by 3 and takes the top 3
            // bits of the next. Going upwards, r[i + 1] is still unshifted when it is read.
            if (spare != 0)
                for (uint32_t i = 0; i < bytes; ++i)
                    r[i] = static_cast<uint8_t>((r[i] << spare) | (i + 1 < bytes ? r[i + 1] >> (8 - spare) : 0));
            break;
        }
        case 8: MirrorLine(r, view.width, kModeGrey); break;
        // The length counts pixel bytes, not rowBytes, so padding is not mirrored into the image.
        case 24: MirrorLine(r, 3 * view.width, kModeColour); break;
        default: break;
    }
}
