#include "imaging/descreen.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/line_filters.h"
#include "imaging/sse2_lanes.h"

namespace {

// Keeps an item whenever the requested resolution has accumulated a whole base step, so that
// requested / base of the items survive, evenly spread, the first one always.
uint16_t FillSelection(uint8_t* map, uint32_t items, uint32_t width, uint32_t requested) {
    int64_t acc = kDescreenBaseResolution;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < items; ++i) {
        acc += requested;
        const uint8_t keep = acc >= kDescreenBaseResolution ? 1 : 0;
        if (keep) {
            acc -= kDescreenBaseResolution;
            kept += width;
        }
        std::memset(map + static_cast<size_t>(i) * width, keep, width);
    }
    return static_cast<uint16_t>(kept);
}

// dst[p] = src[2p] for `pixels` pixels of `Ch` bytes; src holds `srcBytes` readable bytes.
// dst may be src or lie before it (the compaction runs in place, front to back): every store
// lands before the bytes still to be read.
template <uint32_t Ch>
void CompactEverySecond(const uint8_t* src, uint8_t* dst, size_t pixels, size_t srcBytes) {
    size_t p = 0;
    if constexpr (Ch == 1) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; p + 16 <= pixels && 2 * p + 32 <= srcBytes; p += 16) {
            const __m128i a = _mm_and_si128(lanes::Load(src + 2 * p), low);
            const __m128i b = _mm_and_si128(lanes::Load(src + 2 * p + 16), low);
            lanes::Store(dst + p, _mm_packus_epi16(a, b));
        }
    } else {
        // Four pixels a step: each 16-byte read holds two kept pixels, at bytes 0..2 and 6..8;
        // the 12 bytes are stored with 4 bytes to spare, which the next step overwrites.
        const __m128i first = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i second = _mm_slli_si128(first, 3);
        const auto two = [&](const uint8_t* q) {
            const __m128i v = lanes::Load(q);
            return _mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_srli_si128(v, 3), second));
        };
        for (; 3 * p + 16 <= 3 * pixels && 6 * p + 28 <= srcBytes; p += 4)
            lanes::Store(dst + 3 * p, _mm_or_si128(two(src + 6 * p), _mm_slli_si128(two(src + 6 * p + 12), 6)));
    }
    for (; p < pixels; ++p)
        for (uint32_t c = 0; c < Ch; ++c) dst[Ch * p + c] = src[2 * Ch * p + c];
}

// One scanned line to its kept bytes: the pixels before the every-second run by their offsets,
// the run by masks.
void CompactLine(const DescreenMaps& maps, const uint8_t* src, uint8_t* dst) {
    const std::vector<uint32_t>& offsets = maps.keptOffsets;
    const size_t ch = maps.channels;
    const size_t head = size_t{maps.everySecondFrom} * ch;
    for (size_t o = 0; o < head; ++o) dst[o] = src[offsets[o]];
    if (head >= offsets.size()) return;
    const size_t from = offsets[head];
    const size_t pixels = (offsets.size() - head) / ch;
    const size_t srcBytes = maps.pixelMap.size() - from;
    if (ch == 1)
        CompactEverySecond<1>(src + from, dst + head, pixels, srcBytes);
    else
        CompactEverySecond<3>(src + from, dst + head, pixels, srcBytes);
}

