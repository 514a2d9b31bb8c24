/*
 * Allocates and releases the buffers of one transfer, all held in g_buffers. SetupTransferBuffers
 * has to succeed first, because the write, read-back and interpolation set-ups take their sizes
 * from the outputBufferBytes it stores. It allocates two equal halves in one block, lets the
 * driver describe the second, and shrinks the size until the description fits the table. A failed
 * set-up may leave blocks held, which ReleaseTransferBuffers frees.
 */
#include <windows.h>

#include "acquire/acquisition.h"
#include "acquire/image_info.h"
#include "acquire/scan_plan.h"
#include "acquire/transfer_buffers.h"
#include "acquire/transfer_engine.h"
#include "device/io_driver.h"
#include "imaging/colour_assembly.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/profile.h"
#include "shared/scan_settings.h"
#include "shared/transfer_setup.h"

namespace {

// The page-layout host's plug-in wants blocks of whole rows of its own buffer.
bool RowBlockHost() { return HostFamilyIs("Adobe PageMaker") && HostNameIs("Acquire Image Plugin"); }

// Every segment the driver described must lie inside the raw area, in ascending order, so that
// blocks can be gathered from them in place.
bool SegmentsInsideRawArea() {
    return SegmentsWithin(g_buffers.rawTable, g_buffers.segmentCount, DriverAddress(g_buffers.rawArea),
                          g_buffers.transferBufferSize);
}

// Steps a BMP output file back by one output buffer from its current position; TIFF needs no move,
// and other formats are refused. It relies on outputBufferBytes being set, and every call moves
// the position again.
int MoveBmpPositionBack() {
    if (g_caps.fileFormatIndex == kFileFormatTiff) return 1;
    if (g_caps.fileFormatIndex != kFileFormatBmp) return 0;
    HANDLE file = static_cast<HANDLE>(g_loopFiles.output);
    LARGE_INTEGER back{};
    // Converted to a signed 64-bit value before the negation; negating the unsigned 32-bit field
    // would give a large forward move.
    back.QuadPart = -static_cast<LONGLONG>(g_buffers.outputBufferBytes);
    return file != nullptr && SetFilePointerEx(file, back, nullptr, FILE_CURRENT) ? 1 : 0;
}

}  // namespace

int SetupTransferBuffers() {
    // Frees what an earlier image left and zeroes the counters, so calling this again does not
    // leak blocks.
    ReleaseTransferBuffers();
    TransferBuffers& b = g_buffers;
    const bool interpolating = g_plan.interpolating != 0;
    const bool colour = g_settings.scanMode == kModeColour;
    uint32_t size = BaseTransferSize(PhysicalMemoryBytes(), interpolating, g_settings.dpiScale);
    // The profile reader holds the digits-only rule and the 1 ... 1023 MB limit.
    size = ApplyAllocOverride(size, interpolating, ReadAutoAlloc() ? 1 : 0, ReadAllocMegabytes());
    // Stays 0 for other hosts, which turns off the rounding in every later step.
    uint64_t unit = 0;
    if (RowBlockHost()) {
        unit = HostUnit(g_memXfer.Memory.Length, HostRowBytes(static_cast<uint32_t>(g_imageInfo.ImageWidth), g_settings.scanMode));
        const SizeOutcome rounded = RoundToHostUnit(size, unit);
        if (!rounded.ok) return 0;  // nothing allocated yet
        size = rounded.size;
    }
    const uint32_t granularity = IsAspiLibrary() ? kGranularityAspi : kGranularityOther;
    // In colour the driver calls work with one third of the raw line, in the other modes with all
    // of it: 7650 raw bytes give 2550 in colour.
    b.colourLineBytes = static_cast<uint16_t>(colour ? g_plan.rawLineBytes / 3 : g_plan.rawLineBytes);
    // Each round allocates both halves, then asks the driver how many segments the raw half takes.
    // A failed allocation and an overfull table both lead to a smaller size, so the loop ends with
    // a fitting block or with nothing held.
    for (;;) {
        while (size != 0 && !AllocateGlobal(b.transfer, 2 * size)) size = NextRetrySize(size, granularity, unit);
        if (size == 0) return 0;  // every request failed: nothing is held
        // Cleared in each round, so no entry from a larger attempt remains in the table.
        std::fill(std::begin(b.rawTable), std::end(b.rawTable), uint8_t{0});
        b.segmentCount = DescribeBuffer(b.transfer.data + size, size, b.rawTable, b.colourLineBytes);
        if (b.segmentCount <= kSegmentEntries) break;
        // The driver's segments are too small for its table to describe this much: take the
        // size that its table can describe instead.
        FreeGlobal(b.transfer);
        const SizeOutcome fitted = RoundToHostUnit(DescribableSize(size, b.segmentCount), unit);
        if (!fitted.ok) return 0;
        size = fitted.size;
    }
    b.transferBufferSize = size;
    b.outputBuffer = b.transfer.data;
    b.rawArea = b.transfer.data + size;
    // From here every failure leaves the blocks held in g_buffers; the caller's
    // ReleaseTransferBuffers frees them.
    if (!AllocateGlobal(b.workArea, kColourWorkAreaBytes)) return 0;
    // Tested only now because the loop may have shrunk the size; a line that fitted the first
    // choice may not fit the final one.
    if (!LineFitsBuffer(g_plan.outputBytesPerLine, size) || !LineFitsBuffer(g_plan.rawLineBytes, size)) return 0;

    b.rawCapacityLines = TreatRawSegments(b.rawTable, b.segmentCount, b.colourLineBytes);
    // Both tests depend on the table after TreatRawSegments has worked on it, so they must follow
    // that call.
    if (b.rawCapacityLines == 0 || !SegmentsInsideRawArea()) return 0;

    const uint16_t outputLines = FillOutputTable(b.outputTable, DriverAddress(b.outputBuffer), size,
                                                 g_plan.outputBytesPerLine);
    // Counts whole lines only and so can be less than size. The later set-ups allocate this
    // amount, and the BMP step back moves by it.
    b.outputBufferBytes = uint32_t{outputLines} * g_plan.outputBytesPerLine;
    b.bufferLines = BufferLinesFor(colour, outputLines, b.rawCapacityLines);
    return b.bufferLines != 0 ? 1 : 0;
}

