#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "acquire/acquisition.h"
#include "acquire/message_pump.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/scan_progress.h"
#include "acquire/transfer_buffers.h"
#include "acquire/transfer_engine.h"
#include "device/io_driver.h"
#include "device/read_block.h"
#include "imaging/byte_ops.h"
#include "imaging/colour_assembly.h"
#include "imaging/colour_tables.h"
#include "imaging/descreen.h"
#include "imaging/interpolation.h"
#include "imaging/line_filters.h"
#include "shared/clock.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/transfer_setup.h"

namespace {

bool Colour() { return g_settings.scanMode == kModeColour; }
bool OneBit() { return OneBitScanMode(g_settings.scanMode); }
uint32_t Factor() { return InterpolationFactor(g_settings.dpiScale); }

// Which loop reads: the memory loop sizes its short high-resolution blocks differently.
enum class Loop { kMemory, kWholeImage, kDib };
Loop g_loop = Loop::kMemory;

void SendStop() { SendCommand(g_blocks.stop.data(), cmd::kStop); }

// The cancel path of every loop: stop, TWRC_CANCEL, the window usable again.
void Cancel() {
    SendStop();
    CancelTransfer();
}

// The failure of a block that cannot be sized or assembled.
void FailForMemory() { ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory); }

// Gathers the lines the driver put into the segments into consecutive lines at the raw area's
// start (segments end on whole lines but need not touch each other).
uint32_t GatherRawLines(uint32_t lines, uint32_t lineBytes) {
    return GatherSegmentLines(g_buffers.rawTable, g_buffers.segmentCount, lines, lineBytes, g_buffers.rawArea);
}

std::span<uint8_t> Half(uint8_t* start) { return {start, g_buffers.transferBufferSize}; }

uint16_t OutputLines() {
    return g_plan.outputBytesPerLine == 0
               ? 0
               : static_cast<uint16_t>(std::min<uint32_t>(g_buffers.transferBufferSize / g_plan.outputBytesPerLine,
                                                           kMaxSegmentLines));
}

// Block lines and raw lines of the next colour block.
int SizeColourBlock(uint32_t first, uint32_t remaining, uint32_t& lines, uint32_t& rawLines) {
    const LineSequence seq = CurrentLineSequence();
    uint32_t rawCapacity = g_buffers.rawCapacityLines;
    if (g_plan.highResolutionMode) rawCapacity /= 2;
    const BlockInputs in{remaining, g_buffers.bufferLines, g_loop == Loop::kMemory,
                         g_plan.highResolutionMode != 0, OutputLines()};
    const ColourBlockSize block = SizeColourBlockLines(g_colourAssembly, first, rawCapacity, in, seq);
    lines = block.lines;
    rawLines = block.rawLines;
    return lines != 0 && rawLines != 0 && rawLines <= 0xFFFF;
}

// The first rawLines lines the driver put into the raw segments, as runs where they lie.
uint32_t RawSegmentRuns(uint32_t rawLines, std::array<RawLineRun, kSegmentEntries>& runs) {
    uint32_t count = 0, taken = 0;
    for (size_t i = 0; i + 1 < g_buffers.segmentCount && taken < rawLines; ++i) {
        const uint32_t take = std::min<uint32_t>(SegmentLines(g_buffers.rawTable, i), rawLines - taken);
        if (take == 0) continue;
        runs[count++] = {SegmentPointer(g_buffers.rawTable, i), take};
        taken += take;
    }
    return taken == rawLines ? count : 0;
}

// A colour block of the memory loop whose lines nothing else needs in the output buffer is only
// planned when read; each strip then builds its lines straight into the host's buffer, so the
// scanner's lines are copied once, not into the block and then again into the strip.
struct DeferredColourBlock {
    ColourBlockPlan plan;
    bool active = false;  // this block's lines are built by the strips
    uint32_t next = 0;    // the block's next line to build
};
DeferredColourBlock g_deferred;

