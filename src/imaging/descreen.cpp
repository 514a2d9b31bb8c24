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

// n * m >> 16 == n / d for every sum the filter divides: up to 9 x 255 by 9, 3 x 255 by 3.
constexpr uint32_t kNinth = 7282;
constexpr uint32_t kThird = 21846;
constexpr bool DivisionIsExact(uint32_t m, uint32_t d) {
    for (uint32_t n = 0; n <= d * 255; ++n)
        if ((n * m) >> 16 != n / d) return false;
    return true;
}
static_assert(DivisionIsExact(kNinth, 9) && DivisionIsExact(kThird, 3));

[[gnu::always_inline]] inline __m128i Widen(__m128i v, bool high) {
    return high ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
__m128i LoadWords(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void StoreWords(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 16 x 16 bytes: vector i, byte j -> vector j, byte i. Each round interleaves vector i with
// vector i + 8, which moves the index bits (vector, byte) one place round; four rounds swap them.
[[gnu::always_inline]] inline void Transpose16x16(__m128i r[16]) {
    for (int round = 0; round < 4; ++round) {
        __m128i n[16];
        for (int i = 0; i < 8; ++i) {
            n[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
            n[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
        }
        for (int i = 0; i < 16; ++i) r[i] = n[i];
    }
}

// The line is cut into K overlapping pieces that run side by side, one in each byte lane of the
// vectors: piece j starts W bytes before piece j - 1 ends, from a guess of its left neighbours
// (the unfiltered bytes there). A step shrinks the distance of two chains to a ninth (two or three
// ninths at the block's ends), so by the end of the overlap the guessed chain has almost always
// met the true one; where pieces overlap the lower one is stored last. Then each seam is checked
// from where the lower piece ended: the true chain is recomputed until it equals the stored
// values on S bytes in a row (one of each channel), from where on the two are the same chain.
// Lines too short for the pieces run as one chain.
template <uint32_t S>
struct Pieces {
    static constexpr uint32_t K = 16;  // pieces of a line
    static constexpr uint32_t kGroups = K / 16;
    size_t steps = 0;  // bytes of every piece, a multiple of 16 and of S
    size_t rows = 0;   // bytes of a piece with its S neighbours on each side
    size_t start[K] = {};

    // False when the line is too short.
    bool Cut(size_t end, uint32_t lineCount) {
        const size_t w = S * (lineCount == 1 ? 16 : 8);
        const size_t round = 16 * S;
        const size_t length = end - S;
        steps = ((length + (K - 1) * w + K - 1) / K + round - 1) / round * round;
        if (steps > length || steps < 2 * w) return false;
        rows = steps + 2 * S;
        for (uint32_t j = 0; j < K; ++j) start[j] = std::min(S + j * (steps - w), end - steps);
        return true;
    }
};

struct Scratch {
    std::vector<uint8_t> copies[2];      // short lines: the unfiltered line above and the line
    std::vector<uint8_t> transposed[3];  // lines k - 1, k, k + 1 unfiltered, piece by piece (slot
                                         // k mod 3): byte i of piece j at [i K + j]
    std::vector<uint8_t> results;        // the chains' results, piece by piece
    std::vector<uint16_t> history;
    std::vector<uint16_t> columns;       // column sums of one group of pieces
};
Scratch& TheScratch() {
    static Scratch s;  // grown to the longest line seen, kept for the next blocks
    return s;
}

// The box at x without its left term, from unfiltered lines (up or down null: the line itself
// stands in for a missing one).
template <uint32_t S>
uint32_t TermsAt(const uint8_t* up, const uint8_t* own, const uint8_t* down, size_t x) {
    const uint32_t pair = uint32_t{own[x]} + own[x + S];
    uint32_t t = pair;
    t += up ? uint32_t{up[x - S]} + up[x] + up[x + S] : pair;
    t += down ? uint32_t{down[x - S]} + down[x] + down[x + S] : pair;
    return t;
}

// A line's bytes into the pieces' lanes, 16 pieces and 16 bytes at a time (the last 16 bytes
// of a piece again from its end).
template <uint32_t S>
void TransposeLine(const Pieces<S>& pieces, const uint8_t* line, uint8_t* out) {
    constexpr uint32_t K = Pieces<S>::K;
    for (uint32_t w = 0; w < Pieces<S>::kGroups; ++w)
        for (size_t i0 = 0; i0 < pieces.rows; i0 += 16) {
            const size_t i = std::min(i0, pieces.rows - 16);
            __m128i r[16];
            for (uint32_t j = 0; j < 16; ++j) r[j] = lanes::Load(line + pieces.start[16 * w + j] - S + i);
            Transpose16x16(r);
            for (uint32_t b = 0; b < 16; ++b) lanes::Store(out + (i + b) * K + 16 * w, r[b]);
        }
}

// The chains of one line on its pieces. Up, Down: the lines above and below exist.
template <uint32_t S, bool Up, bool Down>
void ChainPieces(const Pieces<S>& pieces, const uint8_t* own, const uint8_t* up, const uint8_t* down,
                 uint8_t* results) {
    constexpr uint32_t K = Pieces<S>::K;
    constexpr uint32_t kVectors = K / 8;
    constexpr uint32_t kPairs = 1 + (Up ? 0 : 1) + (Down ? 0 : 1);
    constexpr uint32_t A = kPairs;  // where the line stands in, its left result counts again too
    uint16_t* hist = TheScratch().history.data();
    for (uint32_t c = 0; c < S; ++c)
        for (uint32_t j = 0; j < K; ++j) hist[c * K + j] = own[c * K + j];
    __m128i h[S][kVectors];
    for (uint32_t c = 0; c < S; ++c)
        for (uint32_t v = 0; v < kVectors; ++v) h[c][v] = LoadWords(hist + c * K + 8 * v);
    const __m128i ninth = _mm_set1_epi16(static_cast<int16_t>(kNinth));
    const __m128i third = _mm_set1_epi16(static_cast<int16_t>(kThird));
    const auto at = [&](const uint8_t* p, size_t i, uint32_t w) { return lanes::Load(p + i * K + 16 * w); };
    for (size_t g = 0; g < pieces.steps; g += S)
        for (uint32_t c = 0; c < S; ++c) {
            const size_t i = g + c + S;  // the step's row in the transposed lines
            for (uint32_t w = 0; w < Pieces<S>::kGroups; ++w) {
                const __m128i m = at(own, i, w), r = at(own, i + S, w);
                __m128i u[3], d[3];
                if constexpr (Up) u[0] = at(up, i - S, w), u[1] = at(up, i, w), u[2] = at(up, i + S, w);
                if constexpr (Down) d[0] = at(down, i - S, w), d[1] = at(down, i, w), d[2] = at(down, i + S, w);
                __m128i y[2];
                for (int half = 0; half < 2; ++half) {
                    const __m128i pair = _mm_add_epi16(Widen(m, half), Widen(r, half));
                    if constexpr (!Up && !Down) {
                        // A block of one line: (3 y + 3 pair) / 9 is (y + pair) / 3.
                        y[half] = _mm_mulhi_epu16(_mm_add_epi16(h[c][2 * w + half], pair), third);
                        h[c][2 * w + half] = y[half];
                        continue;
                    }
                    __m128i sum = pair;
                    if constexpr (kPairs >= 2) sum = _mm_add_epi16(sum, pair);
                    if constexpr (kPairs == 3) sum = _mm_add_epi16(sum, pair);
                    if constexpr (Up)
                        sum = _mm_add_epi16(
                            sum, _mm_add_epi16(_mm_add_epi16(Widen(u[0], half), Widen(u[1], half)), Widen(u[2], half)));
                    if constexpr (Down)
                        sum = _mm_add_epi16(
                            sum, _mm_add_epi16(_mm_add_epi16(Widen(d[0], half), Widen(d[1], half)), Widen(d[2], half)));
                    __m128i& left = h[c][2 * w + half];
                    __m128i l = left;
                    if constexpr (A >= 2) l = _mm_add_epi16(l, left);
                    if constexpr (A == 3) l = _mm_add_epi16(l, left);
                    y[half] = _mm_mulhi_epu16(_mm_add_epi16(l, sum), ninth);
                    left = y[half];
                }
                lanes::Store(results + (g + c) * K + 16 * w, _mm_packus_epi16(y[0], y[1]));
            }
        }
}

// The same for a line with lines above and below, one group of 16 pieces at a time: first the
// column sums of every step, all three lines (c) and the two others (e), in 16 bits; then each
// step's box is e one step back + c + c one step on.
template <uint32_t S>
void ChainMiddle(const Pieces<S>& pieces, const uint8_t* own, const uint8_t* up, const uint8_t* down,
                 uint8_t* results) {
    constexpr uint32_t K = Pieces<S>::K;
    Scratch& scratch = TheScratch();
    const size_t rows = pieces.rows;
    if (scratch.columns.size() < 4 * 8 * rows) scratch.columns.resize(4 * 8 * rows);
    uint16_t* column = scratch.columns.data();  // row i: c low, c high, e low, e high
    const __m128i ninth = _mm_set1_epi16(static_cast<int16_t>(kNinth));
    for (uint32_t w = 0; w < Pieces<S>::kGroups; ++w) {
        const auto at = [&](const uint8_t* p, size_t i) { return lanes::Load(p + i * K + 16 * w); };
        for (size_t i = 0; i < rows; ++i) {
            const __m128i u = at(up, i), m = at(own, i), d = at(down, i);
            for (int half = 0; half < 2; ++half) {
                const __m128i e = _mm_add_epi16(Widen(u, half), Widen(d, half));
                StoreWords(column + (4 * i + 2 + half) * 8, e);
                StoreWords(column + (4 * i + half) * 8, _mm_add_epi16(e, Widen(m, half)));
            }
        }
        __m128i h[S][2];
        for (uint32_t c = 0; c < S; ++c)
            for (int half = 0; half < 2; ++half) {
                uint16_t guess[8];
                for (uint32_t j = 0; j < 8; ++j) guess[j] = own[c * K + 16 * w + 8 * half + j];
                h[c][half] = LoadWords(guess);
            }
        for (size_t g = 0; g < pieces.steps; g += S)
            for (uint32_t c = 0; c < S; ++c) {
                const size_t i = g + c + S;
                __m128i y[2];
                for (int half = 0; half < 2; ++half) {
                    const __m128i sum = _mm_add_epi16(
                        _mm_add_epi16(LoadWords(column + (4 * (i - S) + 2 + half) * 8), LoadWords(column + (4 * i + half) * 8)),
                        LoadWords(column + (4 * (i + S) + half) * 8));
                    y[half] = _mm_mulhi_epu16(_mm_add_epi16(h[c][half], sum), ninth);
                    h[c][half] = y[half];
                }
                lanes::Store(results + (g + c) * K + 16 * w, _mm_packus_epi16(y[0], y[1]));
            }
    }
}

// Grey lines with lines above and below: the column sums slide along in registers, 16 pieces
// at a time.
template <>
void ChainMiddle<1>(const Pieces<1>& pieces, const uint8_t* own, const uint8_t* up, const uint8_t* down,
                    uint8_t* results) {
    constexpr uint32_t K = Pieces<1>::K;
    const __m128i ninth = _mm_set1_epi16(static_cast<int16_t>(kNinth));
    for (uint32_t w = 0; w < Pieces<1>::kGroups; ++w) {
        const auto at = [&](const uint8_t* p, size_t i) { return lanes::Load(p + i * K + 16 * w); };
        // c: all three lines of a column, e: the lines above and below; f: e of the column
        // before the step's plus c of the step's, what its box needs besides the column after.
        __m128i f[2], eNow[2], h[2];
        const auto column = [&](size_t i, __m128i c[2], __m128i e[2]) {
            const __m128i u = at(up, i), m = at(own, i), d = at(down, i);
            for (int half = 0; half < 2; ++half) {
                e[half] = _mm_add_epi16(Widen(u, half), Widen(d, half));
                c[half] = _mm_add_epi16(e[half], Widen(m, half));
            }
        };
        {
            __m128i c0[2], e0[2], c1[2];
            column(0, c0, e0);
            column(1, c1, eNow);
            for (int half = 0; half < 2; ++half) f[half] = _mm_add_epi16(e0[half], c1[half]);
        }
        for (int half = 0; half < 2; ++half) {
            uint16_t guess[8];
            for (uint32_t j = 0; j < 8; ++j) guess[j] = own[16 * w + 8 * half + j];
            h[half] = LoadWords(guess);
        }
        for (size_t g = 0; g < pieces.steps; ++g) {
            __m128i cNext[2], eNext[2], y[2];
            column(g + 2, cNext, eNext);
            for (int half = 0; half < 2; ++half) {
                y[half] = _mm_mulhi_epu16(_mm_add_epi16(h[half], _mm_add_epi16(f[half], cNext[half])), ninth);
                h[half] = y[half];
                f[half] = _mm_add_epi16(eNow[half], cNext[half]);
                eNow[half] = eNext[half];
            }
            lanes::Store(results + g * K + 16 * w, _mm_packus_epi16(y[0], y[1]));
        }
    }
}

// The pieces' results back into the line, 16 steps of 16 pieces at a time, the higher pieces
// first so that the lower ones are the ones kept where they overlap.
template <uint32_t S>
void StoreResults(const Pieces<S>& pieces, const uint8_t* results, uint8_t* line) {
    constexpr uint32_t K = Pieces<S>::K;
    for (size_t g0 = 0; g0 < pieces.steps; g0 += 16)
        for (uint32_t w = Pieces<S>::kGroups; w-- > 0;) {
            __m128i r[16];
            for (uint32_t i = 0; i < 16; ++i) r[i] = lanes::Load(results + (g0 + i) * K + 16 * w);
            Transpose16x16(r);
            for (uint32_t j = 16; j-- > 0;) lanes::Store(line + pieces.start[16 * w + j] + g0, r[j]);
        }
}

// The unfiltered lines are read from their pieces: byte x of the line is byte x - start + S of
// any piece that holds it with its S neighbours on either side.
template <uint32_t S>
void MendSeams(const Pieces<S>& pieces, const uint8_t* up, const uint8_t* own, const uint8_t* down, uint32_t a,
               uint8_t* line, size_t end) {
    constexpr uint32_t K = Pieces<S>::K;
    for (uint32_t j = 1; j < K; ++j) {
        uint32_t same = 0, piece = j;
        for (size_t x = pieces.start[j - 1] + pieces.steps; x < end && same < S; ++x) {
            while (x >= pieces.start[piece] + pieces.steps) ++piece;  // the last piece ends at the end
            const size_t i = x - pieces.start[piece] + S;
            const auto at = [&](const uint8_t* t, size_t r) { return uint32_t{t[r * K + piece]}; };
            const uint32_t pair = at(own, i) + at(own, i + S);
            const uint32_t t = pair + (up ? at(up, i - S) + at(up, i) + at(up, i + S) : pair) +
                               (down ? at(down, i - S) + at(down, i) + at(down, i + S) : pair);
            const auto y = static_cast<uint8_t>((a * line[x - S] + t) / 9);
            if (y == line[x]) {
                ++same;
            } else {
                line[x] = y;
                same = 0;
            }
        }
    }
}

template <uint32_t S>
void Filter(uint8_t* lines, size_t lineBytes, uint32_t lineCount) {
    const size_t end = (lineBytes / S - 1) * S;
    const auto row = [&](uint32_t k) { return lines + size_t{k} * lineBytes; };
    Scratch& scratch = TheScratch();
    Pieces<S> pieces;
    if (!pieces.Cut(end, lineCount)) {
        for (auto& c : scratch.copies)
            if (c.size() < lineBytes) c.resize(lineBytes);
        const auto copy = [&](uint32_t k) { return scratch.copies[k % 2].data(); };
        // One chain a line, the lines above and below read from copies taken before they change.
        for (uint32_t k = 0; k < lineCount; ++k) {
            std::memcpy(copy(k), row(k), lineBytes);
            const uint8_t* up = k > 0 ? copy(k - 1) : nullptr;
            const uint8_t* down = k + 1 < lineCount ? row(k + 1) : nullptr;
            const uint32_t a = 1 + (up ? 0 : 1) + (down ? 0 : 1);
            uint8_t* line = row(k);
            for (size_t x = S; x < end; ++x)
                line[x] = static_cast<uint8_t>((a * line[x - S] + TermsAt<S>(up, copy(k), down, x)) / 9);
        }
        return;
    }
    constexpr uint32_t K = Pieces<S>::K;
    for (auto& t : scratch.transposed)
        if (t.size() < pieces.rows * K) t.resize(pieces.rows * K);
    if (scratch.results.size() < pieces.steps * K) scratch.results.resize(pieces.steps * K);
    if (scratch.history.size() < S * K) scratch.history.resize(S * K);
    const auto transposed = [&](uint32_t k) { return scratch.transposed[k % 3].data(); };
    // Line k + 1 is transposed before line k changes: it is its line below, and line k is the
    // line above of k + 1.
    TransposeLine<S>(pieces, row(0), transposed(0));
    for (uint32_t k = 0; k < lineCount; ++k) {
        const bool first = k == 0, last = k + 1 == lineCount;
        if (!last) TransposeLine<S>(pieces, row(k + 1), transposed(k + 1));
        const uint8_t* own = transposed(k);
        const uint8_t* up = first ? nullptr : transposed(k - 1);
        const uint8_t* down = last ? nullptr : transposed(k + 1);
        uint8_t* results = scratch.results.data();
        if (!first && !last)
            ChainMiddle<S>(pieces, own, up, down, results);
        else if (!last)
            ChainPieces<S, false, true>(pieces, own, up, down, results);
        else if (!first)
            ChainPieces<S, true, false>(pieces, own, up, down, results);
        else
            ChainPieces<S, false, false>(pieces, own, up, down, results);
        StoreResults<S>(pieces, results, row(k));
        MendSeams<S>(pieces, up, own, down, 1 + (first ? 1 : 0) + (last ? 1 : 0), row(k), end);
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
