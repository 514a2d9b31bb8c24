// The row kernels of the native bitmap's blur, sharpen and emboss (SSE2). The plain per-pixel
// loops they replace stay in the native tests as their oracle.
#include <algorithm>
#include <cstring>

#include "acquire/native_transfer.h"
#include "imaging/byte_ops.h"
#include "imaging/sse2_lanes.h"

namespace {

uint32_t Channels(const DibView& v) { return v.bitCount == 24 ? 3 : 1; }

__m128i WordsLow(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
__m128i WordsHigh(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// ---- Blur ----
// Every sample is (its left neighbour's result + the other eight terms) / 9, so a row is one chain
// per channel. The eight other terms (`rest`) need no result of this row: they are summed for a
// chunk of the row with vectors first, and the chain then only adds and divides. Nested floors of
// divisions merge, floor((floor(a / 9) + b) / 9) = floor((a + 9 b) / 81), so kSteps samples of a
// channel are each one division of the chain value before them plus the weighted sum of their
// rests, and the chain itself takes one addition and one division per kSteps samples.

struct BlurRows {
    uint8_t* mid;
    const uint8_t* below;  // already blurred; nullptr for the first row
    const uint8_t* above;  // not yet blurred; nullptr for the last row
    uint32_t ch;
    uint32_t width;
};

// The eight terms besides the left neighbour of the sample at pixel x, channel byte `at`, with
// the image's edges counting as the sample itself (the edge pixels only).
uint32_t EdgeRest(const BlurRows& r, uint32_t x, size_t at) {
    const uint32_t self = r.mid[at];
    uint32_t sum = 0;
    for (int32_t dx = -1; dx <= 1; ++dx) {
        const int64_t nx = int64_t{x} + dx;
        const bool inside = nx >= 0 && nx < int64_t{r.width};
        const size_t n = at + static_cast<size_t>(static_cast<int64_t>(r.ch) * dx);
        sum += r.below && inside ? r.below[n] : self;
        sum += r.above && inside ? r.above[n] : self;
        if (dx >= 0) sum += inside ? r.mid[n] : self;
    }
    return sum;
}

// The three samples of a neighbouring row around `at` as words, or three times the sample itself
// where that row is missing (kRow false).
template <bool kRow>
void AddRowSums(const uint8_t* row, const uint8_t* mid, size_t at, size_t ch, __m128i& lo, __m128i& hi) {
    if constexpr (kRow) {
        const __m128i l = lanes::Load(row + at - ch), m = lanes::Load(row + at), r = lanes::Load(row + at + ch);
        lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_add_epi16(WordsLow(l), WordsLow(m)), WordsLow(r)));
        hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_add_epi16(WordsHigh(l), WordsHigh(m)), WordsHigh(r)));
    } else {
        const __m128i m = lanes::Load(mid + at);
        const __m128i ml = WordsLow(m), mh = WordsHigh(m);
        lo = _mm_add_epi16(lo, _mm_add_epi16(ml, _mm_slli_epi16(ml, 1)));
        hi = _mm_add_epi16(hi, _mm_add_epi16(mh, _mm_slli_epi16(mh, 1)));
    }
}

uint32_t RowSum(const uint8_t* row, const uint8_t* mid, size_t at, size_t ch) {
    return row ? uint32_t{row[at - ch]} + row[at] + row[at + ch] : 3u * mid[at];
}

// The rests of the interior bytes [at, at + n) (pixels 1 .. width - 2).
template <bool kBelow, bool kAbove>
void InteriorRests(const BlurRows& r, size_t at, uint32_t n, uint16_t* rest) {
    const uint8_t* mid = r.mid;
    const uint8_t* below = r.below;
    const uint8_t* above = r.above;
    const size_t ch = r.ch;
    uint32_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const size_t a = at + j;
        const __m128i m0 = lanes::Load(mid + a), m1 = lanes::Load(mid + a + ch);
        __m128i lo = _mm_add_epi16(WordsLow(m0), WordsLow(m1));
        __m128i hi = _mm_add_epi16(WordsHigh(m0), WordsHigh(m1));
        AddRowSums<kBelow>(below, mid, a, ch, lo, hi);
        AddRowSums<kAbove>(above, mid, a, ch, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rest + j), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rest + j + 8), hi);
    }
    for (; j < n; ++j) {
        const size_t a = at + j;
        rest[j] = static_cast<uint16_t>(uint32_t{mid[a]} + mid[a + ch] + RowSum(below, mid, a, ch) +
                                        RowSum(above, mid, a, ch));
    }
}