// The box filter of the reduced lines. Every value is (a y + t) / 9, truncated: y the left
// neighbour's result (S bytes back), t the other eight terms of the 3 x 3 box, all unfiltered (the
// line above is read as it was before its own filtering, the line below is not filtered yet).
// At the block's first and last line the line itself stands in for the missing one, so its left
// term counts a = 2 times (3 for a block of one line) and its own two terms twice more.
namespace box {

constexpr uint32_t kNinth = 7282;  // n * kNinth >> 16 == n / 9 for every sum the filter makes
constexpr bool NinthIsExact() {
    for (uint32_t n = 0; n <= 9 * 255; ++n)
        if ((n * kNinth) >> 16 != n / 9) return false;
    return true;
}
static_assert(NinthIsExact());

[[gnu::always_inline]] inline __m128i Widen(__m128i v, bool high) {
    return high ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
__m128i LoadWords(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void StoreWords(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// t[x] for x in [S, end): the box without its left term. Up / Down: the line above / below is
// another line (else the line itself stands in).
template <uint32_t S, bool Up, bool Down>
void Terms(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint16_t* t, size_t end) {
    constexpr uint32_t pairs = 1 + (Up ? 0 : 1) + (Down ? 0 : 1);
    size_t x = S;
    for (; x + 16 <= end; x += 16) {
        const __m128i r0 = lanes::Load(row + x), r1 = lanes::Load(row + x + S);
        __m128i u[3], d[3];
        if constexpr (Up) u[0] = lanes::Load(up + x - S), u[1] = lanes::Load(up + x), u[2] = lanes::Load(up + x + S);
        if constexpr (Down)
            d[0] = lanes::Load(down + x - S), d[1] = lanes::Load(down + x), d[2] = lanes::Load(down + x + S);
        for (int h = 0; h < 2; ++h) {
            const __m128i pair = _mm_add_epi16(Widen(r0, h), Widen(r1, h));
            __m128i sum = pair;
            if constexpr (pairs >= 2) sum = _mm_add_epi16(sum, pair);
            if constexpr (pairs == 3) sum = _mm_add_epi16(sum, pair);
            if constexpr (Up)
                sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_add_epi16(Widen(u[0], h), Widen(u[1], h)), Widen(u[2], h)));
            if constexpr (Down)
                sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_add_epi16(Widen(d[0], h), Widen(d[1], h)), Widen(d[2], h)));
            StoreWords(t + x + 8 * h, sum);
        }
    }
    for (; x < end; ++x) {
        uint32_t sum = pairs * (uint32_t{row[x]} + row[x + S]);
        if constexpr (Up) sum += uint32_t{up[x - S]} + up[x] + up[x + S];
        if constexpr (Down) sum += uint32_t{down[x - S]} + down[x] + down[x + S];
        t[x] = static_cast<uint16_t>(sum);
    }
}

template <uint32_t S>
void TermsOf(const uint8_t* up, const uint8_t* row, const uint8_t* down, uint16_t* t, size_t end) {
    if (up && down) return Terms<S, true, true>(up, row, down, t, end);
    if (up) return Terms<S, true, false>(up, row, down, t, end);
    if (down) return Terms<S, false, true>(up, row, down, t, end);
    Terms<S, false, false>(up, row, down, t, end);
}

