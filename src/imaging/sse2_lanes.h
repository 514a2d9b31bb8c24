// SSE2 building blocks of the byte kernels: unaligned loads and stores, the floor mean of
// bytes, and 3-way interleaves of bytes, words, double words and quad words (RGB pixels from
// planes, and the many-cell rows of the interpolation), the 16 x 16 byte transpose of the lines
// run side by side, and colour lines split into channel lines and joined again. SSE2 only: no
// byte shuffle instruction, so units are moved with masks, lane shifts, unpacks and 32-bit
// shuffles.
#pragma once
#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace lanes {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadAligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Ones() { return _mm_set1_epi8(static_cast<char>(0xFF)); }
inline __m128i Not(__m128i v) { return _mm_xor_si128(v, Ones()); }

// floor((a + b) / 2) per byte. pavgb rounds up; on complemented bytes it rounds the other way,
// so kernels that take many means keep their values complemented and use pavgb alone.
inline __m128i FloorMean(__m128i a, __m128i b) { return Not(_mm_avg_epu8(Not(a), Not(b))); }

// Two double words of a, then two of b (shufps).
template <int Imm>
inline __m128i Pick32(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), Imm));
}

// 3 x 2 quad words a, b, c -> a0 b0 | c0 a1 | b1 c1.
inline void Interleave3Qwords(__m128i a, __m128i b, __m128i c, __m128i out[3]) {
    out[0] = _mm_unpacklo_epi64(a, b);
    out[1] = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(a), _mm_castsi128_pd(c)));
    out[2] = _mm_unpackhi_epi64(b, c);
}

// 3 x 4 double words -> a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3.
inline void Interleave3Dwords(__m128i a, __m128i b, __m128i c, __m128i out[3]) {
    out[0] = Pick32<_MM_SHUFFLE(3, 0, 1, 0)>(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, a));
    out[1] = Pick32<_MM_SHUFFLE(1, 0, 3, 2)>(_mm_unpacklo_epi32(b, c), _mm_unpackhi_epi32(a, b));
    out[2] = Pick32<_MM_SHUFFLE(3, 2, 3, 0)>(_mm_unpackhi_epi32(c, a), _mm_unpackhi_epi32(b, c));
}

// 3 x 8 words -> a0 b0 c0 a1 b1 c1 ... : pairs of words become the double words of the next step.
inline void Interleave3Words(__m128i a, __m128i b, __m128i c, __m128i out[3]) {
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i d0 = _mm_or_si128(_mm_and_si128(a, low), _mm_slli_epi32(b, 16));
    const __m128i d1 = _mm_or_si128(_mm_and_si128(c, low), _mm_andnot_si128(low, a));
    const __m128i d2 = _mm_or_si128(_mm_srli_epi32(b, 16), _mm_andnot_si128(low, c));
    Interleave3Dwords(d0, d1, d2, out);
}

// 3 x 16 bytes -> r0 g0 b0 r1 g1 b1 ... (48 bytes).
inline void Interleave3Bytes(__m128i r, __m128i g, __m128i b, __m128i out[3]) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i w0 = _mm_or_si128(_mm_and_si128(r, low), _mm_slli_epi16(g, 8));
    const __m128i w1 = _mm_or_si128(_mm_and_si128(b, low), _mm_andnot_si128(low, r));
    const __m128i w2 = _mm_or_si128(_mm_srli_epi16(g, 8), _mm_andnot_si128(low, b));
    Interleave3Words(w0, w1, w2, out);
}

