/*
 * Works out how many lines a strip or block may hold, and defines the globals the acquisition
 * loops share. The sizing functions take their limits as arguments and change nothing, except the
 * colour one, which advances the counters passed to it. The block reader sizes a block before
 * issuing its read, while strip capacity is computed anew for every strip. Interpolation keeps a
 * carried line here between calls.
 */
#include "acquire/acquisition.h"

#include <algorithm>

#include "acquire/scan_plan.h"
#include "imaging/interpolation.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

AcquisitionState g_acq;
DescreenMaps g_descreenMaps;
HostStrip g_hostStrip;
LoopFiles g_loopFiles;

StripCapacity ComputeStripCapacity(const StripInputs& in) {
    if (in.deliveredBytesPerRow == 0) return {0, 0};
    uint32_t s = std::min(in.hostLength / in.deliveredBytesPerRow, in.internalRows);
    uint32_t s2 = in.reducedLineBytes != 0 ? std::min(in.hostLength / in.reducedLineBytes, in.internalRows) : s;
    if (in.scanMode == kModeLineArt || in.scanMode == kModeHalftone) s = s > 2 ? s - 2 : 0;
    if (in.interpolating) {
        if (in.code == 0) {
            s &= ~1u;
        } else {
            const uint32_t step = 2u * std::min<uint16_t>(in.code, 4);
            // Rounds down to whole steps: code 3 gives a step of 6, so 20 rows become 18.
            s = s / step * step;
        }
    }
    // Without reduction the second count must follow the trimmed s, not the value taken before
    // trimming.
    if (in.reducedLineBytes == 0) s2 = s;
    return {s, s2};
}

uint32_t ShortBlockLines(const BlockInputs& in) {
    if (in.remaining >= in.bufferLines) return 0;
    // With a 100-line buffer and 70 lines left, this reads 50 and then the last 20.
    if (in.memoryLoop && in.highResolution && in.remaining >= in.bufferLines / 2) return in.bufferLines / 2;
    return in.remaining;
}

uint32_t NonColourBlockLines(const BlockInputs& in) {
    if (in.remaining == 0) return 0;
    uint32_t lines = ShortBlockLines(in);
    // Zero here means at least a full buffer remains, since nothing left was ruled out above.
    if (lines == 0) lines = in.highResolution ? in.bufferLines / 2 : in.bufferLines;
    return std::min(lines, in.outputLines);
}

ColourBlockSize SizeColourBlockLines(ColourAssemblyState& state, uint32_t first, uint32_t rawCapacity,
                                     const BlockInputs& in, const LineSequence& seq) {
    // Counted on a copy: the block may be cut below what the raw lines yield.
    LineCountAccumulators trial = state.lineCount;
    uint32_t lines = CountAssembledLines(trial, first, rawCapacity, seq);
    if (const uint32_t shortLines = ShortBlockLines(in)) lines = std::min(lines, shortLines);
    lines = std::min({lines, in.remaining, in.outputLines});
    // Leaves the state untouched, as only the trial copy has advanced so far.
    if (lines == 0) return {0, 0};
    const uint32_t rawLines = CountRawLinesNeeded(state.rawCount, first, rawCapacity, lines, seq);
    // The raw counter stopped just after the block's last blue line, where the next count starts.
    state.lineCount.channels = state.rawCount.channels;
    return {lines, rawLines};
}

bool PacesLine(uint32_t pacing, uint32_t deMoire, uint16_t scanRes, uint16_t period, uint32_t index) {
    if (!pacing || deMoire) return false;
    if (scanRes <= 150) return true;
    return period == 0 || index % period == 0;
}

namespace {
CarriedLine g_carriedLine;  // the last line of the previous block of the transfer in progress
}  // namespace

LineSequence CurrentLineSequence() {
    const Block& w = g_blocks.setWindow;
    return {g_plan.scanResolution, w.u16(cmd::set_window::kBaseLineRate), w.u8(cmd::set_window::kDelayRed),
            w.u8(cmd::set_window::kDelayGreen), w.u8(cmd::set_window::kDelayBlue)};
}

int InterpolateLines(uint16_t dataKind, std::span<const uint8_t> input, std::span<uint8_t> output,
                     uint16_t pixelsPerLine, uint16_t lineCount) {
    return InterpolateLines(g_carriedLine, g_settings.dpiScale, g_settings.scanMode, dataKind, input, output,
                            pixelsPerLine, lineCount);
}

void ReleaseCarriedLine() {
    g_carriedLine.bytes.clear();
    // Clearing alone would keep the capacity allocated.
    g_carriedLine.bytes.shrink_to_fit();
}
