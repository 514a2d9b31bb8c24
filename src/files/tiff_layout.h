// The TIFF header with its one image directory, encoded into a caller's buffer (the files are
// created and written in file_writers_win.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/image_geometry.h"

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
// Encodes the 8-byte header, the directory and its out-of-line values into `out` (at least
// TiffDataOffset bytes). Returns the bytes written, 0 for an image kind of none, an empty
// image, data that does not fit 32 bits or a buffer that is too small.
size_t EncodeTiffHeader(const FileImage& image, std::span<uint8_t> out);