void Rests(const BlurRows& r, size_t at, uint32_t n, uint16_t* rest) {
    if (r.below && r.above)
        InteriorRests<true, true>(r, at, n, rest);
    else if (r.below)
        InteriorRests<true, false>(r, at, n, rest);
    else if (r.above)
        InteriorRests<false, true>(r, at, n, rest);
    else
        InteriorRests<false, false>(r, at, n, rest);
}

// n / 9 and n / 81 for every sum the chain makes (at most 255 + 8 x 255 and 255 + 10 x 8 x 255)
// as a multiply and a shift: the 32-bit build's division by a constant takes the one register
// pair its multiply has, which the three chains of colour would share.
constexpr uint32_t kMostBy9 = 9 * 255, kMostBy81 = 255 + 10 * 8 * 255;
constexpr uint16_t kNinthScale = 7282;
template <uint32_t kDivisor>
constexpr uint32_t DivideSum(uint32_t n) {
    if constexpr (kDivisor == 9)
        return (n * kNinthScale) >> 16;
    else if constexpr (kDivisor == 81)
        return (n * 12946u) >> 20;
    else
        return n / kDivisor;
}
template <uint32_t kDivisor>
constexpr bool DivisionIsExact(uint32_t most) {
    for (uint32_t n = 0; n <= most; ++n)
        if (DivideSum<kDivisor>(n) != n / kDivisor) return false;
    return true;
}
static_assert(DivisionIsExact<9>(kMostBy9) && DivisionIsExact<81>(kMostBy81));

// kSteps samples of one channel from the chain value before them: sample k is
// (chain + rest0 + 9 rest1 + ... + 9^k restk) / 9^(k + 1). Returns the last one.
template <uint32_t kCh, uint32_t kSteps, uint32_t kStep = 0, uint32_t kWeight = 1>
uint32_t ChainSteps(uint32_t chain, const uint16_t* rest, uint8_t* out, uint32_t weighted = 0) {
    weighted += kWeight * rest[kStep * kCh];
    const uint32_t y = DivideSum<kWeight * 9>(chain + weighted);
    out[kStep * kCh] = static_cast<uint8_t>(y);
    if constexpr (kStep + 1 < kSteps)
        return ChainSteps<kCh, kSteps, kStep + 1, kWeight * 9>(chain, rest, out, weighted);
    else
        return y;
}

// The chain over n interior bytes (a whole number of pixels); `chain` holds each channel's last
// result and is left at the new last results.
template <uint32_t kCh, uint32_t kSteps>
void RunChain(const uint16_t* rest, uint8_t* out, uint32_t n, uint32_t* chain) {
    uint32_t j = 0;
    for (; j + kCh * kSteps <= n; j += kCh * kSteps)
        for (uint32_t c = 0; c < kCh; ++c) chain[c] = ChainSteps<kCh, kSteps>(chain[c], rest + j + c, out + j + c);
    for (; j < n; j += kCh)
        for (uint32_t c = 0; c < kCh; ++c) chain[c] = ChainSteps<kCh, 1>(chain[c], rest + j + c, out + j + c);
}

// Interior bytes summed and chained per chunk, so that the rests stay in the first cache level.
constexpr uint32_t kChunkBytes = 16 * 3 * 8;

// A grey row's chain in two passes. The chain itself runs group by group, four samples a step,
// and notes the value each group starts from; a vector pass then makes the samples of eight
// groups at once, lane g stepping through group g: y = (y + rest) / 9, the division a
// multiply-high that is exact for every sum the filter can make.

