// The preview image of the whole bed, as the preview module leaves it in its bitmap file, and the
// checks that stand between that file and everything that reads the image. Any program can write
// the file, so its headers are outside input: the loader accepts only what the readers of the image
// can walk safely, and builds the block they read (a packed bitmap: the 40-byte information
// header, the colour table in 4-byte entries, the rows bottom-up padded to 4 bytes).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bed the preview covers, in preview pixels of 36 per inch (8.5 x 14 inches). Frames and
// document areas are kept in these units; the image may have more or fewer pixels over the bed.
inline constexpr int32_t kBedPreviewWidth = 306;
inline constexpr int32_t kBedPreviewHeight = 504;

inline constexpr uint32_t kBitmapFileHeaderBytes = 14;
inline constexpr uint32_t kInfoHeaderBytes = 40;
inline constexpr uint32_t kCoreHeaderBytes = 12;
inline constexpr int32_t kLargestPreviewSide = 32767;
// Enough of the file for every header and colour table the loader accepts (a 40-byte header and
// 256 colour entries of 4 bytes).
inline constexpr uint32_t kPreviewHeadBytes = kBitmapFileHeaderBytes + kInfoHeaderBytes + 256 * 4;

enum class PreviewRefusal : uint8_t {
    kNone,
    kCannotOpen,       // no such file, or it cannot be opened for reading
    kNotBitmap,        // no "BM" signature
    kHeaderSize,       // an information header of neither 12 nor 40 bytes
    kTruncatedHeader,  // the file ends inside the headers or the colour table
    kPlanes,           // planes other than 1
    kDimensions,       // width or height not within 1 .. 32767 (top-down bitmaps included)
    kBitCount,         // bits per pixel not 1, 4, 8 or 24
    kCompressed,       // any compression
    kColoursUsed,      // more colours used than the bits per pixel can address
    kOutsideFile,      // the rows reach past the end of the file
    kShortRead,        // the file gave fewer bytes than it holds
    kNoMemory,         // the block could not be allocated
};
const char* PreviewRefusalName(PreviewRefusal refusal);

// Where the parts of an accepted file lie, and the block built from it.
struct PreviewFileLayout {
    uint16_t headerBytes;      // 12 or 40
    int32_t width;
    int32_t height;
    uint16_t bitsPerPixel;     // 1, 4, 8 or 24
    uint32_t paletteEntries;   // colour entries the block holds (none for 24 bits)
    uint32_t paletteOffset;    // in the file
    uint32_t paletteEntryBytes;  // 3 for the 12-byte header, else 4
    uint64_t pixelOffset;      // in the file
    uint32_t rowBytes;         // a row padded to 4 bytes
    uint32_t imageBytes;       // rowBytes x height
    uint32_t blockPixelOffset;  // 40 + 4 x paletteEntries
    uint32_t blockBytes;       // blockPixelOffset + imageBytes
    PreviewRefusal refusal;
};

// Checks the start of a bitmap file (`head`: its first kPreviewHeadBytes bytes, or the whole
// file when it is shorter) against the file's size and fills `layout`. The rows start at the
// header's pixel offset when that lies at or after the colour table, else right after the colour
// table; the image size is computed from the geometry (the header's own is not trusted). 1 when
// accepted; 0 with layout.refusal telling why.
int CheckPreviewFile(std::span<const uint8_t> head, uint64_t fileSize, PreviewFileLayout& layout);
// Writes the block's information header (40 bytes, the computed image size, the colours used as
// held) and its colour table (4-byte entries, widened from 3-byte ones) into block[0 ..
// blockPixelOffset - 1]. `head` and `layout` as CheckPreviewFile accepted them.
void WritePreviewBlockHeader(std::span<const uint8_t> head, const PreviewFileLayout& layout,
                             std::span<uint8_t> block);
// The whole loader on a file held in memory: check, header, colour table, rows. 1 with the block
// in `block`; 0 (block emptied) with `refusal` telling why.
int BuildPreviewBlock(std::span<const uint8_t> file, std::vector<uint8_t>& block, PreviewRefusal* refusal = nullptr);

// A packed bitmap as its readers walk it.
struct PreviewPixels {
    std::span<const uint8_t> rows;  // height x rowBytes, the bottom row first
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerPixel;
    uint32_t rowBytes;
};
// Validates a block (40-byte header, planes 1, the sizes and depths the loader accepts, no
// compression, colour table and rows inside the block) and fills `image`. 1 when it can be read.
int PreviewPixelsOf(std::span<const uint8_t> block, PreviewPixels& image);

// A rectangle in preview pixels, top-down, both edges included.
struct PreviewRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
// The image pixels a frame covers: the frame clipped to the bed, then scaled by the image's
// pixels per bed, the right and bottom edges running to the last pixel they reach. false (and
// `pixels` untouched) when nothing of the frame lies on the bed. `clipped` receives the frame
// clipped to the bed, in preview pixels.
bool MapFrameToImage(const PreviewRect& frame, uint32_t imageWidth, uint32_t imageHeight, PreviewRect& clipped,
                     PreviewRect& pixels);

// ---- The data source's preview image (Windows shell) ----

// The loaded preview: one moveable global block holding the packed bitmap; null while none is.
struct PreviewImage {
    void* handle = nullptr;
    uint32_t bytes = 0;
};
extern PreviewImage g_previewImage;

// "TVRC0000.BMP" in the install directory; empty when the Windows directory cannot be read.
std::wstring PreviewFilePath();
// Loads the bitmap file into g_previewImage. While an image is loaded the file is not read again
// (1 at once); free it first after a new preview. A refused file leaves no image. 1 when an image
// is loaded; 0 with `refusal` telling why.
int LoadPreviewImage(const std::wstring& fileName, PreviewRefusal* refusal = nullptr);
// Frees the loaded image (at a new preview and when the source closes).
void FreePreviewImage();
