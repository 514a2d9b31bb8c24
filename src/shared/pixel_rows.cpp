#include "shared/pixel_rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

namespace {

// Byte j of the mask is set where byte `offset + j` of a row is channel `channel` of its pixel.
__m128i ChannelMask(uint32_t offset, uint32_t channel) {
    alignas(16) uint8_t m[16];
    for (uint32_t j = 0; j < 16; ++j) m[j] = (offset + j) % 3 == channel ? 0xFF : 0;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

__m128i Select(__m128i a, __m128i mask) { return _mm_and_si128(a, mask); }

__m128i ReverseVector(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

}  // namespace

void SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    if (!src || !dst) return;
    // 16 pixels are 48 bytes, three vectors: every byte's partner lies two bytes away inside
    // the same 48, so each group is read whole before it is written (in place is safe).
    const __m128i first[3] = {ChannelMask(0, 0), ChannelMask(16, 0), ChannelMask(32, 0)};
    const __m128i middle[3] = {ChannelMask(0, 1), ChannelMask(16, 1), ChannelMask(32, 1)};
    const __m128i last[3] = {ChannelMask(0, 2), ChannelMask(16, 2), ChannelMask(32, 2)};
    uint32_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        const size_t at = size_t{p} * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at + 32));
        // Byte i takes i + 2 where it is a first channel, i - 2 where it is a third.
        const __m128i aNext = _mm_or_si128(_mm_srli_si128(a, 2), _mm_slli_si128(b, 14));
        const __m128i bNext = _mm_or_si128(_mm_srli_si128(b, 2), _mm_slli_si128(c, 14));
        const __m128i cNext = _mm_srli_si128(c, 2);
        const __m128i aPrev = _mm_slli_si128(a, 2);
        const __m128i bPrev = _mm_or_si128(_mm_slli_si128(b, 2), _mm_srli_si128(a, 14));
        const __m128i cPrev = _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(b, 14));
        const __m128i outA = _mm_or_si128(_mm_or_si128(Select(aNext, first[0]), Select(a, middle[0])), Select(aPrev, last[0]));
        const __m128i outB = _mm_or_si128(_mm_or_si128(Select(bNext, first[1]), Select(b, middle[1])), Select(bPrev, last[1]));
        const __m128i outC = _mm_or_si128(_mm_or_si128(Select(cNext, first[2]), Select(c, middle[2])), Select(cPrev, last[2]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), outA);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 16), outB);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 32), outC);
    }
    for (; p < pixels; ++p) {
        const size_t at = size_t{p} * 3;
        const uint8_t r = src[at];
        dst[at + 1] = src[at + 1];
        dst[at] = src[at + 2];
        dst[at + 2] = r;
    }
}

void ReverseBytes(uint8_t* bytes, uint32_t count) {
    if (!bytes) return;
    size_t i = 0;
    size_t j = count;
    for (; j - i >= 32; i += 16, j -= 16) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), ReverseVector(back));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + j - 16), ReverseVector(front));
    }
    std::reverse(bytes + i, bytes + j);
}