bool DefersColourLines() {
    return g_loop == Loop::kMemory && !g_plan.highResolutionMode && !g_settings.deMoire &&
           g_plan.outputBytesPerLine == 3u * g_buffers.colourLineBytes;
}

int AssembleBlock(uint32_t first, uint32_t lines, uint32_t rawLines) {
    const uint16_t n = g_buffers.colourLineBytes;
    // The assembly reads the segments in place: the raw lines are copied only once, into RGB lines.
    std::array<RawLineRun, kSegmentEntries> runs;
    const uint32_t runCount = RawSegmentRuns(rawLines, runs);
    if (runCount == 0) return 0;
    const std::span<const RawLineRun> rawRuns(runs.data(), runCount);
    const std::span<uint8_t> holding{g_buffers.workArea.data, g_buffers.workArea.size};
    if (DefersColourLines()) {
        if (!PlanColourLines(g_colourAssembly.assembly, first, n, static_cast<uint16_t>(lines), rawRuns, holding,
                             CurrentLineSequence(), g_deferred.plan))
            return 0;
        g_deferred.active = true;
        g_deferred.next = 0;
        return 1;
    }
    const std::span<uint8_t> raw = Half(g_buffers.rawArea);
    const std::span<uint8_t> out = Half(g_buffers.outputBuffer);
    if (!AssembleColourLines(g_colourAssembly.assembly, first, n, static_cast<uint16_t>(lines), rawRuns, out,
                             holding, CurrentLineSequence()))
        return 0;
    if (!g_plan.highResolutionMode) return 1;
    if (!EnlargeLineDDA(kEnlargeBaseResolution, out.first(size_t{lines} * 3 * n), raw, 1, n,
                        static_cast<uint16_t>(lines), g_plan.scanResolution, g_plan.outputBytesPerLine))
        return 0;
    std::memcpy(out.data(), raw.data(), size_t{lines} * g_plan.outputBytesPerLine);
    return 1;
}

// A block of line art, halftone or grey lines that the memory loop hands on unchanged stays in
// the driver's segments: each strip copies its lines from there into the host's buffer.
struct DeferredPlainBlock {
    std::array<RawLineRun, kSegmentEntries> runs;
    uint32_t runCount = 0;
    bool active = false;
    uint32_t next = 0;  // the block's next line to copy
};
DeferredPlainBlock g_deferredPlain;

// Copies lines from .. from + count - 1 of the deferred block to dest, one after another.
void CopyDeferredPlainLines(uint32_t from, uint32_t count, uint32_t lineBytes, uint8_t* dest) {
    for (uint32_t r = 0; r < g_deferredPlain.runCount && count != 0; ++r) {
        const RawLineRun& run = g_deferredPlain.runs[r];
        if (from >= run.lines) {
            from -= run.lines;
            continue;
        }
        const uint32_t take = std::min(count, run.lines - from);
        std::memcpy(dest, run.data + size_t{from} * lineBytes, size_t{take} * lineBytes);
        dest += size_t{take} * lineBytes;
        count -= take;
        from = 0;
    }
}

int CopyPlainBlock(uint32_t lines) {
    const uint32_t lineBytes = g_plan.rawLineBytes;
    if (g_loop == Loop::kMemory && !g_plan.highResolutionMode && !g_settings.deMoire && !g_plan.pacing &&
        g_plan.outputBytesPerLine == lineBytes) {
        g_deferredPlain.runCount = RawSegmentRuns(lines, g_deferredPlain.runs);
        g_deferredPlain.active = g_deferredPlain.runCount != 0;
        g_deferredPlain.next = 0;
        return g_deferredPlain.active ? 1 : 0;
    }
    // The lines go from the driver's segments straight into the output buffer: one copy, where
    // gathering them at the raw area's start and copying that would be two.
    if (!g_plan.highResolutionMode)
        return GatherSegmentLines(g_buffers.rawTable, g_buffers.segmentCount, lines, lineBytes,
                                  g_buffers.outputBuffer) == lines;
    if (GatherRawLines(lines, lineBytes) != lines) return 0;
    return EnlargeLineDDA(kEnlargeBaseResolution, Half(g_buffers.rawArea).first(size_t{lines} * lineBytes),
                          Half(g_buffers.outputBuffer), 0, static_cast<uint16_t>(lineBytes),
                          static_cast<uint16_t>(lines), g_plan.scanResolution, g_plan.outputBytesPerLine) != 0;
}