int SetupWriteBuffer() {
    FreeGlobal(g_buffers.writeBuffer);
    // The position is moved before the allocation, so a refused move ends the call with no write
    // buffer held.
    if (!MoveBmpPositionBack()) return 0;
    return AllocateGlobal(g_buffers.writeBuffer, g_buffers.outputBufferBytes);
}

int SetupReadBackBuffer() {
    FreeGlobal(g_buffers.readBack);
    if (!MoveBmpPositionBack()) return 0;
    return AllocateGlobal(g_buffers.readBack, g_buffers.outputBufferBytes);
}

int SetupInterpolationBuffers() {
    TransferBuffers& b = g_buffers;
    FreeGlobal(b.interpolationSource);
    FreeGlobal(b.interpolationOutput);
    InterpolationSizes sizes{};
    // The dpiScale setting serves as the interpolation code, as it does for the base size. If
    // outputBufferBytes is still 0, no source line fits and the set-up is refused.
    if (!InterpolationBufferSizes({g_settings.dpiScale, g_plan.spoolWholeImage != 0, GetScanRes(),
                                   g_plan.rawLineBytes, g_plan.outputBytesPerLine, b.outputBufferBytes,
                                   g_plan.linesToScan},
                                  sizes))
        return 0;
    b.interpolation = sizes;
    if (!AllocateGlobal(b.interpolationSource, sizes.sourceBytes)) return 0;
    if (!AllocateGlobal(b.interpolationOutput, sizes.outputBytes)) {
        FreeGlobal(b.interpolationSource);  // both or neither
        return 0;
    }
    return 1;
}

void ReleaseTransferBuffers() {
    TransferBuffers& b = g_buffers;
    FreeGlobal(b.transfer);
    FreeGlobal(b.workArea);
    FreeGlobal(b.writeBuffer);
    FreeGlobal(b.readBack);
    FreeGlobal(b.interpolationSource);
    FreeGlobal(b.interpolationOutput);
    // Both pointers lead into the transfer block and must be cleared with it. The segment tables
    // and interpolation sizes keep their old contents; the zero segmentCount is what marks the raw
    // table as empty.
    b.outputBuffer = nullptr;
    b.rawArea = nullptr;
    b.transferBufferSize = 0;
    b.segmentCount = 0;
    b.rawCapacityLines = 0;
    b.bufferLines = 0;
    b.outputBufferBytes = 0;
}