// The inverse of Interleave3Words: 24 words -> every third word from the first, second and third.
inline void Deinterleave3Words(const __m128i in[3], __m128i& a, __m128i& b, __m128i& c) {
    // Double words s0..s11 back into d0 = s0 s3 s6 s9, d1 = s1 s4 s7 s10, d2 = s2 s5 s8 s11.
    const __m128i x = in[0], y = in[1], z = in[2];
    const __m128i xy = Pick32<_MM_SHUFFLE(1, 0, 2, 1)>(x, y);  // x1 x2 y0 y1
    const __m128i yz = Pick32<_MM_SHUFFLE(2, 1, 3, 2)>(y, z);  // y2 y3 z1 z2
    const __m128i d0 = Pick32<_MM_SHUFFLE(2, 0, 3, 0)>(x, yz);  // x0 x3 y2 z1
    const __m128i d1 = Pick32<_MM_SHUFFLE(3, 1, 2, 0)>(xy, yz); // x1 y0 y3 z2
    const __m128i d2 = Pick32<_MM_SHUFFLE(3, 0, 3, 1)>(xy, z);  // x2 y1 z0 z3
    const __m128i lowWord = _mm_set1_epi32(0xFFFF);
    a = _mm_or_si128(_mm_and_si128(d0, lowWord), _mm_andnot_si128(lowWord, d1));
    b = _mm_or_si128(_mm_srli_epi32(d0, 16), _mm_slli_epi32(d2, 16));
    c = _mm_or_si128(_mm_and_si128(d1, lowWord), _mm_andnot_si128(lowWord, d2));
}

// The inverse of Interleave3Bytes: 48 bytes r0 g0 b0 r1 ... -> the 16 bytes of each channel.
inline void Deinterleave3Bytes(const __m128i in[3], __m128i& r, __m128i& g, __m128i& b) {
    __m128i w0, w1, w2;  // the words (r g), (b r), (g b) of each pair of pixels
    Deinterleave3Words(in, w0, w1, w2);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    r = _mm_or_si128(_mm_and_si128(w0, lowByte), _mm_andnot_si128(lowByte, w1));
    g = _mm_or_si128(_mm_srli_epi16(w0, 8), _mm_slli_epi16(w2, 8));
    b = _mm_or_si128(_mm_and_si128(w1, lowByte), _mm_andnot_si128(lowByte, w2));
}

// Transposes 16 x 16 bytes: four rounds of byte interleaves, pairing vectors 8, 4, 2 and 1
// apart, move the line index into the byte position one bit at a time. Written out in full at
// compile time so that the vectors stay in registers as far as there are registers.
template <int D, int I>
[[gnu::always_inline]] inline void InterleavePair(__m128i (&v)[16]) {
    const __m128i a = v[I];
    v[I] = _mm_unpacklo_epi8(a, v[I + D]);
    v[I + D] = _mm_unpackhi_epi8(a, v[I + D]);
}
template <int D, size_t... I>
[[gnu::always_inline]] inline void InterleaveRound(__m128i (&v)[16], std::index_sequence<I...>) {
    (InterleavePair<D, static_cast<int>((I / D) * 2 * D + I % D)>(v), ...);
}
[[gnu::always_inline]] inline void Transpose16(__m128i (&v)[16]) {
    InterleaveRound<8>(v, std::make_index_sequence<8>{});
    InterleaveRound<4>(v, std::make_index_sequence<8>{});
    InterleaveRound<2>(v, std::make_index_sequence<8>{});
    InterleaveRound<1>(v, std::make_index_sequence<8>{});
}

// The three channels of `pixels` colour pixels into three lines of `pixels` bytes, and back.
inline void SplitChannels(const uint8_t* line, size_t pixels, const std::array<uint8_t*, 3>& planes) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i in[3] = {Load(line + 3 * i), Load(line + 3 * i + 16), Load(line + 3 * i + 32)};
        __m128i r, g, b;
        Deinterleave3Bytes(in, r, g, b);
        Store(planes[0] + i, r);
        Store(planes[1] + i, g);
        Store(planes[2] + i, b);
    }
    for (; i < pixels; ++i)
        for (uint32_t c = 0; c < 3; ++c) planes[c][i] = line[3 * i + c];
}

inline void JoinChannels(const std::array<uint8_t*, 3>& planes, size_t pixels, uint8_t* line) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        __m128i out[3];
        Interleave3Bytes(Load(planes[0] + i), Load(planes[1] + i), Load(planes[2] + i), out);
        for (uint32_t k = 0; k < 3; ++k) Store(line + 3 * i + 16 * k, out[k]);
    }
    for (; i < pixels; ++i)
        for (uint32_t c = 0; c < 3; ++c) line[3 * i + c] = planes[c][i];
}

}  // namespace lanes