uint16_t SendRead() {
    uint16_t status = SendCommand(g_blocks.read.data(), cmd::kRead);
    // An empty feeder at the start of a block is asked once more.
    if (status == kStatusNoPaper) status = SendCommand(g_blocks.read.data(), cmd::kRead);
    return status;
}

// A 3 x 3 kernel over the block in the output buffer.
void FilterBlock(const Kernel3x3& kernel) {
    Convolve3x3(g_buffers.outputBuffer, g_plan.outputBytesPerLine, g_acq.blockLines, kernel, g_settings.scanMode);
}
// The descreen steps: smoothing, then the box (the reduction boxes as it reduces instead).
void SmoothBlock() { FilterBlock(kDescreenSmoothKernel); }
void DescreenBlock() {
    SmoothBlock();
    FilterBlock(kDescreenBoxKernel);
}

int WriteBytes(void* file, const uint8_t* data, uint32_t bytes) {
    DWORD written = 0;
    return file != nullptr && WriteFile(static_cast<HANDLE>(file), data, bytes, &written, nullptr) &&
           written == bytes;
}

// Writes lines first .. last with one write: from the output buffer itself, or, when pacing
// takes them one by one, copied into the staging buffer first.
int WriteLines(uint16_t first, uint16_t last, uint32_t lineBytes) {
    if (last < first) return 1;
    const uint32_t count = uint32_t{last} - first + 1;
    // Colour lines are staged in the read-back buffer (colour transfers have no write buffer).
    GlobalBlock& staging = Colour() ? g_buffers.readBack : g_buffers.writeBuffer;
    if (staging.data == nullptr || uint64_t{count} * lineBytes > staging.size) return 0;
    const LineCorrection correction = LineCorrectionNow();
    void* file = Colour() ? g_loopFiles.colourImage
                          : (g_plan.spoolWholeImage ? g_loopFiles.greySpool : g_loopFiles.output);
    if (uint8_t* run = LineRun(first, last, lineBytes)) {
        // The block's lines follow one another in the output buffer, which the next block
        // overwrites: corrected there and written from there, without a copy.
        CorrectLines(correction, run, lineBytes, count);
        return WriteBytes(file, run, count * lineBytes) ? 1 : 0;
    }
    uint8_t* dest = staging.data;
    for (uint32_t i = first; i <= last; ++i) {
        const uint8_t* line = NextLinePointer(i, lineBytes);
        std::memcpy(dest, line, lineBytes);
        CorrectLines(correction, dest, lineBytes, 1);
        dest += lineBytes;
    }
    return WriteBytes(file, staging.data, count * lineBytes) ? 1 : 0;
}

void RecomputePixels(uint32_t lineBytes) {
    g_plan.pixelsPerLine =
        static_cast<uint16_t>(std::min<uint32_t>(PixelsOfLine(lineBytes, g_settings.scanMode), 0xFFFF));
}

}  // namespace

void ResetAcquisition() {
    g_acq = AcquisitionState{};
    g_deferred.plan.open = false;  // a new scan's holding area starts empty
    g_deferred.active = false;
    g_deferredPlain.active = false;
    g_acq.newImage = 0;
    g_cancelRequested = 0;
    g_blocks.read.clear();
    g_blocks.stop.setU16(cmd::stop::kLines, g_plan.linesToScan);
}

