// Colour line assembly: in colour the scanner sends single-channel lines (red, green or blue) in
// the order its three sensor rows pass over the bed. A digital differential analyser per channel
// replays that order: each step adds the scan resolution a to a channel's accumulator; when the
// sum is above 0 the next raw line belongs to that channel and the base line rate b is taken off.
// Channels start late by their delays (the accumulators start at -a x delay). Within a step the
// channels come in the order red, green, blue.
//
// Three operations replay the sequence, each on its own accumulators, kept from the first block of
// a scan to its end: the assembly itself and two counters the block reader sizes its blocks with.
// A base line rate of 0xFFFF means the scanner has no line delays: the sequence then runs with
// b = a and all delays 0.
//
// Buffer layouts (n = pixels of one colour line):
//   raw input    consecutive single-channel lines of n bytes, in sequence order
//   output       RGB lines of 3n bytes, R G B per pixel
//   holding area red and green lines that arrived ahead of blue beyond the block's last line:
//                held red line m at byte m x n, held green line m at byte (dB + 1 + m) x n.
//                The caller owns it (the acquisition work area) and must pass the same, untouched
//                area on every block of a scan; the held-line counts live in the assembly state.
// Blue is the channel that arrives last, so only red and green are ever held.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint16_t kNoColourDelays = 0xFFFF;     // base line rate without delays
inline constexpr uint32_t kColourWorkAreaBytes = 512000;  // the acquisition's holding area
inline constexpr uint16_t kEnlargeBaseResolution = 600;

// The scanner's line sequence for one scan, as reported with the scan parameters.
struct LineSequence {
    uint16_t scanResolution;  // a: vertical resolution of the scan
    uint16_t baseLineRate;    // b: resolution of one step; 0xFFFF = no delays
    uint8_t delayRed;
    uint8_t delayGreen;
    uint8_t delayBlue;
};

struct ChannelAccumulators {
    int32_t red;
    int32_t green;
    int32_t blue;
};

struct AssemblyAccumulators {
    ChannelAccumulators channels;
    uint8_t heldRed;    // red lines waiting in the holding area for the next block
    uint8_t heldGreen;  // green lines waiting likewise
};

struct LineCountAccumulators {
    ChannelAccumulators channels;
};

struct RawCountAccumulators {
    ChannelAccumulators channels;
};

// The three sets of one colour scan (one per operation).
struct ColourAssemblyState {
    AssemblyAccumulators assembly;
    LineCountAccumulators lineCount;
    RawCountAccumulators rawCount;
};
extern ColourAssemblyState g_colourAssembly;

// The sequence actually run: 0xFFFF becomes b = a with all delays 0; anything else unchanged.
LineSequence EffectiveLineSequence(const LineSequence& reported);

// Holding area bytes a scan of n-pixel colour lines needs with these delays; 0 when the sequence
// cannot be assembled at all (no pixels, a = 0, or red or green arriving after blue).
uint64_t ColourHoldingBytesNeeded(uint16_t pixelsPerLine, const LineSequence& reported);

// Whether a holding area of areaBytes is enough for the whole scan; when not, the scan is
// refused before it starts. The acquisition asks once the scanner has reported its delays.
bool ColourHoldingAreaFits(uint16_t pixelsPerLine, const LineSequence& reported, uint32_t areaBytes);

// Complete RGB lines that rawLinesAvailable raw lines yield (at most 0xFFFF). The accumulators are
// left where the assembly will stand after those lines, so the next call counts on from there.
// firstBlock != 0 starts the scan's sequence. 0 for a = 0 or no raw lines (nothing changes).
uint16_t CountAssembledLines(LineCountAccumulators& state, uint32_t firstBlock,
                             uint32_t rawLinesAvailable, const LineSequence& reported);

// Raw lines to read for rgbLinesWanted RGB lines, at most rawLinesAvailable: the lines up to and
// including the blue line of the last complete RGB line within reach.
uint32_t CountRawLinesNeeded(RawCountAccumulators& state, uint32_t firstBlock,
                             uint32_t rawLinesAvailable, uint32_t rgbLinesWanted,
                             const LineSequence& reported);

// Builds rgbLines complete RGB lines of 3n bytes into `output` from the raw lines, the lines held
// from the previous block first. Returns 1 when done; 0 (state, output and holding area untouched)
// when a size is zero, the raw input holds fewer lines than the sequence needs, the output is too
// small, the lines to hold do not fit the holding area, or the list of the block's line sources
// (a few pointers a line) cannot be allocated.
int AssembleColourLines(AssemblyAccumulators& state, uint32_t firstBlock, uint16_t pixelsPerLine,
                        uint16_t rgbLines, std::span<const uint8_t> raw, std::span<uint8_t> output,
                        std::span<uint8_t> holding, const LineSequence& reported);

// Consecutive raw lines of n bytes in one piece of memory.
struct RawLineRun {
    const uint8_t* data;
    uint32_t lines;
};

// One block's assembly taken apart, for a reader that builds each RGB line straight where it is
// wanted (a host's strip) instead of into a block first: PlanColourLines does everything
// AssembleColourLines checks and notes where every channel of every line comes from;
// BuildColourLines then makes any lines of the block, in any order, as often as asked; and
// FinishColourLines moves the holding area on for the next block. The raw lines and the holding
// area must stay as they are from the plan until the finish; the next plan finishes a plan left
// open first.
struct ColourBlockPlan {
    std::vector<std::array<const uint8_t*, 3>> sources;  // red, green, blue line of each RGB line
    size_t n = 0;
    bool open = false;  // planned and not yet finished
    // The holding area's move at the finish.
    std::array<uint8_t*, 2> area{};
    std::array<uint32_t, 2> placed{};
    std::array<uint32_t, 2> stillHeld{};
    std::array<uint32_t, 2> newlyHeld{};
    std::array<std::array<const uint8_t*, 256>, 2> toHold{};
};
// 1 when planned (state moved on as AssembleColourLines moves it); 0 as it refuses, nothing changed.
int PlanColourLines(AssemblyAccumulators& state, uint32_t firstBlock, uint16_t pixelsPerLine,
                    uint16_t rgbLines, std::span<const RawLineRun> raw, std::span<uint8_t> holding,
                    const LineSequence& reported, ColourBlockPlan& plan);
// RGB lines from .. from + count - 1 of a planned block into dest, one after another (lines
// outside the block are not made).
void BuildColourLines(const ColourBlockPlan& plan, uint32_t from, uint32_t count, uint8_t* dest);
void FinishColourLines(ColourBlockPlan& plan);
// The same with the raw lines in runs, taken in order: the segments the driver scattered a block
// into are read where they lie, without gathering them first.
int AssembleColourLines(AssemblyAccumulators& state, uint32_t firstBlock, uint16_t pixelsPerLine,
                        uint16_t rgbLines, std::span<const RawLineRun> raw, std::span<uint8_t> output,
                        std::span<uint8_t> holding, const LineSequence& reported);

// Stretches lineCount lines of n pixels (1 byte, or 3 for colour) from baseResolution to
// targetResolution across, into lines of outputBytesPerLine: each input pixel is copied and, as
// the fractional step runs over, averaged pixels are inserted; a line too short for its output is
// padded with its last pixel. Returns 1, or 0 (nothing written) for zero sizes, a zero base or
// buffers smaller than lineCount lines.
int EnlargeLineDDA(uint16_t baseResolution, std::span<const uint8_t> input,
                   std::span<uint8_t> output, uint32_t colour, uint16_t pixelsPerLine,
                   uint16_t lineCount, uint16_t targetResolution, uint32_t outputBytesPerLine);
