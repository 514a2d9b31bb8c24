/*
 * Derives widths, row sizes, depths and palette sizes from an image's kind and line length, and
 * reads and writes little-endian fields for the header encoders. A kind of none yields 0 from the
 * kind lookups, and DescribableImage refuses it before a header is built.
 */
#include "files/image_geometry.h"

#include "shared/scan_settings.h"

// The low byte goes first whatever the host's byte order: 300 (0x012C) in a 2-byte field becomes
// 2C 01.
void PutField(std::span<uint8_t> out, ByteField field, uint32_t value) {
    for (uint32_t i = 0; i < field.width; ++i) out[field.offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetField(std::span<const uint8_t> in, ByteField field) {
    uint32_t value = 0;
    // The cast precedes the shift because a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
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

// Adding 3 before the integer division rounds up: 5 gives 8 / 4 * 4 = 8, while 8 gives 11 / 4 * 4
// = 8 and gains no padding.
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

uint64_t ImageDataBytes(const FileImage& image) {
    const uint64_t bytes = static_cast<uint64_t>(image.lineBytes) * image.lines;
    return bytes > UINT32_MAX ? 0 : bytes;
}

bool DescribableImage(const FileImage& image) {
    return image.kind != ImageKind::kNone && image.lines != 0 && WidthPixels(image.kind, image.lineBytes) != 0 &&
           image.lineBytes <= UINT32_MAX / 8;
}