int ReadBlock(uint32_t first) {
    g_acq.restartLinePointer = 1;
    if (g_plan.linesToScan <= g_acq.linesRead) {
        FailForMemory();
        return 0;
    }
    const uint32_t remaining = uint32_t{g_plan.linesToScan} - g_acq.linesRead;
    uint32_t lines = 0, rawLines = 0;
    if (Colour()) {
        if (!SizeColourBlock(first, remaining, lines, rawLines)) {
            FailForMemory();
            return 0;
        }
    } else {
        lines = NonColourBlockLines({remaining, g_buffers.bufferLines, g_loop == Loop::kMemory,
                                     g_plan.highResolutionMode != 0, OutputLines()});
        const uint32_t rawCapacity =
            g_plan.highResolutionMode ? g_buffers.rawCapacityLines / 2 : g_buffers.rawCapacityLines;
        lines = std::min(lines, rawCapacity);
        if (lines == 0) {
            FailForMemory();
            return 0;
        }
    }
    // The next read overwrites the segments a deferred block's lines come from.
    FinishColourLines(g_deferred.plan);
    g_deferred.active = false;
    g_deferredPlain.active = false;
    Block& r = g_blocks.read;
    FillReadBlock(r, {g_plan.rawLineBytes, lines, g_acq.linesRead,
                      g_loop == Loop::kMemory ? g_acq.blockUsed : g_acq.linesRead, g_buffers.segmentCount,
                      DriverAddress(g_buffers.rawTable), Colour(), rawLines});
    const uint16_t status = SendRead();
    r.setU16(cmd::read::kZero32, 0);
    if (status != kStatusGood) {
        SendStop();
        ReportSenseError(status);
        return 0;
    }
    const bool built = Colour() ? AssembleBlock(first, lines, rawLines) : CopyPlainBlock(lines);
    if (!built) {
        FailForMemory();
        return 0;
    }
    g_acq.blockLines = static_cast<uint16_t>(lines);
    g_acq.blockDescreened = 0;
    return 1;
}

uint8_t* NextLinePointer(uint32_t lineIndex, uint32_t lineBytes) {
    if (PacesLine(g_plan.pacing, g_settings.deMoire, GetScanRes(), g_plan.pacingPeriod, lineIndex))
        BusyWaitInRun(g_acq.pacing, g_plan.pacingWaitMs);
    if (g_acq.restartLinePointer || g_acq.linePointer == nullptr) {
        g_acq.linePointer = g_buffers.outputBuffer;
        g_acq.restartLinePointer = 0;
    } else {
        g_acq.linePointer += lineBytes;
    }
    return g_acq.linePointer;
}

uint8_t* LineRun(uint32_t first, uint32_t last, uint32_t lineBytes) {
    // Pacing waits between lines (PacesLine): those lines go one by one.
    if (last < first || g_buffers.outputBuffer == nullptr || (g_plan.pacing && !g_settings.deMoire)) return nullptr;
    uint8_t* run = NextLinePointer(first, lineBytes);
    g_acq.linePointer = run + size_t{last - first} * lineBytes;
    return run;
}

LineCorrection LineCorrectionNow() {
    if (!Colour()) return {};
    const ColourBalanceTables& b = g_colourBalance;
    const bool identity = b.red == kIdentityTable && b.green == kIdentityTable && b.blue == kIdentityTable;
    return {g_settings.outputMode != 0, !identity};
}

void CorrectLines(const LineCorrection& c, uint8_t* lines, uint32_t lineBytes, uint32_t count) {
    if (!c.matrix && !c.balance) return;
    // The steps leave the bytes after a line's last whole pixel alone: lines of whole pixels
    // can go through as one run.
    const uint32_t runs = lineBytes % 3 == 0 ? 1 : count;
    const uint32_t runBytes = lineBytes % 3 == 0 ? lineBytes * count : lineBytes;
    for (uint32_t r = 0; r < runs; ++r) {
        uint8_t* p = lines + size_t{r} * runBytes;
        if (c.matrix) ApplyColourCorrection(p, runBytes);
        if (c.balance) ApplyColourBalance(p, runBytes / 3, g_colourBalance, kPixelOrderRgb);
    }
}

