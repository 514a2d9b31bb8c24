// The row kernels of the native bitmap's blur, sharpen and emboss (SSE2). The plain per-pixel
// loops they replace stay in the native tests as their oracle.
#include <algorithm>
#include <cstring>
#include <utility>

#include "acquire/native_transfer.h"
#include "imaging/byte_ops.h"
#include "imaging/sse2_lanes.h"

namespace {

uint8_t* Row(const DibView& v, uint32_t row) { return v.rows + size_t{row} * v.rowBytes; }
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

// The three samples of a neighbouring row around `at`, or three times the sample itself where
// that row is missing, as words.
void AddRowSums(const uint8_t* row, const uint8_t* mid, size_t at, uint32_t ch, __m128i& lo, __m128i& hi) {
    if (row) {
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

uint32_t RowSum(const uint8_t* row, const uint8_t* mid, size_t at, uint32_t ch) {
    return row ? uint32_t{row[at - ch]} + row[at] + row[at + ch] : 3u * mid[at];
}

// The rests of the interior bytes [at, at + n) (pixels 1 .. width - 2).
void InteriorRests(const BlurRows& r, size_t at, uint32_t n, uint16_t* rest) {
    uint32_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const size_t a = at + j;
        const __m128i m0 = lanes::Load(r.mid + a), m1 = lanes::Load(r.mid + a + r.ch);
        __m128i lo = _mm_add_epi16(WordsLow(m0), WordsLow(m1));
        __m128i hi = _mm_add_epi16(WordsHigh(m0), WordsHigh(m1));
        AddRowSums(r.below, r.mid, a, r.ch, lo, hi);
        AddRowSums(r.above, r.mid, a, r.ch, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rest + j), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rest + j + 8), hi);
    }
    for (; j < n; ++j) {
        const size_t a = at + j;
        rest[j] = static_cast<uint16_t>(uint32_t{r.mid[a]} + r.mid[a + r.ch] + RowSum(r.below, r.mid, a, r.ch) +
                                        RowSum(r.above, r.mid, a, r.ch));
    }
}

// kSteps samples of one channel from the chain value before them: sample k is
// (chain + rest0 + 9 rest1 + ... + 9^k restk) / 9^(k + 1). Returns the last one.
template <uint32_t kCh, uint32_t kSteps>
uint32_t ChainSteps(uint32_t chain, const uint16_t* rest, uint8_t* out) {
    uint32_t weighted = 0, weight = 1, y = chain;
    for (uint32_t k = 0; k < kSteps; ++k) {  // unrolled: the divisors are constants
        weighted += weight * rest[k * kCh];
        weight *= 9;
        y = (chain + weighted) / weight;
        out[k * kCh] = static_cast<uint8_t>(y);
    }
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
        InteriorRests(r, at, n, rest);
        RunChain<kCh, kSteps>(rest, r.mid + at, n, chain);
    }
    const size_t last = pixelBytes - kCh;
    for (uint32_t c = 0; c < kCh; ++c)
        r.mid[last + c] = static_cast<uint8_t>((chain[c] + EdgeRest(r, r.width - 1, last + c)) / 9);
}

}  // namespace

void BlurDibRow(const DibView& view, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    const BlurRows r{Row(view, row), row > 0 ? Row(view, row - 1) : nullptr,
                     row + 1 < view.height ? Row(view, row + 1) : nullptr, Channels(view), view.width};
    // Grey has one chain, so it takes four samples a step; colour's three chains run side by side.
    if (r.ch == 1)
        BlurRow<1, 4>(r);
    else
        BlurRow<3, 2>(r);
}

// ---- Sharpen ----

void SharpenDibRow(const DibView& view, SharpenRowsKept& kept, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    if (kept.below.size() < view.rowBytes || kept.current.size() < view.rowBytes) return;
    const uint32_t ch = Channels(view);
    const size_t pixelBytes = size_t{view.width} * ch;
    uint8_t* mid = Row(view, row);
    uint8_t* keep = kept.current.data();
    if (row == 0 || row + 1 >= view.height || view.width < 3) {
        std::memcpy(keep, mid, pixelBytes);
    } else {
        // Each output byte reads its own sample before it is overwritten, and its neighbours from
        // the kept row below and the untouched row above; the samples are kept as they go.
        const uint8_t* below = kept.below.data();
        const uint8_t* above = Row(view, row + 1);
        std::memcpy(keep, mid, ch);
        const size_t end = pixelBytes - ch;
        size_t at = ch;
        for (; at + 16 <= end; at += 16) {
            const __m128i m = lanes::Load(mid + at);
            const __m128i bl = lanes::Load(below + at - ch), br = lanes::Load(below + at + ch);
            const __m128i al = lanes::Load(above + at - ch), ar = lanes::Load(above + at + ch);
            const __m128i sumLo = _mm_add_epi16(_mm_add_epi16(WordsLow(bl), WordsLow(br)),
                                                _mm_add_epi16(WordsLow(al), WordsLow(ar)));
            const __m128i sumHi = _mm_add_epi16(_mm_add_epi16(WordsHigh(bl), WordsHigh(br)),
                                                _mm_add_epi16(WordsHigh(al), WordsHigh(ar)));
            const __m128i ml = WordsLow(m), mh = WordsHigh(m);
            const __m128i lo = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(ml, 2), ml), sumLo);
            const __m128i hi = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(mh, 2), mh), sumHi);
            lanes::Store(keep + at, m);
            lanes::Store(mid + at, _mm_packus_epi16(lo, hi));  // the clamp to 0 .. 255
        }
        for (; at < end; ++at) {
            const int32_t m = mid[at];
            keep[at] = mid[at];
            mid[at] = ClampToByte(5 * m - below[at - ch] - below[at + ch] - above[at - ch] - above[at + ch]);
        }
        std::memcpy(keep + end, mid + end, ch);
    }
    std::swap(kept.below, kept.current);
}

// ---- Emboss ----

void EmbossDibRow(const DibView& view, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    const uint32_t ch = Channels(view);
    const size_t pixelBytes = size_t{view.width} * ch;
    uint8_t* mid = Row(view, row);
    // Samples whose neighbour is outside the image come out as 128.
    const size_t inside = row + 2 < view.height && pixelBytes > 2 * ch ? pixelBytes - 2 * ch : 0;
    const uint8_t* ahead = inside ? Row(view, row + 2) + 2 * ch : nullptr;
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
