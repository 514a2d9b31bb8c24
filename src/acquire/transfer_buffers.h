// Transfer buffers: the transfer block (output buffer + raw area), the work area, the segment
// tables shared with the I/O driver, and the write, read-back and interpolation buffers.
// Sizing and the tables are platform-free (transfer_buffers.cpp); allocation goes through the
// global-memory seam (memory_seam.h) in transfer_buffers_win.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "acquire/memory_seam.h"
#include "device/segment_table.h"

inline constexpr uint32_t kMiB = 1048576;
inline constexpr uint32_t kKiB = 1024;

// ---- Sizing ----

// Size of each half from the physical memory, or from the interpolation code when interpolating.
uint32_t BaseTransferSize(uint64_t totalPhysicalBytes, bool interpolating, uint16_t code);
// The profile override: "AutoAlloc" 0 (not interpolating) uses "AllocSize" megabytes, 0 as 1.
// Values as read (a text that is not a number reads as 0; the defaults are "1" and "2").
uint32_t ApplyAllocOverride(uint32_t size, bool interpolating, int64_t autoAlloc, int64_t allocSizeMb);

// Bytes of one image row as the host's plug-in counts it.
uint64_t HostRowBytes(uint32_t imageWidth, uint16_t scanMode);
// The host unit: its buffer length rounded down to whole rows (0 when there is no row).
uint64_t HostUnit(uint32_t hostBufferLength, uint64_t rowBytes);

struct SizeOutcome {
    uint32_t size;
    bool ok;  // false: refused (a host unit larger than the size)
};
// Rounds the size down to the host unit; a unit of 0 leaves it. A unit larger than the size
// (the rounding would give 0) refuses.
SizeOutcome RoundToHostUnit(uint32_t size, uint64_t unit);

// The next size to try after a failed allocation of 2 x size: size less the granularity,
// rounded to the host unit; 0 when it falls below the granularity (give up).
uint32_t NextRetrySize(uint32_t size, uint32_t granularity, uint64_t unit);

// The size of each half that a table of kSegmentEntries entries can describe, judged from the
// `entriesNeeded` the driver said `size` takes: as many of its segments as leave the last entry
// for the remainder. `size` itself when it fits; always less than `size` when it does not.
uint32_t DescribableSize(uint32_t size, uint32_t entriesNeeded);

// ---- Segment tables (the wire format: device/segment_table.h) ----

// The single entry of the output table; returns its lines (0 when no line fits).
uint16_t FillOutputTable(uint8_t* table, uint32_t address, uint32_t size, uint32_t outputBytesPerLine);

// Lines per block: the output entry's lines in colour, else the raw capacity (at most 32767;
// the block reader keeps every block within the output buffer as well).
uint16_t BufferLinesFor(bool colour, uint16_t outputLines, uint32_t rawCapacityLines);

// A line longer than half of one buffer half leaves no room for blocks.
bool LineFitsBuffer(uint32_t lineBytes, uint32_t size);

// ---- Interpolation buffers ----

struct InterpolationSizes {
    uint32_t lineBytes;   // interpolated line length L
    uint32_t sourceLines;
    uint32_t sourceBytes;
    uint32_t outputLines;
    uint32_t outputBytes;
};
struct InterpolationInputs {
    uint16_t code;
    bool spoolWholeImage;
    uint16_t scanRes;
    uint32_t rawLineBytes;
    uint32_t outputBytesPerLine;
    uint32_t outputBufferBytes;
    uint32_t linesToScan;
};
// 0 when a size is 0 or does not fit 32 bits.
int InterpolationBufferSizes(const InterpolationInputs& in, InterpolationSizes& out);

// ---- The buffers of one transfer ----

struct TransferBuffers {
    uint32_t transferBufferSize;
    GlobalBlock transfer;      // output buffer, then the raw area
    GlobalBlock workArea;      // 512000 bytes
    GlobalBlock writeBuffer;
    GlobalBlock readBack;
    GlobalBlock interpolationSource;
    GlobalBlock interpolationOutput;
    uint8_t* outputBuffer;
    uint8_t* rawArea;
    uint8_t rawTable[kSegmentTableBytes];
    uint8_t outputTable[kSegmentTableBytes];
    uint16_t segmentCount;
    uint16_t colourLineBytes;
    uint32_t rawCapacityLines;
    uint16_t bufferLines;
    uint32_t outputBufferBytes;
    InterpolationSizes interpolation;
};
extern TransferBuffers g_buffers;

// Windows shell (transfer_buffers_win.cpp). Each returns 1 / 0; on 0 the caller reports
// " Insufficient Memory." and releases with ReleaseTransferBuffers.
int SetupTransferBuffers();
int SetupWriteBuffer();
int SetupReadBackBuffer();
int SetupInterpolationBuffers();
// Releases every buffer above (safe to call at any time, also twice).
void ReleaseTransferBuffers();
