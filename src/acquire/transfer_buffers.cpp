/*
 * Works out the sizes of the transfer and interpolation buffers and fills the output segment
 * table, without allocating anything. A base size comes from the physical memory or the
 * interpolation code, may be overridden, is rounded to the host unit, and shrinks when an
 * allocation fails or the driver's table is too short. The line counts and interpolation sizes are
 * then derived from what was obtained. The functions work on their arguments alone and do not
 * touch g_buffers.
 */
#include "acquire/transfer_buffers.h"

#include <algorithm>
#include <limits>

#include "imaging/interpolation.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

TransferBuffers g_buffers;

// The limits are inclusive up to 16 MB but exclusive at 40 MB: exactly 16 MB of memory gives
// halves of 2 MB, and exactly 40 MB gives 8 MB. When interpolating, the memory size is ignored.
uint32_t BaseTransferSize(uint64_t totalPhysicalBytes, bool interpolating, uint16_t code) {
    if (interpolating) {
        if (code <= 1) return 2 * kMiB;
        if (code == 2) return 512 * kKiB;
        if (code == 3) return 256 * kKiB;
        return 128 * kKiB;
    }
    const uint64_t t = totalPhysicalBytes;
    if (t <= 4ull * kMiB) return 512 * kKiB;
    if (t <= 8ull * kMiB) return 1 * kMiB;
    if (t <= 16ull * kMiB) return 2 * kMiB;
    if (t < 40ull * kMiB) return 4 * kMiB;
    return 8 * kMiB;
}

uint32_t ApplyAllocOverride(uint32_t size, bool interpolating, int64_t autoAlloc, int64_t allocSizeMb) {
    if (interpolating || autoAlloc != 0) return size;
    // Both halves must stay addressable in 32 bits: at most 2047 MB per half.
    const int64_t mb = std::clamp<int64_t>(allocSizeMb, 1, 2047);
    // Twice 2047 MB is 4292870144 bytes, just under 4294967296, so the caller's request for 2 *
    // size cannot wrap.
    return static_cast<uint32_t>(mb) * kMiB;
}

uint64_t HostRowBytes(uint32_t imageWidth, uint16_t scanMode) {
    switch (scanMode) {
        case kModeLineArt:
        // The division drops a partial byte: 1001 pixels count as 125 bytes.
        case kModeHalftone: return imageWidth / 8;
        case kModeColour: return 3ull * imageWidth;
        default: return imageWidth;
    }
}

uint64_t HostUnit(uint32_t hostBufferLength, uint64_t rowBytes) {
    if (rowBytes == 0) return 0;
    // A buffer of 32768 bytes with rows of 3000 holds 10 whole rows, so the unit is 30000. A
    // buffer shorter than one row gives 0, which RoundToHostUnit treats as no rounding.
    return hostBufferLength / rowBytes * rowBytes;
}

SizeOutcome RoundToHostUnit(uint32_t size, uint64_t unit) {
    if (unit == 0) return {size, true};
    if (unit > size) return {size, false};
    return {static_cast<uint32_t>(size / unit * unit), true};
}

uint32_t NextRetrySize(uint32_t size, uint32_t granularity, uint64_t unit) {
    if (granularity == 0 || size < granularity) return 0;
    // With a size of 1048576, a granularity of 65536 and a unit of 30000, this gives 983040,
    // rounded down to 960000. Each retry is smaller than the last, which is what ends the caller's
    // loop.
    uint32_t next = size - granularity;
    if (unit != 0) next = static_cast<uint32_t>(next / unit * unit);
    return next < granularity ? 0 : next;
}

uint32_t DescribableSize(uint32_t size, uint32_t entriesNeeded) {
    if (entriesNeeded <= kSegmentEntries) return size;
    // With equal segments, entriesNeeded - 1 of them are full, so this scales the size to
    // kSegmentEntries - 1 full ones plus less than one more. If the table had 4 entries and 7 were
    // needed, the result would be 3/6 of the size. The product needs 64 bits.
    return static_cast<uint32_t>(uint64_t{size} * (kSegmentEntries - 1) / (entriesNeeded - 1));
}

uint16_t FillOutputTable(uint8_t* table, uint32_t address, uint32_t size, uint32_t outputBytesPerLine) {
    if (outputBytesPerLine == 0) return 0;
    // Only whole lines are described: 100000 bytes with lines of 3000 give 33 lines and an entry
    // of 99000 bytes. The cap keeps the count within 16 bits.
    const uint32_t lines = std::min(size / outputBytesPerLine, kMaxSegmentLines);
    SetSegment(table, 0, lines * outputBytesPerLine, static_cast<uint16_t>(lines), address);
    return static_cast<uint16_t>(lines);
}

uint16_t BufferLinesFor(bool colour, uint16_t outputLines, uint32_t rawCapacityLines) {
    if (colour) return outputLines;
    return static_cast<uint16_t>(std::min(rawCapacityLines, kMaxSegmentLines));
}

bool LineFitsBuffer(uint32_t lineBytes, uint32_t size) { return lineBytes != 0 && lineBytes <= size / 2; }

int InterpolationBufferSizes(const InterpolationInputs& in, InterpolationSizes& out) {
    const uint64_t f = InterpolationFactor(in.code);
    if (f == 0 || in.outputBytesPerLine == 0 || in.linesToScan == 0) return 0;
    uint64_t lineBytes = f * in.outputBytesPerLine;
    // When the whole image is spooled, the raw line replaces the output line as the base, doubled
    // above 300: factor 2, raw lines of 900 bytes and a resolution of 600 give 3600.
    if (in.spoolWholeImage) {
        lineBytes = f * in.rawLineBytes;
        if (in.scanRes > 300) lineBytes *= 2;
    }
    // Each source line gets the room of two output lines. An output buffer of 90000 bytes with
    // lines of 3000 gives 30 source lines and 180000 source bytes, or fewer when the scan is
    // shorter.
    const uint64_t twoLines = 2ull * in.outputBytesPerLine;
    const uint64_t sourceLines = std::min<uint64_t>(2ull * in.outputBufferBytes / twoLines, in.linesToScan);
    const uint64_t sourceBytes = sourceLines * twoLines;
    const uint64_t outputRoom = f * in.outputBufferBytes;
    const uint64_t outputLines = lineBytes == 0 ? 0 : std::min<uint64_t>(outputRoom / lineBytes, f * in.linesToScan);
    const uint64_t outputBytes = outputLines * lineBytes;
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // Checked in 64 bits before narrowing; on refusal the caller's record is left untouched.
    if (sourceLines == 0 || outputLines == 0 || sourceBytes > kMax || outputBytes > kMax || lineBytes > kMax)
        return 0;
    out = {static_cast<uint32_t>(lineBytes), static_cast<uint32_t>(sourceLines),
           static_cast<uint32_t>(sourceBytes), static_cast<uint32_t>(outputLines),
           static_cast<uint32_t>(outputBytes)};
    return 1;
}
