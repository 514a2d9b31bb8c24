// The preview scan's rules: the command blocks it fills, the line sequence and sizes it derives
// from the scanner's image status, and how it reads the scan in blocks. The preview is a colour
// scan of the whole bed at 36 dots per inch, kept as a bitmap of 36 pixels per inch of the bed.
#pragma once
#include <array>
#include <cstdint>

#include "files/bmp_layout.h"
#include "imaging/colour_assembly.h"
#include "imaging/tone_tables.h"
#include "shared/command_blocks.h"

namespace preview {
inline constexpr uint16_t kResolution = 36;
inline constexpr uint16_t kBedRight = 10200;   // 8.5 x 14 inches in 1/1200 inch
inline constexpr uint16_t kBedBottom = 16800;
// A base line rate below 50 stands for the older mechanism: it steps at 75 and scans the
// preview at twice its resolution in both directions.
inline constexpr uint16_t kSlowRateLimit = 50;
inline constexpr uint16_t kSlowRateStep = 75;
// RGB lines one read asks for: Esc and read errors take effect between blocks.
inline constexpr uint32_t kBlockLines = 32;
inline constexpr uint32_t kHoldingAreaBytes = 256000;  // at least this much, more if the delays need it
inline constexpr uint32_t kGranule = 65536;            // the module's buffer granularity
inline constexpr uint32_t kDiskReserveBytes = 1078;    // free space wanted beyond the image
}  // namespace preview

// Set window: the whole bed, colour, 24 bits, 36 dpi. A source of 1 or 2 (film) is copied with
// the film bits of `filmArgument` (kind in the low half, negative flag in the high half) in the
// speed byte; any other source scans the bed without film bits.
void FillPreviewWindow(Block& block, uint32_t filmArgument, uint16_t source);

// The tone-table block: the red, green and blue curve tables widened to 1024 entries, in the
// order red, red, green, blue, table kind colour.
void FillPreviewToneTables(ToneBlock& block, const std::array<ToneTable, 3>& curves);

struct ImageStatusReply {
    uint16_t bytesPerLine;
    uint16_t lines;
    uint16_t baseLineRate;
    uint8_t delayRed, delayGreen, delayBlue;
};
ImageStatusReply ReadImageStatusReply(const Block& block);

struct PreviewPlan {
    LineSequence sequence;      // as the colour assembly runs it
    bool halved;                // scanned at twice 36 dpi: every 2 x 2 pixels make one bitmap pixel
    uint16_t lineBytes;         // one scanner line, as reported
    uint16_t pixels;            // n: pixels of a line (bytes per line / 3)
    uint16_t lines;             // lines of the scan
    uint32_t width;             // bitmap pixels across
    uint32_t height;            // bitmap rows
    BmpLayout bitmap;           // header bytes, row length, file size
    uint32_t imageBytes;        // the bitmap's pixel rows
    uint32_t blockRawLines;     // the most single-channel lines one block reads
    uint32_t rawBufferBytes;    // the buffer the driver scatters a block into, whole 64 KB segments
    uint32_t outputBufferBytes; // the assembled lines of the whole scan
    uint32_t holdingBytes;      // red and green lines that run ahead of blue
};

// The plan of a scan from the image-status reply; 0 when the scan cannot be made: no line, no
// whole pixel, a line order the assembly cannot follow (red or green after blue), or sizes
// beyond what the read block and 32-bit buffers carry.
int PlanPreview(const ImageStatusReply& reply, PreviewPlan& plan);

// RGB lines of the block that starts at line `linesDone`.
uint32_t PreviewBlockLines(uint32_t linesDone, uint32_t lines);
