/*
 * Turns the bytes of a bitmap file into a packed block with one uniform header, and reads such
 * blocks back. CheckPreviewFile does the measuring and leaves offsets and sizes in a
 * PreviewFileLayout; WritePreviewBlockHeader and the copy of the rows then use that layout without
 * checking again, so the check has to come first. PreviewPixelsOf measures a block afresh from its
 * own header and needs no layout. MapFrameToImage stands apart: it is the arithmetic from bed
 * units to image pixels. No state is kept between calls.
 */
#include "imaging/preview_image.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Low byte first: 0x34 0x12 gives 0x1234. The result is 32 bits wide so that ReadU32 can shift the
// upper half by 16 without overflow. Nothing is bounds-checked here; the caller must have made
// sure that at + 1 lies inside the span.
uint32_t ReadU16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8);
}

uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
    return ReadU16(b, at) | (ReadU16(b, at + 2) << 16);
}

void WriteU32(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Offsets within the 40-byte information header.
constexpr size_t kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitsAt = 14, kCompressionAt = 16,
                 kSizeImageAt = 20, kClrUsedAt = 32;
// Within the 12-byte core header.
constexpr size_t kCoreWidthAt = 4, kCoreHeightAt = 6, kCorePlanesAt = 8, kCoreBitsAt = 10;
constexpr size_t kOffBitsAt = 10;  // in the file header

bool AcceptedDepth(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }
// Takes 64 bits so that a value from either header fits before it is judged. The upper limit also
// bounds the sizes computed later.
bool AcceptedSide(int64_t side) { return side > 0 && side <= kLargestPreviewSide; }
// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes.
uint64_t RowBytesOf(uint64_t bits, uint64_t width) { return (bits * width + 31) / 32 * 4; }

// Sets only the reason. The other fields keep the zeros CheckPreviewFile starts with, because it
// fills them after its last check.
int Refuse(PreviewFileLayout& layout, PreviewRefusal why) {
    layout.refusal = why;
    return 0;
}

}  // namespace

const char* PreviewRefusalName(PreviewRefusal refusal) {
    switch (refusal) {
        case PreviewRefusal::kNone: return "accepted";
        case PreviewRefusal::kCannotOpen: return "cannot open";
        case PreviewRefusal::kNotBitmap: return "not a bitmap";
        case PreviewRefusal::kHeaderSize: return "header size";
        case PreviewRefusal::kTruncatedHeader: return "truncated header";
        case PreviewRefusal::kPlanes: return "planes";
        case PreviewRefusal::kDimensions: return "dimensions";
        case PreviewRefusal::kBitCount: return "bit count";
        case PreviewRefusal::kCompressed: return "compressed";
        case PreviewRefusal::kColoursUsed: return "colours used";
        case PreviewRefusal::kOutsideFile: return "outside the file";
        case PreviewRefusal::kShortRead: return "short read";
        case PreviewRefusal::kNoMemory: return "no memory";
    }
    // Reached only by a value outside the enumeration, since each enumerator has its case.
    return "?";
}