// 8 x 8 words: row i, word j -> row j, word i.
[[gnu::always_inline]] inline void Transpose8x8(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

struct Scratch {
    std::vector<uint16_t> terms[2];
    std::vector<uint16_t> laneTerms;
    std::vector<uint8_t> laneResults;
    std::vector<uint16_t> history;
};
Scratch& TheScratch() {
    static Scratch s;  // grown to the longest line seen, kept for the next blocks
    return s;
}

// One line's chain. The line is cut into K overlapping pieces that run side by side, one in each
// lane: piece j starts W bytes before piece j - 1 ends, from a guess of its left neighbours (the
// unfiltered bytes there). A step shrinks the distance of two chains to a ninth (a third for
// a = 3), so by the end of the overlap the guessed chain has almost always met the true one; the
// lower piece is stored last over the overlap. Then each seam is checked from where the lower
// piece ended: the true chain is recomputed there until it equals the stored values on S bytes
// in a row (one of each channel), from where on the two are the same chain.
template <uint32_t S, uint32_t A>
void Chain(uint8_t* row, const uint16_t* t, size_t end) {
    constexpr uint32_t kVectors = S == 1 ? 4 : 2;  // enough chains in flight to hide the multiply
    constexpr uint32_t K = 8 * kVectors;
    constexpr size_t W = S * (A == 1 ? 8 : 16);
    constexpr size_t kRound = 8 * S;  // whole tiles of 8 steps, whole rounds of the S channels
    const size_t length = end - S;
    const size_t steps = ((length + (K - 1) * W + K - 1) / K + kRound - 1) / kRound * kRound;
    if (steps > length || steps < 2 * W) {
        for (size_t x = S; x < end; ++x) row[x] = static_cast<uint8_t>((A * row[x - S] + t[x]) / 9);
        return;
    }
    size_t start[K];
    for (uint32_t j = 0; j < K; ++j) start[j] = std::min(S + j * (steps - W), end - steps);

    Scratch& scratch = TheScratch();
    if (scratch.laneTerms.size() < steps * K) scratch.laneTerms.resize(steps * K), scratch.laneResults.resize(steps * K);
    if (scratch.history.size() < S * K) scratch.history.resize(S * K);
    uint16_t* tt = scratch.laneTerms.data();
    uint8_t* yt = scratch.laneResults.data();

    // The pieces' terms, lane by lane: step g of lane j at tt[g K + j].
    for (size_t g0 = 0; g0 < steps; g0 += 8)
        for (uint32_t q = 0; q < kVectors; ++q) {
            __m128i r[8];
            for (uint32_t i = 0; i < 8; ++i) r[i] = LoadWords(t + start[8 * q + i] + g0);
            Transpose8x8(r);
            for (uint32_t i = 0; i < 8; ++i) StoreWords(tt + (g0 + i) * K + 8 * q, r[i]);
        }

    // The chains. Lane 0 starts from the line's first pixel, which the filter leaves alone.
    uint16_t* hist = scratch.history.data();
    for (uint32_t c = 0; c < S; ++c)
        for (uint32_t j = 0; j < K; ++j) hist[c * K + j] = row[start[j] - S + c];
    __m128i h[S][kVectors];
    for (uint32_t c = 0; c < S; ++c)
        for (uint32_t v = 0; v < kVectors; ++v) h[c][v] = LoadWords(hist + c * K + 8 * v);
    const __m128i ninth = _mm_set1_epi16(static_cast<int16_t>(kNinth));
    for (size_t g = 0; g < steps; g += S)
        for (uint32_t c = 0; c < S; ++c) {
            __m128i y[kVectors];
            for (uint32_t v = 0; v < kVectors; ++v) {
                __m128i left = h[c][v];
                if constexpr (A >= 2) left = _mm_add_epi16(left, h[c][v]);
                if constexpr (A == 3) left = _mm_add_epi16(left, h[c][v]);
                y[v] = _mm_mulhi_epu16(_mm_add_epi16(left, LoadWords(tt + (g + c) * K + 8 * v)), ninth);
                h[c][v] = y[v];
            }
            for (uint32_t v = 0; v < kVectors; v += 2)
                lanes::Store(yt + (g + c) * K + 8 * v, _mm_packus_epi16(y[v], y[v + 1]));
        }

    // Back to the line, 8 steps of 16 lanes at a time, the higher lanes first.
    for (size_t g0 = 0; g0 < steps; g0 += 8)
        for (uint32_t w = K / 16; w-- > 0;) {
            __m128i r[8];
            for (uint32_t i = 0; i < 8; ++i) r[i] = lanes::Load(yt + (g0 + i) * K + 16 * w);
            __m128i a[8], b[8];
            for (uint32_t k = 0; k < 4; ++k) {
                a[k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);      // lanes 0..7, steps 2k, 2k + 1
                a[4 + k] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);  // lanes 8..15
            }
            for (uint32_t half = 0; half < 2; ++half) {
                const __m128i* p = a + 4 * half;
                b[4 * half + 0] = _mm_unpacklo_epi16(p[0], p[1]);  // lanes 0..3, steps 0..3
                b[4 * half + 1] = _mm_unpackhi_epi16(p[0], p[1]);  // lanes 4..7, steps 0..3
                b[4 * half + 2] = _mm_unpacklo_epi16(p[2], p[3]);  // lanes 0..3, steps 4..7
                b[4 * half + 3] = _mm_unpackhi_epi16(p[2], p[3]);  // lanes 4..7, steps 4..7
            }
            for (uint32_t m = 8; m-- > 0;) {
                // Lanes 2m and 2m + 1 of the group.
                const uint32_t half = m / 4, quarter = (m % 4) / 2;
                const __m128i lo = b[4 * half + quarter], hi = b[4 * half + 2 + quarter];
                const __m128i pair = (m & 1) ? _mm_unpackhi_epi32(lo, hi) : _mm_unpacklo_epi32(lo, hi);
                const uint32_t j = 16 * w + 2 * m;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row + start[j + 1] + g0), _mm_unpackhi_epi64(pair, pair));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row + start[j] + g0), pair);
            }
        }

    // The seams.
    for (uint32_t j = 1; j < K; ++j) {
        uint32_t same = 0;
        for (size_t x = start[j - 1] + steps; x < end && same < S; ++x) {
            const auto y = static_cast<uint8_t>((A * row[x - S] + t[x]) / 9);
            if (y == row[x]) {
                ++same;
            } else {
                row[x] = y;
                same = 0;
            }
        }
    }
}

