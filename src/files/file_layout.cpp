/*
 * Turns the description of a scanned image into TIFF, BMP and DIB header bytes, reorders scan
 * lines into bitmap rows, and finds the pixels inside an existing packed DIB. The encoders check
 * the image and the buffer size, zero their header area and then place values through PutField, so
 * fields they skip read as zero. The BMP encoder takes its sizes from BmpLayoutOf and lets
 * EncodeDibHeader fill what follows the file header. No state is kept between calls.
 */
#include "files/file_layout.h"

#include <algorithm>
#include <cstring>

#include "shared/scan_settings.h"

// Makes no bounds check of its own, so callers must compare the buffer size with the header size
// beforehand.
void PutField(std::span<uint8_t> out, ByteField field, uint32_t value) {
    for (uint32_t i = 0; i < field.width; ++i) out[field.offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetField(std::span<const uint8_t> in, ByteField field) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < field.width; ++i) value |= static_cast<uint32_t>(in[field.offset + i]) << (8 * i);
    return value;
}

ImageKind ImageKindOf(uint16_t scanMode) {
    switch (scanMode) {
        case kModeLineArt:
        case kModeHalftone: return ImageKind::kBilevel;
        case kModeGrey: return ImageKind::kGrey;
        case kModeColour: return ImageKind::kColour;
        default: return ImageKind::kNone;
    }
}

uint32_t WidthPixels(ImageKind kind, uint32_t lineBytes) {
    switch (kind) {
        case ImageKind::kBilevel: return lineBytes * 8;
        case ImageKind::kGrey: return lineBytes;
        case ImageKind::kColour: return lineBytes / 3;
        default: return 0;
    }
}

uint32_t BitmapRowBytes(uint32_t lineBytes) { return (lineBytes + 3) / 4 * 4; }

uint16_t BitsPerPixel(ImageKind kind) {
    switch (kind) {
        case ImageKind::kBilevel: return 1;
        case ImageKind::kGrey: return 8;
        case ImageKind::kColour: return 24;
        default: return 0;
    }
}

uint32_t PaletteEntries(ImageKind kind) {
    switch (kind) {
        case ImageKind::kBilevel: return 2;
        case ImageKind::kGrey: return 256;
        default: return 0;
    }
}

namespace {

// Common gate of the encoders. The limit on lineBytes keeps the bilevel width (lineBytes * 8) and
// the row rounding (lineBytes + 3) from wrapping in 32 bits; a colour line under 3 bytes has width
// 0 and is refused.
bool Describable(const FileImage& image) {
    return image.kind != ImageKind::kNone && image.lines != 0 && WidthPixels(image.kind, image.lineBytes) != 0 &&
           image.lineBytes <= UINT32_MAX / 8;
}

struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

void PutEntry(std::span<uint8_t> out, uint32_t index, const TiffEntry& e) {
    const uint32_t at = tiff::kFirstEntry + index * tiff::kEntryBytes;
    PutField(out, {at + tiff::kTag.offset, tiff::kTag.width}, e.tag);
    PutField(out, {at + tiff::kType.offset, tiff::kType.width}, e.type);
    PutField(out, {at + tiff::kCount.offset, tiff::kCount.width}, e.count);
    // A SHORT sits in the low two bytes of the value field; the upper two stay zero.
    PutField(out, {at + tiff::kValue.offset, tiff::kValue.width}, e.value);
}

void PutRational(std::span<uint8_t> out, uint32_t at, uint32_t numerator) {
    PutField(out, {at, 4}, numerator);
    PutField(out, {at + 4, 4}, 1);
}

}  // namespace

uint32_t TiffDataOffset(ImageKind kind) {
    switch (kind) {
        case ImageKind::kColour: return tiff::kColourDataAt;
        case ImageKind::kGrey:
        case ImageKind::kBilevel: return tiff::kGreyDataAt;
        default: return 0;
    }
}

uint64_t ImageDataBytes(const FileImage& image) {
    const uint64_t bytes = static_cast<uint64_t>(image.lineBytes) * image.lines;
    return bytes > UINT32_MAX ? 0 : bytes;
}