// Eight groups of four samples from their starting values (words) and rests.
void GreyGroups(const uint16_t* rest, const uint16_t* starts, uint8_t* out) {
    const auto* in = reinterpret_cast<const __m128i*>(rest);
    // The 8 x 4 rests (group by group) turned into four vectors of one step of every group.
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    const __m128i t1 = _mm_unpacklo_epi16(a, b), t2 = _mm_unpackhi_epi16(a, b);
    const __m128i t3 = _mm_unpacklo_epi16(c, d), t4 = _mm_unpackhi_epi16(c, d);
    const __m128i u1 = _mm_unpacklo_epi16(t1, t2), u2 = _mm_unpackhi_epi16(t1, t2);
    const __m128i u3 = _mm_unpacklo_epi16(t3, t4), u4 = _mm_unpackhi_epi16(t3, t4);
    const __m128i step[4] = {_mm_unpacklo_epi64(u1, u3), _mm_unpackhi_epi64(u1, u3), _mm_unpacklo_epi64(u2, u4),
                             _mm_unpackhi_epi64(u2, u4)};
    const __m128i scale = _mm_set1_epi16(static_cast<short>(kNinthScale));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(starts));
    __m128i samples[4];
    for (int k = 0; k < 4; ++k) samples[k] = y = _mm_mulhi_epu16(_mm_add_epi16(y, step[k]), scale);
    // Back to group order: the bytes of steps 0 1 and 2 3 in words, then the words interleaved.
    const __m128i w01 = _mm_or_si128(samples[0], _mm_slli_epi16(samples[1], 8));
    const __m128i w23 = _mm_or_si128(samples[2], _mm_slli_epi16(samples[3], 8));
    lanes::Store(out, _mm_unpacklo_epi16(w01, w23));
    lanes::Store(out + 16, _mm_unpackhi_epi16(w01, w23));
}

void RunGreyChain(const uint16_t* rest, uint8_t* out, uint32_t n, uint32_t& chain) {
    uint16_t starts[kChunkBytes / 4];
    const uint32_t groups = n / 4;
    uint32_t y = chain;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint16_t* s = rest + 4 * g;
        starts[g] = static_cast<uint16_t>(y);
        y = (y + s[0] + 9 * (s[1] + 9 * (s[2] + 9 * s[3]))) / 6561;
    }
    uint32_t g = 0;
    for (; g + 8 <= groups; g += 8) GreyGroups(rest + 4 * g, starts + g, out + 4 * g);
    for (; g < groups; ++g) ChainSteps<1, 4>(starts[g], rest + 4 * g, out + 4 * g);
    for (uint32_t j = 4 * groups; j < n; ++j) y = ChainSteps<1, 1>(y, rest + j, out + j);
    chain = y;
}

template <uint32_t kCh, uint32_t kSteps>
void BlurRow(const BlurRows& r) {
    const size_t pixelBytes = size_t{r.width} * kCh;
    uint32_t chain[kCh];
    // Pixel 0: its left neighbour is outside, so it counts as the sample itself.
    for (uint32_t c = 0; c < kCh; ++c) {
        chain[c] = (r.mid[c] + EdgeRest(r, 0, c)) / 9;
        r.mid[c] = static_cast<uint8_t>(chain[c]);
    }
    if (r.width < 2) return;
    uint16_t rest[kChunkBytes];
    for (size_t at = kCh; at + kCh < pixelBytes; at += kChunkBytes) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(kChunkBytes, pixelBytes - kCh - at));
        Rests(r, at, n, rest);
        if constexpr (kCh == 1)
            RunGreyChain(rest, r.mid + at, n, chain[0]);
        else
            RunChain<kCh, kSteps>(rest, r.mid + at, n, chain);
    }
    const size_t last = pixelBytes - kCh;
    for (uint32_t c = 0; c < kCh; ++c)
        r.mid[last + c] = static_cast<uint8_t>((chain[c] + EdgeRest(r, r.width - 1, last + c)) / 9);
}

}  // namespace

void BlurDibRow(const DibView& view, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    const BlurRows r{view.Row(row), row > 0 ? view.Row(row - 1) : nullptr,
                     row + 1 < view.height ? view.Row(row + 1) : nullptr, Channels(view), view.width};
    // Grey has one chain, so it takes four samples a step; colour's three chains run side by side.
    if (r.ch == 1)
        BlurRow<1, 4>(r);
    else
        BlurRow<3, 2>(r);
}

// ---- Sharpen ----

// Each output is 5 x sample - (pair sum of the row below + pair sum of the row above), where a
// row's pair sum at a sample is its neighbours' samples one pixel left and right. Every row's
// pair sums are made once, as the row above, and kept for the row after, which reads them as
// the row below; so a row reads two rows' bytes and one row's kept sums.

