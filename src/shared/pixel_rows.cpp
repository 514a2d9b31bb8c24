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

// The eight words of v in reverse order, each keeping its byte order.
__m128i ReverseWords(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

// The 16 bytes of v in reverse order: the bytes of every word exchanged, then the words reversed.
__m128i ReverseVector(__m128i v) { return ReverseWords(_mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8))); }

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The 16 bytes at p with the bytes of every word exchanged, each byte read from the load one byte
// on or one byte back (cheaper than shifting them into place). Reads p[-1] and p[16].
__m128i WordBytesExchanged(const uint8_t* p) {
    // Two masks rather than one and its complement: pandn would overwrite the mask's register.
    const __m128i even = _mm_set1_epi16(0x00FF), odd = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    return _mm_or_si128(_mm_and_si128(Load(p + 1), even), _mm_and_si128(Load(p - 1), odd));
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

// kReversedChannelMasks[v][c]: byte j is set where byte 16 v + 15 - j of a 48-byte group is
// channel c of its pixel (the channel that byte j of output vector v lands on once reversed).
constexpr MaskBytes kReversedChannelMasks = [] {
    MaskBytes m{};
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t j = 0; j < 16; ++j) m.bytes[v][c][j] = (16 * v + 15 - j) % 3 == c ? 0xFF : 0;
    return m;
}();

// Which end of a group may already hold written bytes next to it (its two bytes beyond are then
// taken from the group's own vector by a shift instead of a load).
enum class WrittenBeside { kBelow, kAbove, kBoth };

// The 16 pixels of the group at g in reverse order, each keeping its byte order. Output byte
// o = 16 v + 15 - j (channel c = o % 3) is byte 45 - o + 2 c of the group, so before its 16 bytes
// are reversed, output vector v is, channel by channel, the load at g + 30 - 16 v + 2 c: three
// loads and masks, then one vector reversal. The loads reach two bytes below and above the group
// in bytes that are masked off; an end named written is read by shifting instead, so that no load
// overlaps a store still in flight (or leaves the row).
template <WrittenBeside W>
Group48 ReversePixels48(const uint8_t* g) {
    const auto mask = [](uint32_t v, uint32_t c) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kReversedChannelMasks.bytes[v][c]));
    };
    const auto pick = [&](uint32_t v, __m128i c0, __m128i c1, __m128i c2) {
        return ReverseVector(_mm_or_si128(_mm_or_si128(_mm_and_si128(c0, mask(v, 0)), _mm_and_si128(c1, mask(v, 1))),
                                          _mm_and_si128(c2, mask(v, 2))));
    };
    const __m128i low = Load(g), high = Load(g + 32);
    const __m128i above = W == WrittenBeside::kBelow ? Load(g + 34) : _mm_srli_si128(high, 2);
    const __m128i below = W == WrittenBeside::kAbove ? Load(g - 2) : _mm_slli_si128(low, 2);
    return {pick(0, Load(g + 30), high, above), pick(1, Load(g + 14), Load(g + 16), Load(g + 18)),
            pick(2, below, low, Load(g + 2))};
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
    // own; the bytes outside the group they reach are masked out.
    const auto exchangeInside = [&](uint32_t at) {
        const uint8_t* from = src + size_t{at} * 3;
        uint8_t* to = dst + size_t{at} * 3;
        const auto vector = [&](uint32_t v) {
            const uint8_t* f = from + 16 * v;
            return _mm_or_si128(_mm_or_si128(Select(Load(f + 2), masks.first[v]), Select(Load(f), masks.middle[v])),
                                Select(Load(f - 2), masks.last[v]));
        };
        if (src != dst) {
            // Into another row: each vector stored as soon as it is made (fewer live registers).
            Store(to, vector(0));
            Store(to + 16, vector(1));
            Store(to + 32, vector(2));
        } else {
            // In place, every vector reads bytes of its neighbours: the group is read whole first.
            const __m128i a = vector(0), b = vector(1), c = vector(2);
            Store(to, a);
            Store(to + 16, b);
            Store(to + 32, c);
        }
    };
    // Two groups a step: the loop's own instructions were a fifth of the work.
    for (; p + 33 <= pixels; p += 32) {
        exchangeInside(p);
        exchangeInside(p + 16);
    }
    for (; p + 17 <= pixels; p += 16) exchangeInside(p);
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
    // 16 pixels from each end: both groups are read whole before either is written. The bytes
    // below the front group and above the back group are the ones written by the step before.
    for (; j - i >= 96; i += 48, j -= 48) {
        const Group48 forBack = ReversePixels48<WrittenBeside::kBelow>(line + i);
        const Group48 forFront = ReversePixels48<WrittenBeside::kAbove>(line + j - 48);
        Store48(line + i, forFront);
        Store48(line + j - 48, forBack);
    }
    // 16 to 31 pixels left: two groups that overlap in the middle, each the other's mirror, so the
    // bytes both write are the same.
    if (j - i >= 48) {
        const Group48 forBack = ReversePixels48<WrittenBeside::kBoth>(line + i);
        const Group48 forFront = ReversePixels48<WrittenBeside::kBoth>(line + j - 48);
        Store48(line + i, forFront);
        Store48(line + j - 48, forBack);
        return;
    }
    for (; i + 3 < j; i += 3, j -= 3)
        for (size_t k = 0; k < 3; ++k) std::swap(line[i + k], line[j - 3 + k]);
}

