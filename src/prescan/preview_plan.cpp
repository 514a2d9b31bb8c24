/*
 * Fills the preview's command blocks and derives its sizes from the scanner's reply. PlanPreview
 * replays the block pattern that the scan loop will follow, so the raw buffer is sized for the
 * most demanding block before anything is read. Both sides take their block lengths from
 * PreviewBlockLines and must keep doing so.
 */
#include "prescan/preview_plan.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint8_t kSourceBed = 0;
constexpr uint8_t kCompositionColour = 3;
constexpr uint8_t kSpeedNormal = 1;
constexpr uint8_t kColourBits = 24;

bool Film(uint16_t source) { return source == 1 || source == 2; }

// Zero bytes still give one granule; 65537 bytes give two, 131072.
uint64_t RoundUpToGranule(uint64_t bytes) {
    const uint64_t granules = std::max<uint64_t>(1, (bytes + preview::kGranule - 1) / preview::kGranule);
    return granules * preview::kGranule;
}

// Replays the block reads of the whole scan with the assembly's own count: the most raw lines
// any one block needs.
uint32_t MostRawLinesOfABlock(const LineSequence& sequence, uint16_t lines) {
    // Fresh accumulators and an unlimited capacity show the true need, independent of a buffer
    // that does not exist yet.
    RawCountAccumulators count{};
    uint32_t most = 0;
    for (uint32_t done = 0; done < lines;) {
        const uint32_t blockLines = PreviewBlockLines(done, lines);
        most = std::max(most, CountRawLinesNeeded(count, done == 0 ? 1 : 0, std::numeric_limits<uint32_t>::max(),
                                                  blockLines, sequence));
        done += blockLines;
    }
    return most;
}

}  // namespace

void FillPreviewWindow(Block& block, uint32_t filmArgument, uint16_t source) {
    namespace w = cmd::set_window;
    block.setU16(w::kLeft, 0);
    block.setU16(w::kTop, 0);
    block.setU16(w::kRight, preview::kBedRight);
    block.setU16(w::kBottom, preview::kBedBottom);
    uint8_t speed = kSpeedNormal;
    // The cast drops everything above bit 7. For 0x00010002 the low half gives 0x20 and the high
    // half 0x80, so with normal speed the byte is 0xA1.
    if (Film(source)) speed |= static_cast<uint8_t>((filmArgument << 4) | ((filmArgument >> 16) << 7));
    block.setU8(w::kSource, Film(source) ? static_cast<uint8_t>(source) : kSourceBed);
    block.setU8(w::kOne, 0);  // the preview leaves the byte after the source 0
    block.setU8(w::kComposition, kCompositionColour);
    block.setU8(w::kSpeed, speed);
    block.setU16(w::kResolution, preview::kResolution);
    block.setU8(w::kBitsPerPixel, kColourBits);
}

void FillPreviewToneTables(ToneBlock& block, const std::array<ToneTable, 3>& curves) {
    const ToneTable* order[4] = {&curves[0], &curves[0], &curves[1], &curves[2]};
    WriteToneTables(block, order, tonekind::kColour);
}

ImageStatusReply ReadImageStatusReply(const Block& block) {
    namespace s = cmd::get_image_status;
    return {block.u16(s::kBytesPerLine), block.u16(s::kLines), block.u16(s::kBaseLineRate),
            block.u8(s::kDelayRed), block.u8(s::kDelayGreen), block.u8(s::kDelayBlue)};
}

uint32_t PreviewBlockLines(uint32_t linesDone, uint32_t lines) {
    // The test keeps the unsigned subtraction from wrapping. A scan of 100 lines is read as 32,
    // 32, 32 and 4.
    return linesDone >= lines ? 0 : std::min(preview::kBlockLines, lines - linesDone);
}

int PlanPreview(const ImageStatusReply& reply, PreviewPlan& plan) {
    // Built in a local copy, so a refused reply leaves the caller's plan untouched.
    PreviewPlan p{};
    p.halved = reply.baseLineRate < preview::kSlowRateLimit;
    // A reported rate of 40 gives resolution 72 and rate 75; a rate of 60 gives 36 and 60.
    p.sequence = {p.halved ? static_cast<uint16_t>(2 * preview::kResolution) : preview::kResolution,
                  p.halved ? preview::kSlowRateStep : reply.baseLineRate, reply.delayRed, reply.delayGreen,
                  reply.delayBlue};
    p.lineBytes = reply.bytesPerLine;
    p.pixels = static_cast<uint16_t>(reply.bytesPerLine / 3);
    p.lines = reply.lines;
    // This must come before the sizes, since pixels is a divisor further down.
    if (p.lines == 0 || p.pixels == 0) return 0;

    const uint64_t holding = ColourHoldingBytesNeeded(p.pixels, p.sequence);
    if (holding == 0) return 0;
    p.holdingBytes = static_cast<uint32_t>(std::max<uint64_t>(holding, preview::kHoldingAreaBytes));

    // Rounding up gives an odd last column or line its own bitmap pixel: 613 scanned pixels make
    // 307.
    p.width = p.halved ? (p.pixels + 1u) / 2 : p.pixels;
    p.height = p.halved ? (p.lines + 1u) / 2 : p.lines;
    if (!BmpLayoutOf(FileImage{ImageKind::kColour, 3 * p.width, p.height, 0}, p.bitmap)) return 0;
    p.imageBytes = p.bitmap.fileSize - p.bitmap.offBits;

    p.blockRawLines = MostRawLinesOfABlock(p.sequence, p.lines);
    if (p.blockRawLines == 0 || p.blockRawLines > std::numeric_limits<uint16_t>::max()) return 0;
    // The raw buffer holds the longest block in whole lines of every segment; the assembled
    // lines of the whole scan stay until the bitmap is made.
    const uint64_t linesPerGranule = preview::kGranule / p.pixels;
    // Lines are counted per granule so that none straddles a boundary. With 306 pixels a granule
    // holds 214 lines, so 300 raw lines take two granules, 131072 bytes.
    const uint64_t raw = (p.blockRawLines + linesPerGranule - 1) / linesPerGranule * preview::kGranule;
    const uint64_t output = RoundUpToGranule(uint64_t{p.lines} * p.lineBytes);
    if (raw > std::numeric_limits<uint32_t>::max() || output > std::numeric_limits<uint32_t>::max()) return 0;
    p.rawBufferBytes = static_cast<uint32_t>(raw);
    p.outputBufferBytes = static_cast<uint32_t>(output);
    plan = p;
    return 1;
}
