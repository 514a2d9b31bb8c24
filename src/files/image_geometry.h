// The geometry of the images the data source writes and hands over, and the field helper of
// their byte layouts. Every size is derived from the length of one image line in the data
// source's own line format (1 bit per pixel MSB first, 1 byte grey, 3 bytes R G B), so that a
// header always describes the lines that follow it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// One field of a byte layout: where it sits and how many bytes it takes (little-endian).
struct ByteField {
    uint32_t offset;
    uint32_t width;  // 1, 2 or 4
};
void PutField(std::span<uint8_t> out, ByteField field, uint32_t value);
uint32_t GetField(std::span<const uint8_t> in, ByteField field);

// ---- Image geometry ----

enum class ImageKind : uint8_t { kNone, kBilevel, kGrey, kColour };
// Line art and halftone are bilevel, grey is grey, colour is colour; anything else none.
ImageKind ImageKindOf(uint16_t scanMode);

struct FileImage {
    ImageKind kind;
    uint32_t lineBytes;   // one line as the engine produces it, no padding
    uint32_t lines;
    uint32_t resolution;  // dots per inch, both directions
};
// Pixels of one line: 8 x bytes (bilevel), bytes (grey), bytes / 3 (colour).
uint32_t WidthPixels(ImageKind kind, uint32_t lineBytes);
// Line bytes rounded up to a multiple of 4 (a bitmap row).
uint32_t BitmapRowBytes(uint32_t lineBytes);
uint16_t BitsPerPixel(ImageKind kind);
uint32_t PaletteEntries(ImageKind kind);  // 2 bilevel, 256 grey, 0 colour
// Bytes of the image data (line bytes x lines); 0 when it does not fit 32 bits.
uint64_t ImageDataBytes(const FileImage& image);
// Whether a header can describe the image: a kind, lines, and a line of whole pixels whose
// bit count fits 32 bits.
bool DescribableImage(const FileImage& image);