void CopyLinesToHost(uint16_t first, uint16_t last, uint32_t lineBytes) {
    const bool toSource = g_plan.interpolating != 0;
    uint8_t* dest = toSource ? g_buffers.interpolationSource.data : g_hostStrip.cursor;
    const uint8_t* end = toSource ? dest + g_buffers.interpolationSource.size
                                  : g_hostStrip.buffer + g_hostStrip.length;
    if (dest == nullptr || last < first) return;
    const LineCorrection correction = LineCorrectionNow();
    const size_t runBytes = size_t{static_cast<uint32_t>(last - first) + 1} * lineBytes;
    if (g_deferred.active) {
        // The block's lines are made here, in the destination, and corrected there.
        const bool paced = g_plan.pacing && !g_settings.deMoire;
        const uint32_t count = static_cast<uint32_t>(last - first) + 1;
        const uint32_t start = g_deferred.next;
        g_deferred.next = start + count;  // the strip takes these lines whether or not they all fit
        if (!paced && runBytes <= static_cast<size_t>(end - dest)) {
            BuildColourLines(g_deferred.plan, start, count, dest);
            CorrectLines(correction, dest, lineBytes, count);
            dest += runBytes;
        } else {
            for (uint32_t i = first; i <= last; ++i) {
                if (paced) NextLinePointer(i, lineBytes);  // for its wait
                if (static_cast<size_t>(end - dest) < lineBytes) break;  // never past the destination
                BuildColourLines(g_deferred.plan, start + (i - first), 1, dest);
                CorrectLines(correction, dest, lineBytes, 1);
                dest += lineBytes;
            }
        }
        if (!toSource) g_hostStrip.cursor = dest;
        return;
    }
    if (g_deferredPlain.active) {
        // Unpaced lines with no correction: the strip's lines go from the segments in one pass.
        const uint32_t count = static_cast<uint32_t>(last - first) + 1;
        const uint32_t start = g_deferredPlain.next;
        g_deferredPlain.next = start + count;
        const uint32_t fit = static_cast<uint32_t>(std::min<size_t>(count, static_cast<size_t>(end - dest) / lineBytes));
        CopyDeferredPlainLines(start, fit, lineBytes, dest);
        dest += size_t{fit} * lineBytes;
        if (!toSource) g_hostStrip.cursor = dest;
        return;
    }
    uint8_t* run = runBytes <= static_cast<size_t>(end - dest) ? LineRun(first, last, lineBytes) : nullptr;
    if (run != nullptr) {
        // Lines that follow one another and all fit: corrected and copied once.
        CorrectLines(correction, run, lineBytes, static_cast<uint32_t>(last - first) + 1);
        std::memcpy(dest, run, runBytes);
        dest += runBytes;
    } else {
        for (uint32_t i = first; i <= last; ++i) {
            uint8_t* line = NextLinePointer(i, lineBytes);
            CorrectLines(correction, line, lineBytes, 1);
            if (static_cast<size_t>(end - dest) < lineBytes) break;  // never past the destination
            std::memcpy(dest, line, lineBytes);
            dest += lineBytes;
        }
    }
    if (!toSource) g_hostStrip.cursor = dest;
}