int CheckPreviewFile(std::span<const uint8_t> head, uint64_t fileSize, PreviewFileLayout& layout) {
    layout = PreviewFileLayout{};
    // Bytes beyond the stated file size are dropped, so a buffer longer than the file cannot pass
    // for file contents.
    head = head.first(static_cast<size_t>(std::min<uint64_t>(head.size(), fileSize)));
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') return Refuse(layout, PreviewRefusal::kNotBitmap);
    // The four extra bytes are the header's own size field, which must be readable before the two
    // header kinds can be told apart.
    if (head.size() < kBitmapFileHeaderBytes + 4) return Refuse(layout, PreviewRefusal::kTruncatedHeader);
    const std::span<const uint8_t> info = head.subspan(kBitmapFileHeaderBytes);
    const uint32_t headerBytes = ReadU32(info, 0);
    if (headerBytes != kInfoHeaderBytes && headerBytes != kCoreHeaderBytes)
        return Refuse(layout, PreviewRefusal::kHeaderSize);
    if (info.size() < headerBytes) return Refuse(layout, PreviewRefusal::kTruncatedHeader);
    const bool core = headerBytes == kCoreHeaderBytes;

    // The core header's sizes are unsigned 16-bit, the information header's signed 32-bit.
    const int64_t width = core ? ReadU16(info, kCoreWidthAt) : static_cast<int32_t>(ReadU32(info, kWidthAt));
    // Both arms meet in uint32_t, so a top-down height of -10 arrives as 4294967286 and is refused
    // by the upper limit of AcceptedSide.
    const int64_t height = core ? ReadU16(info, kCoreHeightAt) : static_cast<int32_t>(ReadU32(info, kHeightAt));
    const uint32_t planes = ReadU16(info, core ? kCorePlanesAt : kPlanesAt);
    const uint32_t bits = ReadU16(info, core ? kCoreBitsAt : kBitsAt);
    // The core header has no fields for compression or colours used; zero stands for uncompressed
    // and a full colour table.
    const uint32_t compression = core ? 0 : ReadU32(info, kCompressionAt);
    const uint64_t coloursUsed = core ? 0 : ReadU32(info, kClrUsedAt);
    if (planes != 1) return Refuse(layout, PreviewRefusal::kPlanes);
    if (!AcceptedSide(width) || !AcceptedSide(height)) return Refuse(layout, PreviewRefusal::kDimensions);
    if (!AcceptedDepth(bits)) return Refuse(layout, PreviewRefusal::kBitCount);
    if (compression != 0) return Refuse(layout, PreviewRefusal::kCompressed);
    // The depth has been accepted by now, so the shift is at most 24. With 8 bits, 256 colours
    // pass and 257 are refused.
    if (coloursUsed > (uint64_t{1} << bits)) return Refuse(layout, PreviewRefusal::kColoursUsed);

    // A 24-bit image needs no colour table; one that the file may carry is passed over.
    const uint64_t entries = bits > 8 ? 0 : (coloursUsed != 0 ? coloursUsed : uint64_t{1} << bits);
    const uint64_t entryBytes = core ? 3 : 4;
    const uint64_t paletteOffset = kBitmapFileHeaderBytes + headerBytes;
    // A 4-bit file with a 40-byte header and no colour count ends its table at 54 + 16 x 4 = 118;
    // an 8-bit file with the core header at 26 + 256 x 3 = 794.
    const uint64_t paletteEnd = paletteOffset + entries * entryBytes;
    // The whole table must lie within head, because WritePreviewBlockHeader copies the entries
    // from there and not from the file.
    if (paletteEnd > head.size()) return Refuse(layout, PreviewRefusal::kTruncatedHeader);

    const uint64_t offBits = ReadU32(head, kOffBitsAt);
    const uint64_t pixelOffset = offBits >= paletteEnd ? offBits : paletteEnd;
    const uint64_t rowBytes = RowBytesOf(bits, static_cast<uint64_t>(width));
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(height);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (pixelOffset > fileSize || imageBytes > fileSize - pixelOffset)
        return Refuse(layout, PreviewRefusal::kOutsideFile);
    // Entries in the block take 4 bytes even when the file's take 3, so the two pixel offsets
    // differ: for an 8-bit core file the block's rows start at 40 + 1024 = 1064.
    const uint64_t blockPixelOffset = kInfoHeaderBytes + entries * 4;
    if (blockPixelOffset + imageBytes > UINT32_MAX) return Refuse(layout, PreviewRefusal::kNoMemory);

    // The narrowing loses nothing: at 32767 pixels of 24 bits a row is 98304 bytes, and 32767 such
    // rows are 3221127168 bytes, which still fits 32 bits.
    layout.headerBytes = static_cast<uint16_t>(headerBytes);
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    layout.bitsPerPixel = static_cast<uint16_t>(bits);
    layout.paletteEntries = static_cast<uint32_t>(entries);
    layout.paletteOffset = static_cast<uint32_t>(paletteOffset);
    layout.paletteEntryBytes = static_cast<uint32_t>(entryBytes);
    layout.pixelOffset = pixelOffset;
    layout.rowBytes = static_cast<uint32_t>(rowBytes);
    layout.imageBytes = static_cast<uint32_t>(imageBytes);
    layout.blockPixelOffset = static_cast<uint32_t>(blockPixelOffset);
    layout.blockBytes = static_cast<uint32_t>(blockPixelOffset + imageBytes);
    layout.refusal = PreviewRefusal::kNone;
    return 1;
}

void WritePreviewBlockHeader(std::span<const uint8_t> head, const PreviewFileLayout& layout,
                             std::span<uint8_t> block) {
    // The zeros matter: they leave compression at none, fill the upper bytes of the 16-bit fields
    // written as one byte below, and supply the fourth byte of each colour entry.
    std::fill(block.begin(), block.begin() + layout.blockPixelOffset, uint8_t{0});
    WriteU32(block, 0, kInfoHeaderBytes);
    WriteU32(block, kWidthAt, static_cast<uint32_t>(layout.width));
    WriteU32(block, kHeightAt, static_cast<uint32_t>(layout.height));
    block[kPlanesAt] = 1;
    block[kBitsAt] = static_cast<uint8_t>(layout.bitsPerPixel);
    WriteU32(block, kSizeImageAt, layout.imageBytes);
    // Zero for 24 bits, which tells PreviewPixelsOf that the rows follow the header directly.
    WriteU32(block, kClrUsedAt, layout.paletteEntries);
    for (uint32_t e = 0; e < layout.paletteEntries; ++e) {
        // Entry 2 of a core file is read at 26 + 2 x 3 = 32 and written at 40 + 2 x 4 = 48.
        const size_t from = layout.paletteOffset + static_cast<size_t>(e) * layout.paletteEntryBytes;
        std::memcpy(&block[kInfoHeaderBytes + 4 * static_cast<size_t>(e)], &head[from], 3);  // B G R, reserved 0
    }
}

