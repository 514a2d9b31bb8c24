/*
 * Computes and encodes headers for bottom-up bitmaps, packs image lines into padded rows, and
 * locates the palette and pixels of a bitmap block being read. For writing, BmpLayoutOf settles
 * offsets and size before EncodeBmpHeader writes anything, and EncodeDibHeader adds the part
 * shared with native bitmaps. For reading, DibPixelOffset builds on DibPaletteEntries and yields 0
 * for a block it cannot place.
 */
#include "files/bmp_layout.h"

#include <algorithm>
#include <cstring>

#include "shared/pixel_rows.h"

uint32_t DibHeaderBytes(ImageKind kind) { return dib::kInfoHeaderBytes + 4 * PaletteEntries(kind); }

size_t EncodeDibHeader(const FileImage& image, std::span<uint8_t> out) {
    const uint32_t bytes = DibHeaderBytes(image.kind);
    // The height field is signed: a larger line count would read as negative, which means a
    // top-down bitmap.
    if (!DescribableImage(image) || image.lines > INT32_MAX || out.size() < bytes) return 0;
    // The zero fill also supplies the fields not set below, among them compression (0 is
    // uncompressed) and each palette entry's fourth byte.
    std::fill(out.begin(), out.begin() + bytes, uint8_t{0});
    const uint32_t entries = PaletteEntries(image.kind);
    PutField(out, dib::kSize, dib::kInfoHeaderBytes);
    PutField(out, dib::kWidth, WidthPixels(image.kind, image.lineBytes));
    PutField(out, dib::kHeight, image.lines);
    PutField(out, dib::kPlanes, 1);
    PutField(out, dib::kBitCount, BitsPerPixel(image.kind));
    PutField(out, dib::kClrUsed, entries);
    // Grey: entry i is (i, i, i); bilevel: black then white; stored as B G R 0.
    const uint32_t step = entries == 2 ? 255 : 1;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t level = static_cast<uint8_t>(i * step);
        uint8_t* entry = out.data() + dib::kInfoHeaderBytes + 4 * i;
        entry[0] = entry[1] = entry[2] = level;
    }
    return bytes;
}

int BmpLayoutOf(const FileImage& image, BmpLayout& out) {
    if (!DescribableImage(image)) return 0;
    const uint64_t offBits = bmp::kFileHeaderBytes + DibHeaderBytes(image.kind);
    const uint64_t rowBytes = BitmapRowBytes(image.lineBytes);
    // Computed in 64 bits, so that an oversized file is noticed here instead of wrapping to a
    // small size.
    const uint64_t fileSize = offBits + rowBytes * image.lines;
    if (fileSize > UINT32_MAX) return 0;
    out = {static_cast<uint32_t>(offBits), static_cast<uint32_t>(rowBytes), static_cast<uint32_t>(fileSize)};
    return 1;
}

size_t EncodeBmpHeader(const FileImage& image, std::span<uint8_t> out) {
    BmpLayout layout{};
    if (!BmpLayoutOf(image, layout) || out.size() < layout.offBits) return 0;
    std::fill(out.begin(), out.begin() + bmp::kFileHeaderBytes, uint8_t{0});
    PutField(out, bmp::kType, bmp::kSignature);
    PutField(out, bmp::kFileSize, layout.fileSize);
    PutField(out, bmp::kOffBits, layout.offBits);
    if (EncodeDibHeader(image, out.subspan(bmp::kFileHeaderBytes)) == 0) return 0;
    return layout.offBits;
}

uint64_t BmpRowOffset(const BmpLayout& layout, uint32_t lines, uint32_t line) {
    return layout.offBits + uint64_t{layout.rowBytes} * (lines - 1 - line);
}

void PackBitmapRow(ImageKind kind, const uint8_t* line, uint32_t lineBytes, uint8_t* row,
                   uint32_t rowBytes) {
    if (kind == ImageKind::kColour) {
        const uint32_t pixels = lineBytes / 3;
        SwapRedBlue(line, row, pixels);
        // Three pixels fill 9 bytes of a 12-byte row, leaving 3 to clear. rowBytes must not be
        // below lineBytes, or the unsigned difference wraps.
        std::memset(row + 3 * pixels, 0, rowBytes - 3 * pixels);
    } else {
        std::memcpy(row, line, lineBytes);
        std::memset(row + lineBytes, 0, rowBytes - lineBytes);
    }
}

int PackBitmapRows(ImageKind kind, std::span<const uint8_t> lines, uint32_t lineBytes,
                   uint32_t count, uint32_t rowBytes, std::span<uint8_t> out) {
    // All sizes are checked before the first row is written, so a refusal leaves the output
    // untouched.
    if (rowBytes < lineBytes || uint64_t{count} * lineBytes > lines.size() ||
        uint64_t{count} * rowBytes > out.size())
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        PackBitmapRow(kind, lines.data() + size_t{i} * lineBytes, lineBytes,
                      out.data() + size_t{count - 1 - i} * rowBytes, rowBytes);
    }
    return 1;
}

uint32_t DibPaletteEntries(std::span<const uint8_t> dib) {
    if (dib.size() < dib::kCoreHeaderBytes) return 0;
    const uint32_t headerSize = GetField(dib, dib::kSize);
    uint32_t bitCount = 0;
    uint32_t used = 0;
    if (headerSize == dib::kCoreHeaderBytes) {
        bitCount = GetField(dib, dib::kCoreBitCount);
    } else {
        if (dib.size() < dib::kInfoHeaderBytes) return 0;
        bitCount = GetField(dib, dib::kBitCount);
        used = GetField(dib, dib::kClrUsed);
    }
    // A core header has no such field, so used is still 0 there and the bit count decides.
    if (used != 0) return used;
    switch (bitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

uint32_t DibPixelOffset(std::span<const uint8_t> dib) {
    if (dib.size() < dib::kCoreHeaderBytes) return 0;
    const uint32_t headerSize = GetField(dib, dib::kSize);
    // Accepts the 12-byte core header or one of at least 40 bytes that fits in the block; sizes
    // between are refused.
    if (headerSize != dib::kCoreHeaderBytes && (headerSize < dib::kInfoHeaderBytes || dib.size() < headerSize))
        return 0;
    const uint32_t entryBytes = headerSize == dib::kCoreHeaderBytes ? 3 : 4;
    // The entry count comes from the block itself and may be huge, hence 64 bits. An 8-bit bitmap
    // with biClrUsed 0 and a 40-byte header gives 40 + 4 x 256 = 1064.
    const uint64_t offset = headerSize + uint64_t{entryBytes} * DibPaletteEntries(dib);
    return offset > dib.size() ? 0 : static_cast<uint32_t>(offset);
}