int TransferMemoryStrip() {
    g_loop = Loop::kMemory;
    if (g_acq.newImage) ResetAcquisition();
    const bool reduction = g_plan.deMoireReduction != 0;
    const bool interpolating = g_plan.interpolating != 0;
    const uint32_t f = interpolating ? Factor() : 1;
    // Rows the internal buffers can give one strip: the interpolation buffers bound it.
    uint32_t internalRows = 0xFFFFFFFFu;
    if (interpolating)
        internalRows = std::min(f * g_buffers.interpolation.sourceLines, g_buffers.interpolation.outputLines);
    StripCapacity cap = ComputeStripCapacity({g_hostStrip.length, g_plan.deliveredBytesPerRow,
                                              reduction ? g_plan.reducedLineBytes : 0u, g_settings.scanMode,
                                              interpolating, g_settings.dpiScale, internalRows});
    g_hostStrip.rows = 0;
    g_hostStrip.cursor = g_hostStrip.buffer;
    if (cap.rows == 0 || cap.reducedRows == 0 || f == 0) {
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
        g_acq.stripTooSmall = 1;
        SendStop();
        g_window.commandsEnabled = 1;
        return 0;
    }
    const uint32_t target = reduction ? g_plan.reducedLines : g_plan.linesToScan;
    if (g_acq.linesDelivered >= target) {
        g_acq.newImage = 1;
        g_session.returnCode = TWRC_XFERDONE;
        SendStop();
        return 1;
    }
    if (PumpMessages(EscKey::kCancelsScan)) {
        Cancel();
        return 0;
    }
    if (g_acq.readNeeded == 0) {
        if (!ReadBlock(g_acq.linesDelivered == 0 && g_acq.linesRead == 0 ? 1 : 0)) return 0;
        g_acq.blockUsed = 0;
        g_acq.reducedUsed = 0;
    }
    // The descreen steps run once on each new block, not on every strip taken from it.
    if (g_settings.deMoire && !g_acq.blockDescreened) {
        g_acq.blockDescreened = 1;
        if (reduction) {
            SmoothBlock();
            g_acq.reducedAvailable = static_cast<uint16_t>(
                ReduceAndBox(g_descreenMaps, g_buffers.outputBuffer, g_acq.linesRead,
                             uint32_t{g_acq.linesRead} + g_acq.blockLines));
            g_acq.linesRead = static_cast<uint16_t>(g_acq.linesRead + g_acq.blockLines);
            g_acq.restartLinePointer = 1;
        } else {
            DescreenBlock();
        }
    }
    const uint32_t left = uint32_t{g_acq.blockLines} - g_acq.blockUsed;
    const uint32_t n = interpolating ? std::min(left, cap.rows / f) : std::min(left, cap.rows);
    const uint32_t m =
        reduction ? std::min<uint32_t>(uint32_t{g_acq.reducedAvailable} - g_acq.reducedUsed, cap.reducedRows) : 0;
    g_acq.stripFirst = static_cast<uint16_t>(g_acq.linesDelivered + 1);
    g_acq.linesDelivered = static_cast<uint16_t>(g_acq.linesDelivered + (reduction ? m : n));
    if (reduction) g_acq.reducedUsed = static_cast<uint16_t>(g_acq.reducedUsed + m);
    else g_acq.linesRead = static_cast<uint16_t>(g_acq.linesRead + n);
    g_acq.blockUsed = static_cast<uint16_t>(g_acq.blockUsed + n);

    uint32_t s = cap.rows, s2 = cap.reducedRows;
    if (interpolating) {
        g_hostStrip.rows += f * n;
        if (s >= f * n) s -= f * n;
    } else if (reduction) {
        g_hostStrip.rows += m;
        if (s2 >= m) s2 -= m;
    } else {
        g_hostStrip.rows += n;
        if (s >= n) s -= n;
    }
    const uint32_t stripLines = uint32_t{g_acq.linesDelivered} + 1 - g_acq.stripFirst;
    g_acq.progressLines += stripLines;
    ShowScanProgress(str::kProgressScanning, ProgressTexts::kBoth);

    const uint32_t lineBytes = reduction ? g_plan.reducedLineBytes : g_plan.outputBytesPerLine;
    if (stripLines != 0)
        CopyLinesToHost(static_cast<uint16_t>(g_acq.stripFirst - 1), static_cast<uint16_t>(g_acq.linesDelivered - 1),
                        lineBytes);
    RecomputePixels(lineBytes);
    if (interpolating && stripLines != 0) {
        const uint16_t kind = OneBit() ? kInterpolateOneBit : kInterpolateEightBit;
        const uint16_t pixels = OneBit() ? static_cast<uint16_t>(lineBytes * 8) : g_plan.pixelsPerLine;
        if (!InterpolateLines(kind, {g_buffers.interpolationSource.data, g_buffers.interpolationSource.size},
                              {g_buffers.interpolationOutput.data, g_buffers.interpolationOutput.size}, pixels,
                              static_cast<uint16_t>(stripLines))) {
            FailForMemory();
            return 0;
        }
        const uint64_t bytes = uint64_t{f} * stripLines * g_plan.deliveredBytesPerRow;
        if (bytes > g_hostStrip.length || bytes > g_buffers.interpolationOutput.size) {
            FailForMemory();
            return 0;
        }
        std::memcpy(g_hostStrip.buffer, g_buffers.interpolationOutput.data, static_cast<size_t>(bytes));
        g_hostStrip.cursor = g_hostStrip.buffer + bytes;
    }
    g_acq.rowsDelivered += g_hostStrip.rows;

    if (s > 0 && s2 > 0) {
        g_acq.readNeeded = 0;
    } else {
        g_acq.readNeeded = 1;
        if (reduction ? g_acq.reducedUsed >= g_acq.reducedAvailable : g_acq.blockUsed >= g_acq.blockLines)
            g_acq.readNeeded = 0;
    }
    if (g_acq.linesDelivered < target) {
        g_session.returnCode = TWRC_SUCCESS;
    } else {
        g_acq.newImage = 1;
        g_session.returnCode = TWRC_XFERDONE;
        SendStop();
    }
    return 1;
}