template <uint32_t S>
void ChainOf(uint8_t* row, const uint16_t* t, size_t end, uint32_t a) {
    if (a == 1) return Chain<S, 1>(row, t, end);
    if (a == 2) return Chain<S, 2>(row, t, end);
    Chain<S, 3>(row, t, end);
}

template <uint32_t S>
void Filter(uint8_t* lines, size_t lineBytes, uint32_t lineCount) {
    const size_t end = (lineBytes / S - 1) * S;
    Scratch& scratch = TheScratch();
    for (auto& t : scratch.terms)
        if (t.size() < lineBytes) t.resize(lineBytes);
    uint16_t* now = scratch.terms[0].data();
    uint16_t* next = scratch.terms[1].data();
    const auto row = [&](uint32_t k) { return lines + size_t{k} * lineBytes; };
    const auto terms = [&](uint32_t k, uint16_t* t) {
        TermsOf<S>(k > 0 ? row(k - 1) : nullptr, row(k), k + 1 < lineCount ? row(k + 1) : nullptr, t, end);
    };
    // The terms of the next line are taken before this one is overwritten (it is their line above).
    terms(0, now);
    for (uint32_t k = 0; k < lineCount; ++k) {
        if (k + 1 < lineCount) terms(k + 1, next);
        ChainOf<S>(row(k), now, end, 1 + (k == 0 ? 1 : 0) + (k + 1 == lineCount ? 1 : 0));
        std::swap(now, next);
    }
}

}  // namespace box

void BoxFilter(uint8_t* lines, size_t lineBytes, uint32_t lineCount, uint32_t channels) {
    if (lineCount == 0 || lineBytes / channels < 3) return;
    if (channels == 1)
        box::Filter<1>(lines, lineBytes, lineCount);
    else
        box::Filter<3>(lines, lineBytes, lineCount);
}

}  // namespace

int BuildDescreenMaps(DescreenMaps& maps, uint16_t bytesPerLine, uint16_t scannedLines,
                      uint16_t requestedResolution, uint16_t modelCode, uint16_t scanMode) {
    static_cast<void>(modelCode);  // the 1200-dpi class is the only one, with base 300
    maps = DescreenMaps{};
    const uint32_t ch = FilterChannels(scanMode);
    if (ch == 0) return 0;
    maps.channels = ch;
    maps.pixelMap.assign(bytesPerLine, 0);
    maps.lineMap.assign(scannedLines, 0);
    maps.keptBytes = FillSelection(maps.pixelMap.data(), bytesPerLine / ch, ch, requestedResolution);
    maps.keptLines = FillSelection(maps.lineMap.data(), scannedLines, 1, requestedResolution);
    maps.keptOffsets.reserve(maps.keptBytes);
    for (uint32_t b = 0; b < bytesPerLine; ++b)
        if (maps.pixelMap[b]) maps.keptOffsets.push_back(b);
    const uint32_t keptPixels = maps.keptBytes / ch;
    uint32_t from = keptPixels == 0 ? 0 : keptPixels - 1;
    while (from > 0 && maps.keptOffsets[from * ch] == maps.keptOffsets[(from - 1) * ch] + 2 * ch) --from;
    maps.everySecondFrom = keptPixels < 2 ? keptPixels : from;
    return 1;
}

uint32_t ReduceAndBox(const DescreenMaps& maps, uint8_t* lines, uint32_t firstLine, uint32_t endLine) {
    if (!lines || endLine <= firstLine || maps.channels == 0) return 0;
    const size_t inBytes = maps.pixelMap.size();
    const size_t outBytes = maps.keptOffsets.size();

    // Compaction: every destination lies at or before its source, so a forward copy is safe.
    uint32_t kept = 0;
    const uint32_t mapEnd = static_cast<uint32_t>(maps.lineMap.size());
    for (uint32_t index = firstLine; index < endLine && index < mapEnd; ++index) {
        if (!maps.lineMap[index]) continue;
        const uint8_t* src = lines + static_cast<size_t>(index - firstLine) * inBytes;
        CompactLine(maps, src, lines + static_cast<size_t>(kept) * outBytes);
        ++kept;
    }

    BoxFilter(lines, outBytes, kept, maps.channels);
    return kept;
}
