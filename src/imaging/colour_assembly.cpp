#include "imaging/colour_assembly.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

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

// 16 pixels of the three channel planes as 48 RGB bytes, in the dwords of four pixels each:
// d0 = r0 g0 b0 r1, d1 = g1 b1 r2 g2, d2 = b2 r3 g3 b3 (of pixels 4j on, dword j), by way of
// the words (r g), (b r'), (g' b') of each pair of pixels.
inline void RgbDwords(__m128i r, __m128i g, __m128i b, __m128i& d0, __m128i& d1, __m128i& d2) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i w0 = _mm_or_si128(_mm_and_si128(r, lowByte), _mm_slli_epi16(g, 8));
    const __m128i w1 = _mm_or_si128(_mm_and_si128(b, lowByte), _mm_andnot_si128(lowByte, r));
    const __m128i w2 = _mm_or_si128(_mm_srli_epi16(g, 8), _mm_andnot_si128(lowByte, b));
    const __m128i lowWord = _mm_set1_epi32(0xFFFF);
    d0 = _mm_or_si128(_mm_and_si128(w0, lowWord), _mm_slli_epi32(w1, 16));
    d1 = _mm_or_si128(_mm_and_si128(w2, lowWord), _mm_andnot_si128(lowWord, w0));
    d2 = _mm_or_si128(_mm_srli_epi32(w1, 16), _mm_andnot_si128(lowWord, w2));
}

// Each four pixels (12 bytes) go out with one 16-byte store whose last 4 bytes the next store
// writes over: two unpacks and four shuffles instead of the nine of an exact 3-way interleave.
// Writes 52 bytes from `dest`.
inline void InterleaveOverlapping(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* dest) {
    __m128i d0, d1, d2;
    RgbDwords(lanes::Load(r), lanes::Load(g), lanes::Load(b), d0, d1, d2);
    const __m128i first = _mm_unpacklo_epi32(d0, d1), second = _mm_unpackhi_epi32(d0, d1);
    lanes::Store(dest, lanes::Pick32<_MM_SHUFFLE(0, 0, 1, 0)>(first, d2));
    lanes::Store(dest + 12, lanes::Pick32<_MM_SHUFFLE(1, 1, 3, 2)>(first, d2));
    lanes::Store(dest + 24, lanes::Pick32<_MM_SHUFFLE(2, 2, 1, 0)>(second, d2));
    lanes::Store(dest + 36, lanes::Pick32<_MM_SHUFFLE(3, 3, 3, 2)>(second, d2));
}

// The same 16 pixels with exact stores: writes 48 bytes.
inline void InterleaveExact(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* dest) {
    __m128i rgb[3];
    lanes::Interleave3Bytes(lanes::Load(r), lanes::Load(g), lanes::Load(b), rgb);
    for (size_t v = 0; v < 3; ++v) lanes::Store(dest + 16 * v, rgb[v]);
}