void ReverseBytes(uint8_t* bytes, uint32_t count) {
    if (!bytes) return;
    size_t i = 0;
    size_t j = count;
    if (count >= 96) {
        // The outermost vectors have no bytes beyond them: reversed in registers. Inside, the
        // words' bytes come from loads one byte on and back, which reach a byte of the vector
        // written just before; so each step's loads are made before the previous step's stores.
        // Two vectors from each end a step.
        const __m128i first = Load(bytes), last = Load(bytes + count - 16);
        i = 16;
        j = count - 16;
        __m128i front[2] = {WordBytesExchanged(bytes + i), WordBytesExchanged(bytes + i + 16)};
        __m128i back[2] = {WordBytesExchanged(bytes + j - 16), WordBytesExchanged(bytes + j - 32)};
        Store(bytes, ReverseVector(last));
        Store(bytes + count - 16, ReverseVector(first));
        const auto storePair = [&] {
            Store(bytes + i, ReverseWords(back[0]));
            Store(bytes + i + 16, ReverseWords(back[1]));
            Store(bytes + j - 16, ReverseWords(front[0]));
            Store(bytes + j - 32, ReverseWords(front[1]));
        };
        for (; j - i >= 128; i += 32, j -= 32) {
            const __m128i nextFront[2] = {WordBytesExchanged(bytes + i + 32), WordBytesExchanged(bytes + i + 48)};
            const __m128i nextBack[2] = {WordBytesExchanged(bytes + j - 48), WordBytesExchanged(bytes + j - 64)};
            storePair();
            front[0] = nextFront[0];
            front[1] = nextFront[1];
            back[0] = nextBack[0];
            back[1] = nextBack[1];
        }
        storePair();
        i += 32;
        j -= 32;
    }
    for (; j - i >= 32; i += 16, j -= 16) {
        const __m128i front = Load(bytes + i), back = Load(bytes + j - 16);
        Store(bytes + i, ReverseVector(back));
        Store(bytes + j - 16, ReverseVector(front));
    }
    // 16 to 31 bytes left: two vectors that overlap in the middle, each the other's mirror.
    if (j - i >= 16) {
        const __m128i front = Load(bytes + i), back = Load(bytes + j - 16);
        Store(bytes + i, ReverseVector(back));
        Store(bytes + j - 16, ReverseVector(front));
        return;
    }
    std::reverse(bytes + i, bytes + j);
}
