// Byte layouts of the image files the data source writes: the TIFF header with its one image
// directory, the BMP file header, and the bitmap information header with its palette (shared
// with the native bitmap). Platform-free: everything is encoded into a caller's buffer; the
// files themselves are created and written in file_writers_win.cpp.
//
// Every size is derived from the length of one image line in the data source's own line
// format (1 bit per pixel MSB first, 1 byte grey, 3 bytes R G B), so that a header always
// describes the lines that follow it.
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

// ---- TIFF ----

namespace tiff {
inline constexpr uint16_t kByteOrderIntel = 0x4949;
inline constexpr uint16_t kMagic = 42;
inline constexpr ByteField kByteOrder{0, 2}, kVersion{2, 2}, kFirstDirectory{4, 4};
inline constexpr uint32_t kDirectoryOffset = 8;
inline constexpr ByteField kEntryCount{8, 2};
inline constexpr uint16_t kEntries = 12;
inline constexpr uint32_t kFirstEntry = 10;
inline constexpr uint32_t kEntryBytes = 12;
// Fields of one entry, relative to its start.
inline constexpr ByteField kTag{0, 2}, kType{2, 2}, kCount{4, 4}, kValue{8, 4};
inline constexpr ByteField kNextDirectory{154, 4};
// Out-of-line values and the start of the image data.
inline constexpr uint32_t kColourBitsAt = 158, kColourXResAt = 164, kColourYResAt = 172;
inline constexpr uint32_t kColourDataAt = 180;
inline constexpr uint32_t kGreyXResAt = 158, kGreyYResAt = 166;
inline constexpr uint32_t kGreyDataAt = 174;
inline constexpr uint32_t kMaxHeaderBytes = kColourDataAt;

inline constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;
inline constexpr uint16_t kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258,
                          kCompression = 259, kPhotometric = 262, kStripOffsets = 273,
                          kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
                          kXResolution = 282, kYResolution = 283, kResolutionUnit = 296;
}  // namespace tiff

// Where the image data of a TIFF of this kind begins (174, or 180 for colour); 0 for none.
uint32_t TiffDataOffset(ImageKind kind);
// Bytes of the image data (line bytes x lines); 0 when it does not fit 32 bits.
uint64_t ImageDataBytes(const FileImage& image);
// Encodes the 8-byte header, the directory and its out-of-line values into `out` (at least
// TiffDataOffset bytes). Returns the bytes written, 0 for an image kind of none, an empty
// image, data that does not fit 32 bits or a buffer that is too small.
size_t EncodeTiffHeader(const FileImage& image, std::span<uint8_t> out);

// ---- BMP and the bitmap information header ----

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
