// The BMP file header and the bitmap information header with its palette (shared with the
// native bitmap), encoded into a caller's buffer; the row packing of bitmaps; and the layout
// rules of a packed bitmap block that is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/image_geometry.h"

namespace bmp {
inline constexpr uint16_t kSignature = 0x4D42;  // "BM"
inline constexpr uint32_t kFileHeaderBytes = 14;
inline constexpr ByteField kType{0, 2}, kFileSize{2, 4}, kReserved1{6, 2}, kReserved2{8, 2},
                           kOffBits{10, 4};
}  // namespace bmp

namespace dib {
inline constexpr uint32_t kInfoHeaderBytes = 40;
// Relative to the information header's start.
inline constexpr ByteField kSize{0, 4}, kWidth{4, 4}, kHeight{8, 4}, kPlanes{12, 2},
                           kBitCount{14, 2}, kCompression{16, 4}, kSizeImage{20, 4},
                           kXPelsPerMeter{24, 4}, kYPelsPerMeter{28, 4}, kClrUsed{32, 4},
                           kClrImportant{36, 4};
inline constexpr uint32_t kCoreHeaderBytes = 12;
// The 12-byte core header's own fields.
inline constexpr ByteField kCoreWidth{4, 2}, kCoreHeight{6, 2}, kCoreBitCount{10, 2};
}  // namespace dib

// Information header and palette bytes: 40 + 4 x entries.
uint32_t DibHeaderBytes(ImageKind kind);
// Encodes the information header (biHeight = lines, positive) and the palette into `out`.
// Returns the bytes written, 0 when the kind is none, the image is empty or `out` too small.
size_t EncodeDibHeader(const FileImage& image, std::span<uint8_t> out);

struct BmpLayout {
    uint32_t offBits;   // 14 + info header + palette
    uint32_t rowBytes;  // a row padded to 4 bytes
    uint32_t fileSize;  // offBits + lines x rowBytes
};
// 0 when the kind is none, the image empty, or the file would not fit 32 bits.
int BmpLayoutOf(const FileImage& image, BmpLayout& out);
// Encodes the whole BMP header (file header, information header, palette) into `out`.
size_t EncodeBmpHeader(const FileImage& image, std::span<uint8_t> out);
// File offset of image line `line` (0 = top line) in a bottom-up BMP.
uint64_t BmpRowOffset(const BmpLayout& layout, uint32_t lines, uint32_t line);

// Turns `count` consecutive engine lines (top line first) into bitmap rows: the last line
// first (bottom-up), each row padded with zeros to rowBytes, colour pixels as B G R.
// `out` must hold count x rowBytes bytes; 0 when it does not or rowBytes < lineBytes.
int PackBitmapRows(ImageKind kind, std::span<const uint8_t> lines, uint32_t lineBytes,
                   uint32_t count, uint32_t rowBytes, std::span<uint8_t> out);

// The same for one line, stored as one row (not reversed).
void PackBitmapRow(ImageKind kind, const uint8_t* line, uint32_t lineBytes, uint8_t* row,
                   uint32_t rowBytes);

// ---- Reading a bitmap block (the layout rules of a packed DIB) ----

// Palette entries of a packed bitmap: biClrUsed when not 0, else 2, 16, 256 for 1, 4 and
// 8 bits per pixel, none otherwise. Works for the 40-byte and the 12-byte core header.
uint32_t DibPaletteEntries(std::span<const uint8_t> dib);
// Offset of the pixel rows from the block's start: header + palette (3-byte entries for
// a core header, else 4). 0 when the block is too short for its header.
uint32_t DibPixelOffset(std::span<const uint8_t> dib);
