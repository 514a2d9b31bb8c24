/*
 * Builds a complete little-endian TIFF header for an uncompressed single-strip image, to be
 * followed directly by the scan lines. EncodeTiffHeader checks the image and the buffer, clears
 * the header area, then writes the fixed fields, the directory entries and the values too large
 * for an entry. Colour needs 6 more bytes than grey or bilevel for its three bit depths, which
 * moves its data start from 174 to 180.
 */
#include "files/tiff_layout.h"

#include <algorithm>

namespace {

struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

void PutEntry(std::span<uint8_t> out, uint32_t index, const TiffEntry& e) {
    // Entry 0 follows the 2-byte count at 8 and so sits at 10; entry 11 sits at 10 + 11 * 12 = 142
    // and ends at 154, where the next-directory field starts.
    const uint32_t at = tiff::kFirstEntry + index * tiff::kEntryBytes;
    PutField(out, {at + tiff::kTag.offset, tiff::kTag.width}, e.tag);
    PutField(out, {at + tiff::kType.offset, tiff::kType.width}, e.type);
    PutField(out, {at + tiff::kCount.offset, tiff::kCount.width}, e.count);
    // A SHORT sits in the low two bytes of the value field; the upper two stay zero.
    PutField(out, {at + tiff::kValue.offset, tiff::kValue.width}, e.value);
}

// A rational is two 32-bit numbers, so 300 dpi is stored as 300 over 1.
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

size_t EncodeTiffHeader(const FileImage& image, std::span<uint8_t> out) {
    const uint32_t dataAt = TiffDataOffset(image.kind);
    if (!DescribableImage(image) || out.size() < dataAt) return 0;
    const bool colour = image.kind == ImageKind::kColour;
    const uint32_t width = WidthPixels(image.kind, image.lineBytes);
    // Colour and grey count whole pixels; a bilevel strip is line bytes x lines.
    const uint64_t stripBytes = colour ? uint64_t{width} * 3 * image.lines : ImageDataBytes(image);
    // Zero also covers a product that ImageDataBytes found too large for 32 bits.
    if (stripBytes == 0 || stripBytes > UINT32_MAX) return 0;

    std::fill(out.begin(), out.begin() + dataAt, uint8_t{0});
    PutField(out, tiff::kByteOrder, tiff::kByteOrderIntel);
    PutField(out, tiff::kVersion, tiff::kMagic);
    PutField(out, tiff::kFirstDirectory, tiff::kDirectoryOffset);
    PutField(out, tiff::kEntryCount, tiff::kEntries);

    const uint32_t xResAt = colour ? tiff::kColourXResAt : tiff::kGreyXResAt;
    const uint32_t yResAt = colour ? tiff::kColourYResAt : tiff::kGreyYResAt;
    // TIFF requires ascending tags, so a new entry belongs at its sorted place, and kEntries and
    // the fixed offsets behind the directory have to change with it.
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
        // The three 2-byte depths fill 158 to 163, right up to the X resolution at 164.
        for (uint32_t c = 0; c < 3; ++c) PutField(out, {tiff::kColourBitsAt + 2 * c, 2}, 8);
    }
    PutRational(out, xResAt, image.resolution);
    PutRational(out, yResAt, image.resolution);
    return dataAt;
}