namespace {

// The loop of the two whole-image transfers; `perBlock` handles each block once read.
template <typename PerBlock>
int ReadWholeImage(PerBlock perBlock) {
    ResetAcquisition();
    uint32_t first = 1;
    while (g_acq.linesRead < g_plan.linesToScan) {
        if (PumpMessages(EscKey::kCancelsScan)) {
            Cancel();
            g_acq.newImage = 1;
            return 0;
        }
        if (!ReadBlock(first)) {
            g_acq.newImage = 1;
            return 0;
        }
        first = 0;
        const uint16_t blockFirst = static_cast<uint16_t>(g_acq.linesRead + 1);
        g_acq.linesRead = static_cast<uint16_t>(g_acq.linesRead + g_acq.blockLines);
        g_blocks.read.setU16(cmd::read::kLinesUsed, g_acq.linesRead);
        g_acq.progressLines += g_acq.blockLines;
        if (!perBlock(blockFirst, g_acq.linesRead)) {
            g_acq.newImage = 1;
            return 0;
        }
    }
    g_session.returnCode = TWRC_XFERDONE;
    SendStop();
    g_acq.newImage = 1;  // the driver's next call starts a new image
    return 1;
}

}  // namespace

int ScanWholeImage() {
    g_loop = Loop::kWholeImage;
    return ReadWholeImage([](uint16_t blockFirst, uint16_t blockLast) {
        if (g_settings.filterMode == filter::kSharpenKernel) FilterBlock(kSharpenKernel3x3);
        // Every block of the image is smoothed; the user's setting stays as it is.
        if (g_settings.deMoire) DescreenBlock();
        ShowScanProgress(str::kProgressScanning, ProgressTexts::kBoth);
        if (!WriteLines(0, static_cast<uint16_t>(blockLast - blockFirst), g_plan.outputBytesPerLine)) {
            ReportScanError(TWCC_OPERATIONERROR, str::kWriteDiskError);
            return false;
        }
        return true;
    });
}

int ScanIntoDib(PlaceLinesFn placeLines) {
    g_loop = Loop::kDib;
    if (placeLines == nullptr) return 0;
    return ReadWholeImage([placeLines](uint16_t blockFirst, uint16_t blockLast) {
        ShowScanProgress(str::kProgressScanning, ProgressTexts::kCountOnly);
        placeLines(static_cast<uint16_t>(blockFirst - 1), static_cast<uint16_t>(blockLast - 1),
                   g_plan.outputBytesPerLine);
        return true;
    });
}