namespace {

// The pair sums of the interior bytes [ch, end) of `row` into `sums`, and, where `mid` is given,
// the sharpened interior of `mid` from them and the row below's `belowSums`, which `sums` may be.
void SharpenInterior(const uint8_t* row, uint32_t ch, size_t end, uint16_t* sums, uint8_t* mid,
                     const uint16_t* belowSums) {
    // One index over bases moved to the first interior byte, so the loop needs no address sums.
    const uint8_t* left = row;
    const uint8_t* right = row + 2 * ch;
    uint16_t* kept = sums + ch;
    const size_t n = end - ch;
    size_t i = 0;
    if (mid) {
        uint8_t* out = mid + ch;
        const uint16_t* below = belowSums + ch;
        const __m128i five = _mm_set1_epi16(5);
        for (; i + 16 <= n; i += 16) {
            const __m128i l = lanes::Load(left + i), r = lanes::Load(right + i), m = lanes::Load(out + i);
            const __m128i lo = _mm_add_epi16(WordsLow(l), WordsLow(r));
            const __m128i hi = _mm_add_epi16(WordsHigh(l), WordsHigh(r));
            const auto* b = reinterpret_cast<const __m128i*>(below + i);
            const __m128i outLo =
                _mm_sub_epi16(_mm_mullo_epi16(WordsLow(m), five), _mm_add_epi16(lo, _mm_loadu_si128(b)));
            const __m128i outHi =
                _mm_sub_epi16(_mm_mullo_epi16(WordsHigh(m), five), _mm_add_epi16(hi, _mm_loadu_si128(b + 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + i) + 1, hi);
            lanes::Store(out + i, _mm_packus_epi16(outLo, outHi));  // the clamp to 0 .. 255
        }
        for (; i < n; ++i) {
            const auto pair = static_cast<uint16_t>(left[i] + right[i]);
            out[i] = ClampToByte(5 * int32_t{out[i]} - below[i] - pair);
            kept[i] = pair;
        }
        return;
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i l = lanes::Load(left + i), r = lanes::Load(right + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + i), _mm_add_epi16(WordsLow(l), WordsLow(r)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + i) + 1, _mm_add_epi16(WordsHigh(l), WordsHigh(r)));
    }
    for (; i < n; ++i) kept[i] = static_cast<uint16_t>(left[i] + right[i]);
}

}  // namespace

void SharpenDibRow(const DibView& view, SharpenRowsKept& kept, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row + 1 >= view.height || view.width < 3) return;
    if (kept.pairSums[0].size() < view.rowBytes || kept.pairSums[1].size() < view.rowBytes) return;
    const uint32_t ch = Channels(view);
    const size_t end = size_t{view.width} * ch - ch;
    // Row k's sums are in pairSums[k % 2]; row `row + 1`'s take the place of row `row - 1`'s.
    uint16_t* aboveSums = kept.pairSums[(row + 1) % 2].data();
    if (row == 0) {
        SharpenInterior(view.Row(0), ch, end, kept.pairSums[0].data(), nullptr, nullptr);
        SharpenInterior(view.Row(1), ch, end, aboveSums, nullptr, nullptr);
        return;
    }
    SharpenInterior(view.Row(row + 1), ch, end, aboveSums, view.Row(row), aboveSums);
}

// ---- Emboss ----

void EmbossDibRow(const DibView& view, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    const uint32_t ch = Channels(view);
    const size_t pixelBytes = size_t{view.width} * ch;
    uint8_t* mid = view.Row(row);
    // Samples whose neighbour is outside the image come out as 128.
    const size_t inside = row + 2 < view.height && pixelBytes > 2 * ch ? pixelBytes - 2 * ch : 0;
    const uint8_t* ahead = inside ? view.Row(row + 2) + 2 * ch : nullptr;
    // clamp(a - b + 128) is the saturating signed difference of the bytes moved by 128.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    size_t at = 0;
    for (; at + 16 <= inside; at += 16) {
        const __m128i a = _mm_xor_si128(lanes::Load(mid + at), bias);
        const __m128i b = _mm_xor_si128(lanes::Load(ahead + at), bias);
        lanes::Store(mid + at, _mm_xor_si128(_mm_subs_epi8(a, b), bias));
    }
    for (; at < inside; ++at) mid[at] = ClampToByte(int32_t{mid[at]} - ahead[at] + 128);
    std::memset(mid + inside, 128, pixelBytes - inside);
}