// One RGB line from its three channel lines, in a single pass over the output: 16 pixels at a
// time with overlapping stores while the 4 bytes past them stay within the line, then with exact
// stores, the last 16 pixels of the line once more when fewer are left (a line of fewer than 16
// pixels goes pixel by pixel). Kept out of line: inlined into the block's loop, the 32-bit build
// ran short of registers and spilled in the interleave.
[[gnu::noinline]] void InterleaveLine(const LineSources& src, uint8_t* dest, size_t n) {
    if (src[0] && src[1] && src[2]) {
        const uint8_t* r = src[0];
        const uint8_t* g = src[1];
        const uint8_t* b = src[2];
        if (n >= 16) {
            const size_t overlapping = (n - 2) / 16;  // blocks whose 4 bytes past them stay within the line
#pragma GCC unroll 2
            for (size_t k = 0; k < overlapping; ++k)
                InterleaveOverlapping(r + 16 * k, g + 16 * k, b + 16 * k, dest + 48 * k);
            size_t x = 16 * overlapping;
            for (; x + 16 <= n; x += 16) InterleaveExact(r + x, g + x, b + x, dest + 3 * x);
            if (x < n) InterleaveExact(r + n - 16, g + n - 16, b + n - 16, dest + 3 * (n - 16));
            return;
        }
        for (size_t x = 0; x < n; ++x) {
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

// The fast stretches run a block kernel along each line. A block covers whole groups of the rule
// (a step of the base: one pixel and its mean with the next; a third of the base: three pixels
// and the mean after them), so the DDA stands at 0 at every block's start; it reads kRead bytes of
// input and writes kWrite bytes of output, its own and a few that the next block writes over.
// Blocks run while their reads stay within the input line and their writes within the output
// line; one more block then runs on a copy of the line's end padded with its last pixel (the next
// pixel of the last one is itself), of which the output of the complete groups is kept, and the
// plain stretch finishes the line (the pixels of a last partial group and any padding).
template <class Block>
void StretchLinesByBlocks(uint16_t baseResolution, const uint8_t* input, uint8_t* output, size_t channels,
                          size_t pixels, size_t lineCount, int64_t step, size_t outputBytesPerLine) {
    const Block block;
    const size_t inLineBytes = channels * pixels;
    for (size_t line = 0; line < lineCount; ++line) {
        const uint8_t* in = input + line * inLineBytes;
        uint8_t* out = output + line * outputBytesPerLine;
        const size_t blocks = std::min(inLineBytes < Block::kRead ? 0 : (inLineBytes - Block::kRead) / Block::kIn + 1,
                                       outputBytesPerLine < Block::kWrite ? 0 : (outputBytesPerLine - Block::kWrite) / Block::kOut + 1);
#pragma GCC unroll 2
        for (size_t b = 0; b < blocks; ++b) block(in + b * Block::kIn, out + b * Block::kOut);
        size_t i = blocks * Block::kIn, o = blocks * Block::kOut;
        const size_t groups = std::min(Block::kIn, inLineBytes - i) / Block::kGroupIn;
        if (groups > 0 && o < outputBytesPerLine) {
            constexpr size_t kTailBytes = 64;
            static_assert(Block::kRead <= kTailBytes && Block::kWrite <= kTailBytes);
            alignas(16) std::array<uint8_t, kTailBytes> end{}, made{};
            const size_t real = std::min(inLineBytes - i, Block::kRead);
            std::memcpy(end.data(), in + i, real);
            for (size_t k = real; k < Block::kRead; ++k) end[k] = in[inLineBytes - channels + (k - real) % channels];
            block(end.data(), made.data());
            const size_t keep = std::min(groups * Block::kGroupOut, outputBytesPerLine - o);
            std::memcpy(out + o, made.data(), keep);
            i += groups * Block::kGroupIn;
            o += keep;
        }
        StretchLineFrom(baseResolution, in, out, channels, pixels, step, outputBytesPerLine, i / channels, o, 0);
    }
}

// The block kernels take the floor of a mean as the sum less pavgb's rounded-up mean: the two add
// up to the sum exactly, so the bytes' wrapping sum and difference give it without constants.
inline __m128i SumLessRoundedMean(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_add_epi8(a, b), _mm_avg_epu8(a, b));
}

// `base` with the bytes of `mask` replaced by the floor of their mean with the same bytes of
// `other`: base + (other - rounded-up mean), which is 0 outside the mask.
inline __m128i WithMeans(__m128i base, __m128i other, __m128i mask) {
    return _mm_add_epi8(base, _mm_and_si128(_mm_sub_epi8(other, _mm_avg_epu8(base, other)), mask));
}

// Twice the base in grey: 16 pixels and the means of each with the next, interleaved by unpacks.
struct DoubleGrey {
    static constexpr size_t kIn = 16, kOut = 32, kRead = 17, kWrite = 32, kGroupIn = 1, kGroupOut = 2;
    void operator()(const uint8_t* in, uint8_t* out) const {
        const __m128i pixels = lanes::Load(in);
        const __m128i means = SumLessRoundedMean(pixels, lanes::Load(in + 1));
        lanes::Store(out, _mm_unpacklo_epi8(pixels, means));
        lanes::Store(out + 16, _mm_unpackhi_epi8(pixels, means));
    }
};

// Twice the base in colour: 8 pixels x0 x1 ... (bytes) as 4 pairs of 12 output bytes, the double
// words o0 = x0 x1 x2 m0, o1 = m1 m2 x3 x4, o2 = x5 m3 m4 m5 of every pair (m the mean of a byte and
// the one 3 on, the same channel of the next pixel). With D(s) the double words at byte s of each
// pair: o0 is D(0) with its byte 3 averaged with D(0) shifted up by 3 bytes (x0), o1 is D(1) with
// bytes 0 and 1 averaged with D(2) shifted down by 2 (x4 x5), o2 is D(5) with bytes 1 to 3 averaged
// with D(2) (x3 x4 x5). A plane D(s) takes two loads and one shuffle and holds the pairs in the
// order 0 2 1 3, which the stores take apart; each pair goes out with one 16-byte store, its last 4
// bytes written over by the next.
struct DoubleColour {
    static constexpr size_t kIn = 24, kOut = 48, kRead = 27, kWrite = 52, kGroupIn = 3, kGroupOut = 6;
    void operator()(const uint8_t* in, uint8_t* out) const {
        const auto plane = [in](size_t s) {
            return lanes::Pick32<_MM_SHUFFLE(3, 0, 3, 0)>(lanes::Load(in + s), lanes::Load(in + s + 6));
        };
        const __m128i byte3 = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        const __m128i bytes01 = _mm_set1_epi32(0x0000FFFF);
        const __m128i bytes123 = _mm_set1_epi32(static_cast<int32_t>(0xFFFFFF00u));
        const __m128i d0 = plane(0), d1 = plane(1), d2 = plane(2), d5 = plane(5);
        const __m128i o0 = WithMeans(d0, _mm_slli_epi32(d0, 24), byte3);
        const __m128i o1 = WithMeans(d1, _mm_srli_epi32(d2, 16), bytes01);
        const __m128i o2 = WithMeans(d5, d2, bytes123);
        const __m128i first = _mm_unpacklo_epi32(o0, o1);   // pairs 0 and 2
        const __m128i second = _mm_unpackhi_epi32(o0, o1);  // pairs 1 and 3
        lanes::Store(out, lanes::Pick32<_MM_SHUFFLE(0, 0, 1, 0)>(first, o2));
        lanes::Store(out + 12, lanes::Pick32<_MM_SHUFFLE(2, 2, 1, 0)>(second, o2));
        lanes::Store(out + 24, lanes::Pick32<_MM_SHUFFLE(1, 1, 3, 2)>(first, o2));
        lanes::Store(out + 36, lanes::Pick32<_MM_SHUFFLE(3, 3, 3, 2)>(second, o2));
    }
};

// A third of the base in grey: each group of three bytes a b c becomes a b c mean(c, next a), the
// double word a b c a' read at the group with its last byte replaced. Two loads 3 bytes apart hold
// the double words of groups k, k + 1 and k + 4, k + 5, so four loads and two shuffles give 8
// groups (in the order 0 4 1 5 and 2 6 3 7, put back by the two shuffles of the stores). Byte 3 is
// averaged with the double word shifted up by a byte.
struct ThirdGrey {
    static constexpr size_t kIn = 24, kOut = 32, kRead = 25, kWrite = 32, kGroupIn = 3, kGroupOut = 4;
    void operator()(const uint8_t* in, uint8_t* out) const {
        const __m128i lastByte = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        const auto withMeans = [lastByte](__m128i d) { return WithMeans(d, _mm_slli_epi32(d, 8), lastByte); };
        const __m128i g0415 = withMeans(lanes::Pick32<_MM_SHUFFLE(3, 0, 3, 0)>(lanes::Load(in), lanes::Load(in + 3)));
        const __m128i g2637 = withMeans(lanes::Pick32<_MM_SHUFFLE(3, 0, 3, 0)>(lanes::Load(in + 6), lanes::Load(in + 9)));
        lanes::Store(out, lanes::Pick32<_MM_SHUFFLE(2, 0, 2, 0)>(g0415, g2637));
        lanes::Store(out + 16, lanes::Pick32<_MM_SHUFFLE(3, 1, 3, 1)>(g0415, g2637));
    }
};

// The same step in colour: each group of three pixels (9 bytes) becomes 12, the group and the
// mean of its last pixel and the next. One 16-byte load of the group holds the next pixel too; its
// bytes 9 to 11 are averaged with the load shifted up by a pixel, and the 4 bytes past them are
// written over by the next group.
struct ThirdColour {
    static constexpr size_t kIn = 36, kOut = 48, kRead = 43, kWrite = 52, kGroupIn = 9, kGroupOut = 12;
    void operator()(const uint8_t* in, uint8_t* out) const {
        const __m128i meanBytes = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0);
        for (size_t k = 0; k < 4; ++k) {
            const __m128i group = lanes::Load(in + 9 * k);
            lanes::Store(out + 12 * k, WithMeans(group, _mm_slli_si128(group, 3), meanBytes));
        }
    }
};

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
    // Twice the base (a mean after every pixel) and a third of it (a mean after every third).
    if (step == baseResolution || 3 * step == baseResolution) {
        const auto run = [&]<class Block>(Block) {
            StretchLinesByBlocks<Block>(baseResolution, input.data(), output.data(), channels, pixelsPerLine, lineCount,
                                        step, outputBytesPerLine);
        };
        if (step == baseResolution && colour)
            run(DoubleColour{});
        else if (step == baseResolution)
            run(DoubleGrey{});
        else if (colour)
            run(ThirdColour{});
        else
            run(ThirdGrey{});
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