size_t EncodeTiffHeader(const FileImage& image, std::span<uint8_t> out) {
    const uint32_t dataAt = TiffDataOffset(image.kind);
    // A kind of none has data offset 0, which passes the size test with any buffer, so it is
    // Describable that turns it away.
    if (!Describable(image) || out.size() < dataAt) return 0;
    const bool colour = image.kind == ImageKind::kColour;
    const uint32_t width = WidthPixels(image.kind, image.lineBytes);
    // Colour and grey count whole pixels; a bilevel strip is line bytes x lines.
    const uint64_t stripBytes = colour ? uint64_t{width} * 3 * image.lines : ImageDataBytes(image);
    if (stripBytes == 0 || stripBytes > UINT32_MAX) return 0;

    std::fill(out.begin(), out.begin() + dataAt, uint8_t{0});
    PutField(out, tiff::kByteOrder, tiff::kByteOrderIntel);
    PutField(out, tiff::kVersion, tiff::kMagic);
    PutField(out, tiff::kFirstDirectory, tiff::kDirectoryOffset);
    PutField(out, tiff::kEntryCount, tiff::kEntries);

    const uint32_t xResAt = colour ? tiff::kColourXResAt : tiff::kGreyXResAt;
    const uint32_t yResAt = colour ? tiff::kColourYResAt : tiff::kGreyYResAt;
    // Values of up to 4 bytes sit in the entry itself; larger ones are replaced by their file
    // offset. The three SHORT bit depths of colour (6 bytes) and both 8-byte rationals therefore
    // lie behind the directory.
    const TiffEntry entries[tiff::kEntries] = {
        {tiff::kImageWidth, tiff::kLong, 1, width},
        {tiff::kImageLength, tiff::kLong, 1, image.lines},
        {tiff::kBitsPerSample, tiff::kShort, colour ? 3u : 1u,
         colour ? tiff::kColourBitsAt : (image.kind == ImageKind::kGrey ? 8u : 1u)},
        {tiff::kCompression, tiff::kShort, 1, 1},
        {tiff::kPhotometric, tiff::kShort, 1, colour ? 2u : 1u},
        {tiff::kStripOffsets, tiff::kLong, 1, dataAt},
        {tiff::kSamplesPerPixel, tiff::kShort, 1, colour ? 3u : 1u},
        {tiff::kRowsPerStrip, tiff::kLong, 1, image.lines},
        {tiff::kStripByteCounts, tiff::kLong, 1, static_cast<uint32_t>(stripBytes)},
        {tiff::kXResolution, tiff::kRational, 1, xResAt},
        {tiff::kYResolution, tiff::kRational, 1, yResAt},
        {tiff::kResolutionUnit, tiff::kShort, 1, 2},
    };
    for (uint32_t i = 0; i < tiff::kEntries; ++i) PutEntry(out, i, entries[i]);
    PutField(out, tiff::kNextDirectory, 0);
    if (colour) {
        for (uint32_t c = 0; c < 3; ++c) PutField(out, {tiff::kColourBitsAt + 2 * c, 2}, 8);
    }
    PutRational(out, xResAt, image.resolution);
    PutRational(out, yResAt, image.resolution);
    return dataAt;
}

uint32_t DibHeaderBytes(ImageKind kind) { return dib::kInfoHeaderBytes + 4 * PaletteEntries(kind); }

size_t EncodeDibHeader(const FileImage& image, std::span<uint8_t> out) {
    const uint32_t bytes = DibHeaderBytes(image.kind);
    // biHeight is signed, and a count above INT32_MAX would read as negative, which means top-down
    // rows.
    if (!Describable(image) || image.lines > INT32_MAX || out.size() < bytes) return 0;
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
        // With two entries the levels are 0 * 255 = 0 and 1 * 255 = 255; with 256 they run from 0
        // to 255. The fourth byte keeps the zero from the fill.
        const uint8_t level = static_cast<uint8_t>(i * step);
        uint8_t* entry = out.data() + dib::kInfoHeaderBytes + 4 * i;
        entry[0] = entry[1] = entry[2] = level;
    }
    return bytes;
}

int BmpLayoutOf(const FileImage& image, BmpLayout& out) {
    if (!Describable(image)) return 0;
    const uint64_t offBits = bmp::kFileHeaderBytes + DibHeaderBytes(image.kind);
    const uint64_t rowBytes = BitmapRowBytes(image.lineBytes);
    // Summed in 64 bits so that the test below sees the true size. A grey image of 5 bytes x 2
    // lines has offBits 14 + 40 + 1024 = 1078, rows of 8 bytes and a file size of 1094.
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

// Does no size checks: row must hold rowBytes, and rowBytes must be at least lineBytes. The
// buffers must not overlap, since the colour swap would overwrite a red byte before reading it and
// memcpy forbids overlap.
void PackBitmapRow(ImageKind kind, const uint8_t* line, uint32_t lineBytes, uint8_t* row,
                   uint32_t rowBytes) {
    if (kind == ImageKind::kColour) {
        const uint32_t pixels = lineBytes / 3;
        for (uint32_t p = 0; p < pixels; ++p) {
            row[3 * p] = line[3 * p + 2];
            row[3 * p + 1] = line[3 * p + 1];
            row[3 * p + 2] = line[3 * p];
        }
        std::memset(row + 3 * pixels, 0, rowBytes - 3 * pixels);
    } else {
        std::memcpy(row, line, lineBytes);
        std::memset(row + lineBytes, 0, rowBytes - lineBytes);
    }
}

int PackBitmapRows(ImageKind kind, std::span<const uint8_t> lines, uint32_t lineBytes,
                   uint32_t count, uint32_t rowBytes, std::span<uint8_t> out) {
    if (rowBytes < lineBytes || uint64_t{count} * lineBytes > lines.size() ||
        uint64_t{count} * rowBytes > out.size())
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        PackBitmapRow(kind, lines.data() + size_t{i} * lineBytes, lineBytes,
                      out.data() + size_t{count - 1 - i} * rowBytes, rowBytes);
    }
    return 1;
}

// The size tests come ahead of the reads: 12 bytes cover the size field and the core bit count, 40
// cover biClrUsed. A nonzero biClrUsed is returned as it stands, so the palette it implies need
// not fit in the block.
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
    if (headerSize != dib::kCoreHeaderBytes && (headerSize < dib::kInfoHeaderBytes || dib.size() < headerSize))
        return 0;
    const uint32_t entryBytes = headerSize == dib::kCoreHeaderBytes ? 3 : 4;
    // A 40-byte header with 8 bits per pixel and biClrUsed 0 gives 40 + 4 * 256 = 1064; a core
    // header with 4 bits gives 12 + 3 * 16 = 60. The 64-bit sum keeps a huge biClrUsed from
    // wrapping past the size test.
    const uint64_t offset = headerSize + uint64_t{entryBytes} * DibPaletteEntries(dib);
    return offset > dib.size() ? 0 : static_cast<uint32_t>(offset);
}