int BuildPreviewBlock(std::span<const uint8_t> file, std::vector<uint8_t>& block, PreviewRefusal* refusal) {
    // Emptied before anything can fail, so a refusal does not leave an earlier image behind.
    block.clear();
    PreviewFileLayout layout{};
    const std::span<const uint8_t> head = file.first(std::min<size_t>(file.size(), kPreviewHeadBytes));
    const int accepted = CheckPreviewFile(head, file.size(), layout);
    if (refusal) *refusal = layout.refusal;
    if (!accepted) return 0;
    try {
        block.resize(layout.blockBytes);
    } catch (const std::bad_alloc&) {
        block.clear();
        if (refusal) *refusal = PreviewRefusal::kNoMemory;
        return 0;
    }
    WritePreviewBlockHeader(head, layout, block);
    // Both ranges fit: the check compared pixelOffset and imageBytes with file.size(), and
    // blockBytes is blockPixelOffset plus imageBytes.
    std::memcpy(block.data() + layout.blockPixelOffset, file.data() + layout.pixelOffset, layout.imageBytes);
    return 1;
}

// Writes to image only after the last check, so a refused block leaves it as it was. image.rows is
// a view into block and must not be used once the block is freed or resized.
int PreviewPixelsOf(std::span<const uint8_t> block, PreviewPixels& image) {
    if (block.size() < kInfoHeaderBytes || ReadU32(block, 0) != kInfoHeaderBytes) return 0;
    const int64_t width = static_cast<int32_t>(ReadU32(block, kWidthAt));
    const int64_t height = static_cast<int32_t>(ReadU32(block, kHeightAt));
    const uint32_t bits = ReadU16(block, kBitsAt);
    const uint64_t coloursUsed = ReadU32(block, kClrUsedAt);
    // The depth test has to stand before the shift by bits, which would be undefined for a depth
    // of 64 or more.
    if (ReadU16(block, kPlanesAt) != 1 || !AcceptedSide(width) || !AcceptedSide(height) || !AcceptedDepth(bits) ||
        ReadU32(block, kCompressionAt) != 0 || coloursUsed > (uint64_t{1} << bits))
        return 0;
    // Unlike CheckPreviewFile, this counts a 24-bit block's colour table, because the rows come
    // after it: 16 colours used put them at 40 + 64 = 104.
    const uint64_t entries = bits > 8 ? coloursUsed : (coloursUsed != 0 ? coloursUsed : uint64_t{1} << bits);
    const uint64_t pixelOffset = kInfoHeaderBytes + entries * 4;
    const uint64_t rowBytes = RowBytesOf(bits, static_cast<uint64_t>(width));
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(height);
    if (pixelOffset > block.size() || imageBytes > block.size() - pixelOffset) return 0;
    image.rows = block.subspan(static_cast<size_t>(pixelOffset), static_cast<size_t>(imageBytes));
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.bitsPerPixel = static_cast<uint16_t>(bits);
    image.rowBytes = static_cast<uint32_t>(rowBytes);
    return 1;
}

bool MapFrameToImage(const PreviewRect& frame, uint32_t imageWidth, uint32_t imageHeight, PreviewRect& clipped,
                     PreviewRect& pixels) {
    const int32_t left = std::max(frame.left, 0);
    const int32_t top = std::max(frame.top, 0);
    const int32_t right = std::min(frame.right, kBedPreviewWidth - 1);
    const int32_t bottom = std::min(frame.bottom, kBedPreviewHeight - 1);
    // Also catches a frame whose edges are reversed. Neither output has been written at this
    // point.
    if (left > right || top > bottom || imageWidth == 0 || imageHeight == 0) return false;
    clipped = PreviewRect{left, top, right, bottom};
    // Edge e of the bed falls on image pixel e x size / bed; the right and bottom edges take the
    // pixels up to where the next preview pixel starts, at least one.
    const auto start = [](int64_t e, uint32_t size, int32_t bed) { return static_cast<int32_t>(e * size / bed); };
    // With an image 612 wide, bed column 10 starts at 10 x 612 / 306 = 20 and ends at 22 - 1 = 21.
    pixels.left = start(left, imageWidth, kBedPreviewWidth);
    pixels.top = start(top, imageHeight, kBedPreviewHeight);
    // An image narrower than the bed needs the maximum: at width 153, bed column 10 starts at
    // pixel 5 while the next column also starts at 5, which would give 5 to 4. The last column,
    // 305, ends at imageWidth - 1.
    pixels.right = std::max(pixels.left, start(int64_t{right} + 1, imageWidth, kBedPreviewWidth) - 1);
    pixels.bottom = std::max(pixels.top, start(int64_t{bottom} + 1, imageHeight, kBedPreviewHeight) - 1);
    return true;
}
