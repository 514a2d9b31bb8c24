#include "shared/pixel_rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// kChannelMasks[v][c]: byte j is set where byte 16 v + j of a 48-byte group is channel c of its
// pixel.
struct MaskBytes {
    alignas(16) uint8_t bytes[3][3][16];
};
constexpr MaskBytes kChannelMasks = [] {
    MaskBytes m{};
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t j = 0; j < 16; ++j) m.bytes[v][c][j] = (16 * v + j) % 3 == c ? 0xFF : 0;
    return m;
}();
__m128i ChannelMask(uint32_t vector, uint32_t channel) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelMasks.bytes[vector][channel]));
}

__m128i Select(__m128i a, __m128i mask) { return _mm_and_si128(a, mask); }

__m128i ReverseVector(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

struct Group48 {
    __m128i a, b, c;
};

// The nine masks of a 48-byte group, loaded once per call.
struct ChannelMasks {
    __m128i first[3] = {ChannelMask(0, 0), ChannelMask(1, 0), ChannelMask(2, 0)};
    __m128i middle[3] = {ChannelMask(0, 1), ChannelMask(1, 1), ChannelMask(2, 1)};
    __m128i last[3] = {ChannelMask(0, 2), ChannelMask(1, 2), ChannelMask(2, 2)};
};

// 16 pixels (48 bytes, three vectors) with the first and third byte of every pixel exchanged:
// byte i takes i + 2 where it is a first channel, i - 2 where it is a third, and every partner lies
// inside the same 48 bytes.
inline Group48 SwapRedBlue48(const Group48& g, const ChannelMasks& m) {
    const __m128i* first = m.first;
    const __m128i* middle = m.middle;
    const __m128i* last = m.last;
    const __m128i aNext = _mm_or_si128(_mm_srli_si128(g.a, 2), _mm_slli_si128(g.b, 14));
    const __m128i bNext = _mm_or_si128(_mm_srli_si128(g.b, 2), _mm_slli_si128(g.c, 14));
    const __m128i cNext = _mm_srli_si128(g.c, 2);
    const __m128i aPrev = _mm_slli_si128(g.a, 2);
    const __m128i bPrev = _mm_or_si128(_mm_slli_si128(g.b, 2), _mm_srli_si128(g.a, 14));
    const __m128i cPrev = _mm_or_si128(_mm_slli_si128(g.c, 2), _mm_srli_si128(g.b, 14));
    return {_mm_or_si128(_mm_or_si128(Select(aNext, first[0]), Select(g.a, middle[0])), Select(aPrev, last[0])),
            _mm_or_si128(_mm_or_si128(Select(bNext, first[1]), Select(g.b, middle[1])), Select(bPrev, last[1])),
            _mm_or_si128(_mm_or_si128(Select(cNext, first[2]), Select(g.c, middle[2])), Select(cPrev, last[2]))};
}

Group48 Load48(const uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
}
void Store48(uint8_t* p, const Group48& g) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), g.a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), g.b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), g.c);
}

// 16 pixels in reverse order, each keeping its byte order: the 48 bytes reversed, then the first
// and third byte of every pixel exchanged back.
Group48 ReversePixels48(const Group48& g, const ChannelMasks& m) {
    return SwapRedBlue48({ReverseVector(g.c), ReverseVector(g.b), ReverseVector(g.a)}, m);
}

}  // namespace

void SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    if (!src || !dst) return;
    const ChannelMasks masks;
    uint32_t p = 0;
    // Each group is read whole before it is written, so src == dst is safe.
    if (pixels >= 16) {
        Store48(dst, SwapRedBlue48(Load48(src), masks));
        p = 16;
    }
    // Inside the row the bytes two places on and two places back are read as vectors of their
    // own; of the bytes outside the group they reach, only ones not written yet are read, and
    // those are masked out.
    for (; p + 17 <= pixels; p += 16) {
        const uint8_t* from = src + size_t{p} * 3;
        const Group48 g = Load48(from);
        const Group48 next = Load48(from + 2);
        const Group48 prev = Load48(from - 2);
        Store48(dst + size_t{p} * 3,
                {_mm_or_si128(_mm_or_si128(Select(next.a, masks.first[0]), Select(g.a, masks.middle[0])), Select(prev.a, masks.last[0])),
                 _mm_or_si128(_mm_or_si128(Select(next.b, masks.first[1]), Select(g.b, masks.middle[1])), Select(prev.b, masks.last[1])),
                 _mm_or_si128(_mm_or_si128(Select(next.c, masks.first[2]), Select(g.c, masks.middle[2])), Select(prev.c, masks.last[2]))});
    }
    for (; p + 16 <= pixels; p += 16) Store48(dst + size_t{p} * 3, SwapRedBlue48(Load48(src + size_t{p} * 3), masks));
    for (; p < pixels; ++p) {
        const size_t at = size_t{p} * 3;
        const uint8_t r = src[at];
        dst[at + 1] = src[at + 1];
        dst[at] = src[at + 2];
        dst[at + 2] = r;
    }
}

void ReversePixels(uint8_t* line, uint32_t pixels) {
    if (!line) return;
    size_t i = 0;
    size_t j = size_t{pixels} * 3;
    const ChannelMasks masks;
    for (; j - i >= 96; i += 48, j -= 48) {
        const Group48 front = Load48(line + i);
        const Group48 back = Load48(line + j - 48);
        Store48(line + i, ReversePixels48(back, masks));
        Store48(line + j - 48, ReversePixels48(front, masks));
    }
    // The middle, fewer than 32 pixels: pixel by pixel, each pair exchanged once.
    for (; i + 3 < j; i += 3, j -= 3)
        for (size_t k = 0; k < 3; ++k) std::swap(line[i + k], line[j - 3 + k]);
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
