#include "imaging/colour_assembly.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "imaging/interpolation.h"
#include "imaging/sse2_lanes.h"
#include "shared/command_blocks.h"

ColourAssemblyState g_colourAssembly;

namespace {

enum Channel : uint32_t { kRed = 0, kGreen = 1, kBlue = 2 };
constexpr std::array<int32_t ChannelAccumulators::*, 3> kChannel{
    &ChannelAccumulators::red, &ChannelAccumulators::green, &ChannelAccumulators::blue};

void StartSequence(ChannelAccumulators& acc, const LineSequence& s) {
    acc.red = -static_cast<int32_t>(s.scanResolution) * s.delayRed;
    acc.green = -static_cast<int32_t>(s.scanResolution) * s.delayGreen;
    acc.blue = -static_cast<int32_t>(s.scanResolution) * s.delayBlue;
}

// One channel's turn in a step: 1 when the next raw line is this channel's. The sum is held in
// 32 bits; with a above b it climbs for as long as the scan lasts, so it is pinned rather than
// let wrap (a pinned positive sum keeps firing, which is what the unpinned one would do).
bool Fires(ChannelAccumulators& acc, Channel c, const LineSequence& s) {
    int64_t v = static_cast<int64_t>(acc.*kChannel[c]) + s.scanResolution;
    const bool fired = v > 0;
    if (fired) v -= s.baseLineRate;
    acc.*kChannel[c] = static_cast<int32_t>(std::clamp<int64_t>(
        v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return fired;
}

// Steps in which no channel fires change nothing but the sums, each by a. A driver may report a
// base line rate far above the resolution (thousands of empty steps between two lines): those
// steps are taken at once, with the same sums as one at a time.
void SkipIdleSteps(ChannelAccumulators& acc, const LineSequence& s) {
    const int64_t a = s.scanResolution;
    if (a == 0) return;
    int64_t idle = std::numeric_limits<int64_t>::max();
    for (const auto member : kChannel) {
        const int64_t v = acc.*member;
        if (v + a > 0) return;  // fires in the next step
        idle = std::min(idle, -v / a);  // steps before the one in which this channel fires
    }
    for (const auto member : kChannel) acc.*member = static_cast<int32_t>(acc.*member + idle * a);
}

bool Assemblable(const LineSequence& s) {
    return s.scanResolution != 0 && s.delayRed <= s.delayBlue && s.delayGreen <= s.delayBlue;
}

struct Replay {
    uint32_t blueLines = 0;
    uint32_t rawLines = 0;  // raw lines up to and including the last blue line
};

// Runs the sequence until `blueWanted` blue lines or `rawAvailable` raw lines, and leaves the
// accumulators as they stood just after the last blue line: that is where the assembly stops, so
// the next count starts where the next block does. Red and green lines after that blue line are
// read again by the next block, whose count replays them.
Replay ReplaySequence(ChannelAccumulators& acc, const LineSequence& s, uint32_t rawAvailable,
                      uint32_t blueWanted) {
    Replay done;
    ChannelAccumulators atLastBlue = acc;
    uint32_t raw = 0;
    while (done.blueLines < blueWanted && raw < rawAvailable) {
        SkipIdleSteps(acc, s);
        for (Channel c : {kRed, kGreen, kBlue}) {
            if (!Fires(acc, c, s)) continue;
            ++raw;
            if (c == kBlue) {
                ++done.blueLines;
                done.rawLines = raw;
                atLastBlue = acc;
            }
            if (raw == rawAvailable) break;
        }
    }
    acc = atLastBlue;
    return done;
}

// Where the lines of one block go. Held lines from the previous block come first; red and green
// lines beyond the block's last line are held, in order, after any that are still waiting.
struct AssemblyTally {
    uint32_t rawUsed = 0;
    uint32_t heldRed = 0;
    uint32_t heldGreen = 0;
    bool complete = false;  // all lines of the block were built from the raw lines given
};

struct AssemblyBuffers {
    std::span<const RawLineRun> raw;
    uint8_t* heldRedArea;
    uint8_t* heldGreenArea;
    size_t n;
};

// The three single-channel lines of each RGB line of a block; a channel that never came stays
// null and its bytes are left as they are.
using LineSources = std::array<const uint8_t*, 3>;

// One RGB line from its three channel lines, in a single pass over the output: 16 pixels at a
// time from the three planes, the rest pixel by pixel.
void InterleaveLine(const LineSources& src, uint8_t* dest, size_t n) {
    if (src[0] && src[1] && src[2]) {
        const uint8_t* r = src[0];
        const uint8_t* g = src[1];
        const uint8_t* b = src[2];
        size_t x = 0;
        for (; x + 16 <= n; x += 16) {
            __m128i rgb[3];
            lanes::Interleave3Bytes(lanes::Load(r + x), lanes::Load(g + x), lanes::Load(b + x), rgb);
            for (size_t v = 0; v < 3; ++v) lanes::Store(dest + 3 * x + 16 * v, rgb[v]);
        }
        for (; x < n; ++x) {
            dest[3 * x] = r[x];
            dest[3 * x + 1] = g[x];
            dest[3 * x + 2] = b[x];
        }
        return;
    }
    for (size_t c = 0; c < 3; ++c)
        if (src[c])
            for (size_t x = 0; x < n; ++x) dest[3 * x + c] = src[c][x];
}

// Replays the sequence over one block. With `plan` it also notes where each channel of each
// RGB line comes from and how the holding area moves on afterwards; held lines are among the
// sources, so the area moves only once the lines are built (FinishColourLines).
AssemblyTally RunBlock(AssemblyAccumulators& st, const LineSequence& s, uint32_t lines,
                       uint32_t rawAvailable, const AssemblyBuffers& b, ColourBlockPlan* plan) {
    AssemblyTally t;
    const size_t n = b.n;
    LineSources* sources = plan ? plan->sources.data() : nullptr;
    // Held lines go into the first output lines; any beyond the block stay held, moved to the front.
    std::array<uint32_t, 2> next{};
    std::array<uint32_t, 2> held{st.heldRed, st.heldGreen};
    std::array<uint32_t, 2> placed{};
    const std::array<uint8_t*, 2> area{b.heldRedArea, b.heldGreenArea};
    for (uint32_t c : {0u, 1u}) {
        placed[c] = std::min(held[c], lines);
        if (sources)
            for (uint32_t m = 0; m < placed[c]; ++m) sources[m][c] = area[c] + m * n;
        next[c] = placed[c];
        held[c] -= placed[c];
    }
    const std::array<uint32_t, 2> stillHeld = held;
    // The raw lines are taken in order, run after run.
    size_t run = 0;
    uint32_t inRun = 0;
    uint32_t blue = 0;
    while (blue < lines) {
        SkipIdleSteps(st.channels, s);
        for (Channel c : {kRed, kGreen, kBlue}) {
            if (!Fires(st.channels, c, s)) continue;
            if (t.rawUsed == rawAvailable) return t;  // caller refuses: not enough raw lines
            while (inRun == b.raw[run].lines) {
                ++run;
                inRun = 0;
            }
            const uint8_t* line = b.raw[run].data + size_t{inRun} * n;
            ++inRun;
            ++t.rawUsed;
            if (c == kBlue) {
                if (sources) sources[blue][kBlue] = line;
                ++blue;
            } else if (next[c] < lines) {
                if (sources) sources[next[c]][c] = line;
                ++next[c];
            } else {
                // Raw lines beyond the block's last line, to be held (at most 255 fit the counts).
                const uint32_t newlyHeld = held[c] - stillHeld[c];
                if (plan && newlyHeld < plan->toHold[c].size()) plan->toHold[c][newlyHeld] = line;
                ++held[c];
                continue;
            }
            if (blue == lines) break;
        }
    }
    t.heldRed = held[0];
    t.heldGreen = held[1];
    t.complete = true;
    if (plan) {
        plan->area = area;
        plan->placed = placed;
        plan->stillHeld = stillHeld;
        for (uint32_t c : {0u, 1u}) plan->newlyHeld[c] = held[c] - stillHeld[c];
    }
    return t;
}

}  // namespace

LineSequence EffectiveLineSequence(const LineSequence& reported) {
    if (reported.baseLineRate != kNoColourDelays) return reported;
    return {reported.scanResolution, reported.scanResolution, 0, 0, 0};
}

uint64_t ColourHoldingBytesNeeded(uint16_t pixelsPerLine, const LineSequence& reported) {
    const LineSequence s = EffectiveLineSequence(reported);
    if (pixelsPerLine == 0 || !Assemblable(s)) return 0;
    // Red runs at most dB - dR lines ahead of blue and green dB - dG; the green area starts
    // after dB + 1 red lines.
    const uint64_t lines = uint64_t{s.delayBlue} + 1 + (s.delayBlue - s.delayGreen);
    return lines * pixelsPerLine;
}

bool ColourHoldingAreaFits(uint16_t pixelsPerLine, const LineSequence& reported, uint32_t areaBytes) {
    const uint64_t need = ColourHoldingBytesNeeded(pixelsPerLine, reported);
    return need != 0 && need <= areaBytes;
}

uint16_t CountAssembledLines(LineCountAccumulators& state, uint32_t firstBlock,
                             uint32_t rawLinesAvailable, const LineSequence& reported) {
    const LineSequence s = EffectiveLineSequence(reported);
    if (s.scanResolution == 0 || rawLinesAvailable == 0) return 0;
    if (firstBlock) StartSequence(state.channels, s);
    const Replay r = ReplaySequence(state.channels, s, rawLinesAvailable,
                                    std::numeric_limits<uint16_t>::max());
    return static_cast<uint16_t>(r.blueLines);
}

uint32_t CountRawLinesNeeded(RawCountAccumulators& state, uint32_t firstBlock,
                             uint32_t rawLinesAvailable, uint32_t rgbLinesWanted,
                             const LineSequence& reported) {
    const LineSequence s = EffectiveLineSequence(reported);
    if (s.scanResolution == 0 || rawLinesAvailable == 0 || rgbLinesWanted == 0) return 0;
    if (firstBlock) StartSequence(state.channels, s);
    return ReplaySequence(state.channels, s, rawLinesAvailable, rgbLinesWanted).rawLines;
}

int AssembleColourLines(AssemblyAccumulators& state, uint32_t firstBlock, uint16_t pixelsPerLine,
                        uint16_t rgbLines, std::span<const uint8_t> raw, std::span<uint8_t> output,
                        std::span<uint8_t> holding, const LineSequence& reported) {
    const size_t n = pixelsPerLine;
    if (n == 0) return 0;
    const RawLineRun whole{raw.data(), static_cast<uint32_t>(std::min<size_t>(raw.size() / n, UINT32_MAX))};
    return AssembleColourLines(state, firstBlock, pixelsPerLine, rgbLines, std::span(&whole, 1), output, holding,
                               reported);
}

int AssembleColourLines(AssemblyAccumulators& state, uint32_t firstBlock, uint16_t pixelsPerLine,
                        uint16_t rgbLines, std::span<const RawLineRun> raw, std::span<uint8_t> output,
                        std::span<uint8_t> holding, const LineSequence& reported) {
    if (pixelsPerLine == 0 || output.size() / (3 * size_t{pixelsPerLine}) < rgbLines) return 0;
    ColourBlockPlan plan;
    if (!PlanColourLines(state, firstBlock, pixelsPerLine, rgbLines, raw, holding, reported, plan)) return 0;
    BuildColourLines(plan, 0, rgbLines, output.data());
    FinishColourLines(plan);
    return 1;
}

int PlanColourLines(AssemblyAccumulators& state, uint32_t firstBlock, uint16_t pixelsPerLine,
                    uint16_t rgbLines, std::span<const RawLineRun> raw, std::span<uint8_t> holding,
                    const LineSequence& reported, ColourBlockPlan& plan) {
    const LineSequence s = EffectiveLineSequence(reported);
    const size_t n = pixelsPerLine;
    if (n == 0 || rgbLines == 0 || !Assemblable(s)) return 0;
    const size_t redLines = size_t{s.delayBlue} + 1;
    const size_t holdingLines = holding.size() / n;
    if (holdingLines < redLines) return 0;
    const size_t greenLines = holdingLines - redLines;
    uint64_t rawLines = 0;
    for (const RawLineRun& r : raw) {
        if (r.data == nullptr && r.lines != 0) return 0;
        rawLines += r.lines;
    }
    const auto rawAvailable = static_cast<uint32_t>(std::min<uint64_t>(rawLines, UINT32_MAX));
    const AssemblyBuffers buffers{raw, holding.data(), holding.data() + redLines * n, n};

    AssemblyAccumulators work = state;
    if (firstBlock) {
        StartSequence(work.channels, s);
        work.heldRed = work.heldGreen = 0;
    }
    // Count first, so that a block the raw lines or the holding area cannot serve is refused
    // before anything is noted.
    AssemblyAccumulators trial = work;
    const AssemblyTally t = RunBlock(trial, s, rgbLines, rawAvailable, buffers, nullptr);
    if (!t.complete || t.heldRed > redLines || t.heldGreen > greenLines ||
        t.heldRed > UINT8_MAX || t.heldGreen > UINT8_MAX)
        return 0;
    // A plan left open moves its holding area on before this block counts on from it; a scan's
    // first block starts with nothing held and drops it.
    if (plan.open && !firstBlock) FinishColourLines(plan);
    plan.open = false;
    try {
        plan.sources.assign(rgbLines, LineSources{});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    plan.n = n;
    const AssemblyTally done = RunBlock(work, s, rgbLines, rawAvailable, buffers, &plan);
    work.heldRed = static_cast<uint8_t>(done.heldRed);
    work.heldGreen = static_cast<uint8_t>(done.heldGreen);
    state = work;
    plan.open = true;
    return 1;
}

void BuildColourLines(const ColourBlockPlan& plan, uint32_t from, uint32_t count, uint8_t* dest) {
    const size_t n = plan.n;
    for (size_t line = from; line < plan.sources.size() && line < size_t{from} + count; ++line, dest += 3 * n)
        InterleaveLine(plan.sources[line], dest, n);
}

void FinishColourLines(ColourBlockPlan& plan) {
    if (!plan.open) return;
    const size_t n = plan.n;
    for (uint32_t c : {0u, 1u}) {
        if (plan.stillHeld[c] > 0) std::memmove(plan.area[c], plan.area[c] + plan.placed[c] * n, plan.stillHeld[c] * n);
        for (uint32_t m = 0; m < plan.newlyHeld[c]; ++m)
            std::memcpy(plan.area[c] + (plan.stillHeld[c] + m) * n, plan.toHold[c][m], n);
    }
    plan.open = false;
}

namespace {

// The plain stretch of one line from pixel x on, with o output bytes written and the DDA at s:
// the whole line when started at 0, 0, 0, and the end of a line the fast copy leaves.
void StretchLineFrom(uint16_t baseResolution, const uint8_t* in, uint8_t* out, size_t channels, size_t pixels,
                     int64_t step, size_t outputBytesPerLine, size_t x, size_t o, int64_t s) {
    for (; x < pixels && o < outputBytesPerLine; ++x) {
        for (size_t c = 0; c < channels && o < outputBytesPerLine; ++c) out[o++] = in[x * channels + c];
        s += step;
        const uint8_t* next = in + std::min<size_t>(x + 1, pixels - 1u) * channels;
        while (s >= baseResolution && o < outputBytesPerLine) {
            for (size_t c = 0; c < channels && o < outputBytesPerLine; ++c, ++o)
                out[o] = static_cast<uint8_t>((out[o - channels] + next[c]) >> 1);
            s -= baseResolution;
        }
    }
    // A line whose pixels ran out before its output did ends in copies of its last pixel.
    const uint8_t* last = in + (pixels - 1u) * channels;
    for (; o < outputBytesPerLine; ++o) out[o] = last[o % channels];
}

// With a step below the base resolution, at most one pixel is inserted after each input pixel,
// the mean of that pixel and the next: the line is runs of copied pixels, each followed by one
// mean. A run is copied 16 bytes at a time and the mean written over the bytes just past it, which
// the next run then writes over in turn. The input pixels after which a mean follows are the same
// on every line. Near the end of a line, where those 16-byte steps would reach past the input or
// the output line, the plain stretch takes over.
void StretchLinesByRuns(uint16_t baseResolution, const uint8_t* input, uint8_t* output, size_t channels,
                        size_t pixels, size_t lineCount, int64_t step, size_t outputBytesPerLine,
                        const std::vector<uint32_t>& insertAfter) {
    const size_t inLineBytes = channels * pixels;
    for (size_t line = 0; line < lineCount; ++line) {
        const uint8_t* in = input + line * inLineBytes;
        uint8_t* out = output + line * outputBytesPerLine;
        size_t x = 0, o = 0, inserted = 0;
        for (const uint32_t at : insertAfter) {
            const size_t run = (at + 1 - x) * channels;
            const size_t runVectors = (run + 15) / 16;
            // the mean reads 16 bytes at the pixel and at the next; writes reach o + run + 4
            if ((at + 1) * channels + 16 > inLineBytes || x * channels + runVectors * 16 > inLineBytes ||
                o + std::max(runVectors * 16, run + 4) > outputBytesPerLine)
                break;
            for (size_t v = 0; v < runVectors; ++v)
                lanes::Store(out + o + 16 * v, lanes::Load(in + x * channels + 16 * v));
            const __m128i mean = lanes::FloorMean(lanes::Load(in + at * channels), lanes::Load(in + (at + 1) * channels));
            const auto word = static_cast<uint32_t>(_mm_cvtsi128_si32(mean));
            std::memcpy(out + o + run, &word, 4);
            o += run + channels;
            x = at + 1;
            ++inserted;
        }
        StretchLineFrom(baseResolution, in, out, channels, pixels, step, outputBytesPerLine, x, o,
                        static_cast<int64_t>(x) * step - static_cast<int64_t>(inserted) * baseResolution);
    }
}

// A step of a third of the base inserts a mean after every third pixel: each group of three
// input bytes a b c becomes a b c mean(c, next a). 48 bytes (16 groups) at a time are split into
// the planes of the groups' first, second and third bytes (as an RGB line would be), and the
// output is their 4-way interleave with the means; the line's end runs on the plain stretch.
void StretchGreyByThirds(uint16_t baseResolution, const uint8_t* input, uint8_t* output, size_t pixels,
                         size_t lineCount, int64_t step, size_t outputBytesPerLine) {
    // groups whose mean takes a real next pixel, and whose four bytes fit the output line
    const size_t safe = std::min(pixels >= 4 ? (pixels - 4) / 3 + 1 : 0, outputBytesPerLine / 4);
    for (size_t line = 0; line < lineCount; ++line) {
        const uint8_t* in = input + line * pixels;
        uint8_t* out = output + line * outputBytesPerLine;
        size_t k = 0;
        for (; k + 16 <= safe && 3 * k + 49 <= pixels; k += 16) {
            const __m128i bytes[3] = {lanes::Load(in + 3 * k), lanes::Load(in + 3 * k + 16), lanes::Load(in + 3 * k + 32)};
            __m128i a, b, c;
            lanes::Deinterleave3Bytes(bytes, a, b, c);
            // the next group's first bytes: a one byte on, with the first byte after the 48
            const int lastTwo = (_mm_extract_epi16(a, 7) >> 8) | (in[3 * k + 48] << 8);
            const __m128i next = _mm_insert_epi16(_mm_srli_si128(a, 1), lastTwo, 7);
            const __m128i mean = lanes::FloorMean(c, next);
            for (int h = 0; h < 2; ++h) {
                const __m128i ab = h ? _mm_unpackhi_epi8(a, b) : _mm_unpacklo_epi8(a, b);
                const __m128i cm = h ? _mm_unpackhi_epi8(c, mean) : _mm_unpacklo_epi8(c, mean);
                lanes::Store(out + 4 * k + 32 * h, _mm_unpacklo_epi16(ab, cm));
                lanes::Store(out + 4 * k + 32 * h + 16, _mm_unpackhi_epi16(ab, cm));
            }
        }
        StretchLineFrom(baseResolution, in, out, 1, pixels, step, outputBytesPerLine, 3 * k, 4 * k, 0);
    }
}

// The same step in colour: each group of three pixels (9 bytes) becomes 12, the group and the
// mean of its last pixel and the next. One 16-byte load of the group, and one 3 bytes on, give
// the means in bytes 6 to 8; moved to bytes 9 to 11 they complete the group's 12 bytes, and the
// 4 bytes past them are written over by the next group.
void StretchColourByThirds(uint16_t baseResolution, const uint8_t* input, uint8_t* output, size_t pixels,
                           size_t lineCount, int64_t step, size_t outputBytesPerLine) {
    const size_t inLineBytes = 3 * pixels;
    const __m128i meanBytes = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0);
    for (size_t line = 0; line < lineCount; ++line) {
        const uint8_t* in = input + line * inLineBytes;
        uint8_t* out = output + line * outputBytesPerLine;
        // groups whose two loads and whose store stay within the line
        const size_t groups = std::min(inLineBytes >= 19 ? (inLineBytes - 19) / 9 + 1 : 0,
                                       outputBytesPerLine >= 16 ? (outputBytesPerLine - 16) / 12 + 1 : 0);
        const auto put = [&](size_t k) {
            const __m128i group = lanes::Load(in + 9 * k);
            const __m128i mean = _mm_slli_si128(lanes::FloorMean(group, lanes::Load(in + 9 * k + 3)), 3);
            lanes::Store(out + 12 * k, _mm_or_si128(_mm_andnot_si128(meanBytes, group), _mm_and_si128(meanBytes, mean)));
        };
        size_t k = 0;
        for (; k + 4 <= groups; k += 4) {
            put(k);
            put(k + 1);
            put(k + 2);
            put(k + 3);
        }
        for (; k < groups; ++k) put(k);
        StretchLineFrom(baseResolution, in, out, 3, pixels, step, outputBytesPerLine, 3 * k, 12 * k, 0);
    }
}

}  // namespace

int EnlargeLineDDA(uint16_t baseResolution, std::span<const uint8_t> input,
                   std::span<uint8_t> output, uint32_t colour, uint16_t pixelsPerLine,
                   uint16_t lineCount, uint16_t targetResolution, uint32_t outputBytesPerLine) {
    const size_t channels = colour ? 3 : 1;
    const size_t inLineBytes = channels * pixelsPerLine;
    if (baseResolution == 0 || pixelsPerLine == 0 || lineCount == 0 || outputBytesPerLine == 0)
        return 0;
    if (input.size() / inLineBytes < lineCount || output.size() / outputBytesPerLine < lineCount)
        return 0;

    const int64_t step = int64_t{targetResolution} - baseResolution;
    // Twice the base: a mean after every pixel, the first row of x2 interpolation; a longer
    // output line is padded with the last pixel, as the stretch pads it.
    if (step == baseResolution && outputBytesPerLine >= 2 * inLineBytes &&
        DoubleLinesAcross(input, output, colour, pixelsPerLine, lineCount, outputBytesPerLine)) {
        for (size_t line = 0; line < lineCount; ++line)
            StretchLineFrom(baseResolution, input.data() + line * inLineBytes, output.data() + line * outputBytesPerLine,
                            channels, pixelsPerLine, step, outputBytesPerLine, pixelsPerLine, 2 * inLineBytes, 0);
        return 1;
    }
    if (3 * step == baseResolution) {
        if (colour) {
            StretchColourByThirds(baseResolution, input.data(), output.data(), pixelsPerLine, lineCount, step,
                                  outputBytesPerLine);
            return 1;
        }
        StretchGreyByThirds(baseResolution, input.data(), output.data(), pixelsPerLine, lineCount, step,
                            outputBytesPerLine);
        return 1;
    }
    std::vector<uint32_t> insertAfter;
    if (step > 0 && step < baseResolution) {
        try {
            insertAfter.reserve(static_cast<size_t>(pixelsPerLine * step / baseResolution + 1));
            int64_t s = 0;
            for (uint32_t x = 0; x < pixelsPerLine; ++x) {
                s += step;
                if (s >= baseResolution) {
                    insertAfter.push_back(x);
                    s -= baseResolution;
                }
            }
        } catch (const std::bad_alloc&) {
            insertAfter.clear();
        }
    }
    // Steps at or above the base (inserted pixels are then means of inserted ones), below 0 or
    // without any insertion run on the plain stretch alone.
    StretchLinesByRuns(baseResolution, input.data(), output.data(), channels, pixelsPerLine, lineCount, step,
                       outputBytesPerLine, insertAfter);
    return 1;
}
