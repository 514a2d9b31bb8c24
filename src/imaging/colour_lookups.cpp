// The host's colour steps on lines of R G B pixels: the colour-correction matrix with the tone
// tables, and the colour balance tables. Vector code (SSE2) of its own, apart from the tables'
// floating point in colour_tables.cpp.
#include "imaging/colour_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

#include "imaging/byte_ops.h"
#include "imaging/sse2_lanes.h"

namespace {

// The host steps are table lookups, one load a byte: SSE2 has neither a byte shuffle nor a
// gather, so they run in general registers. Four bytes at a time: the first two by one 16-bit
// load (low and high byte), the other two by byte loads, looked up, put together and stored as
// one word (fewer loads and stores than byte by byte, fewer shifts than one 32-bit load; of the
// forms tried the fastest in the 32-bit build, as fast as any natively). The three tables of a
// pixel's bytes lie one after another in a local copy, so that one base (the stack) reaches all
// of them.
constexpr size_t kTableBytes = 256;
using PixelTables = std::array<uint8_t, 3 * kTableBytes>;

inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Four bytes at `in` through the tables t0 .. t3 (byte 0 through t0), as a word.
inline uint32_t LookUp4(const uint8_t* in, const uint8_t* t0, const uint8_t* t1, const uint8_t* t2,
                        const uint8_t* t3) {
    uint16_t pair;
    std::memcpy(&pair, in, sizeof pair);
    uint32_t out = t0[static_cast<uint8_t>(pair)];
    out |= static_cast<uint32_t>(t1[static_cast<uint8_t>(pair >> 8)]) << 8;
    out |= static_cast<uint32_t>(t2[in[2]]) << 16;
    out |= static_cast<uint32_t>(t3[in[3]]) << 24;
    return out;
}

constexpr size_t kGroupBytes = 12;  // four pixels, three words

// The pixels of `bytes` bytes (a multiple of 3) from `in` through the tables into `out` (which
// may be `in`): whole groups of four pixels by words, the rest byte by byte.
inline void LookUpPixels(const uint8_t* in, uint8_t* out, size_t bytes, const PixelTables& tables) {
    const uint8_t* t0 = tables.data();
    const uint8_t* t1 = t0 + kTableBytes;
    const uint8_t* t2 = t1 + kTableBytes;
    size_t i = 0;
    for (; i + kGroupBytes <= bytes; i += kGroupBytes) {
        // Byte i + k of the group belongs to pixel byte k % 3. All three words are read before
        // any is written: `in` may be `out`.
        const uint32_t w0 = LookUp4(in + i, t0, t1, t2, t0);
        const uint32_t w1 = LookUp4(in + i + 4, t1, t2, t0, t1);
        const uint32_t w2 = LookUp4(in + i + 8, t2, t0, t1, t2);
        StoreWord(out + i, w0);
        StoreWord(out + i + 4, w1);
        StoreWord(out + i + 8, w2);
    }
    for (; i + 3 <= bytes; i += 3) {
        out[i] = t0[in[i]];
        out[i + 1] = t1[in[i + 1]];
        out[i + 2] = t2[in[i + 2]];
    }
}

// The matrix in 16-bit lanes. A product x m / 10000 truncated toward zero is, for |m| = w 10000 +
// f, sign(m) (w x + floor(x f / 10000)); for the bytes x = 0 .. 255 the floor is exactly the high
// half of x A for a 16-bit A (pmulhuw), the A found below and checked for every x.
constexpr uint32_t kScale = 10000;
constexpr uint32_t FloorTerm(uint32_t x, uint32_t f) { return x * f / kScale; }
constexpr uint32_t HighHalfMultiplier(uint32_t f) {
    // The smallest A with floor(x A / 65536) >= floor(x f / 10000) for every x.
    uint32_t a = 0;
    for (uint32_t x = 1; x < 256; ++x) a = std::max(a, (FloorTerm(x, f) * 65536 + x - 1) / x);
    return a;
}
constexpr bool HighHalfIsExact(uint32_t f) {
    const uint32_t a = HighHalfMultiplier(f);
    if (a > 0xFFFF) return false;
    for (uint32_t x = 0; x < 256; ++x)
        if ((x * a) >> 16 != FloorTerm(x, f)) return false;
    return true;
}
constexpr uint32_t Fraction(int32_t m) { return static_cast<uint32_t>(m < 0 ? -m : m) % kScale; }
// The lanes below add the input channel itself on the diagonal and subtract the other terms: the
// diagonal lies in [1, 2) x 10000, the rest in (-1, 0] x 10000; every fraction has its exact A.
static_assert([] {
    for (uint32_t out = 0; out < 3; ++out)
        for (uint32_t in = 0; in < 3; ++in) {
            const int32_t m = kCorrectionMatrix[out][in];
            const bool fits = out == in ? (m >= 10000 && m < 20000) : (m > -10000 && m <= 0);
            if (!fits || !HighHalfIsExact(Fraction(m))) return false;
        }
    return true;
}());

// A block of 48 bytes (16 pixels): split into its red, green and blue bytes, the matrix on each
// half (8 pixels) in words with the same multipliers in every lane, packed back to bytes with
// saturation (the clamp to 0 .. 255) and left as three planes of 16 bytes.
constexpr size_t kPlaneBlockBytes = 48;
constexpr size_t kBlockPixels = kPlaneBlockBytes / 3;
struct ChannelMultipliers {
    alignas(16) uint16_t lanes[3][3][8];  // [out][in], the fraction of each entry in every lane
};
constexpr ChannelMultipliers kMultipliers = [] {
    ChannelMultipliers m{};
    for (uint32_t out = 0; out < 3; ++out)
        for (uint32_t in = 0; in < 3; ++in)
            for (auto& lane : m.lanes[out][in]) lane = static_cast<uint16_t>(HighHalfMultiplier(Fraction(kCorrectionMatrix[out][in])));
    return m;
}();

inline __m128i Constant(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

// One output channel of 8 pixels (words): its own input plus the diagonal's fraction, less the
// two other products.
inline __m128i ChannelSum(uint32_t out, const __m128i in[3]) {
    const uint32_t a = (out + 1) % 3, b = (out + 2) % 3;
    const auto& m = kMultipliers.lanes[out];
    const __m128i own = _mm_add_epi16(in[out], _mm_mulhi_epu16(in[out], Constant(m[out])));
    const __m128i others = _mm_add_epi16(_mm_mulhi_epu16(in[a], Constant(m[a])), _mm_mulhi_epu16(in[b], Constant(m[b])));
    return _mm_sub_epi16(own, others);
}

// The clamped matrix bytes of the 16 pixels at p as planes: planes[c * 16 + k] is channel c of
// pixel k.
void MatrixBlock(const uint8_t* p, uint8_t* planes) {
    const __m128i block[3] = {lanes::Load(p), lanes::Load(p + 16), lanes::Load(p + 32)};
    __m128i channel[3];
    lanes::Deinterleave3Bytes(block, channel[0], channel[1], channel[2]);
    // A half (8 pixels) at a time, each channel's sums stored as soon as they are made: few
    // vectors live at once (the 32-bit build has eight registers).
    const __m128i zero = _mm_setzero_si128();
    const __m128i low[3] = {_mm_unpacklo_epi8(channel[0], zero), _mm_unpacklo_epi8(channel[1], zero),
                            _mm_unpacklo_epi8(channel[2], zero)};
    for (uint32_t c = 0; c < 3; ++c) {
        const __m128i sums = ChannelSum(c, low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(planes + kBlockPixels * c), _mm_packus_epi16(sums, sums));
    }
    const __m128i high[3] = {_mm_unpackhi_epi8(channel[0], zero), _mm_unpackhi_epi8(channel[1], zero),
                             _mm_unpackhi_epi8(channel[2], zero)};
    for (uint32_t c = 0; c < 3; ++c) {
        const __m128i sums = ChannelSum(c, high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(planes + kBlockPixels * c + kBlockPixels / 2),
                         _mm_packus_epi16(sums, sums));
    }
}

// The 16 pixels of the planes through the tone tables into `out`, four pixels (three words) at a
// time.
void TonePlanes(const uint8_t* planes, uint8_t* out, const PixelTables& tone) {
    const uint8_t* r = planes;
    const uint8_t* g = planes + kBlockPixels;
    const uint8_t* b = planes + 2 * kBlockPixels;
    const uint8_t* tr = tone.data();
    const uint8_t* tg = tr + kTableBytes;
    const uint8_t* tb = tg + kTableBytes;
    for (size_t k = 0; k < kBlockPixels; k += 4, out += kGroupBytes) {
        uint32_t w = tr[r[k]];
        w |= static_cast<uint32_t>(tg[g[k]]) << 8;
        w |= static_cast<uint32_t>(tb[b[k]]) << 16;
        w |= static_cast<uint32_t>(tr[r[k + 1]]) << 24;
        StoreWord(out, w);
        w = tg[g[k + 1]];
        w |= static_cast<uint32_t>(tb[b[k + 1]]) << 8;
        w |= static_cast<uint32_t>(tr[r[k + 2]]) << 16;
        w |= static_cast<uint32_t>(tg[g[k + 2]]) << 24;
        StoreWord(out + 4, w);
        w = tb[b[k + 2]];
        w |= static_cast<uint32_t>(tr[r[k + 3]]) << 8;
        w |= static_cast<uint32_t>(tg[g[k + 3]]) << 16;
        w |= static_cast<uint32_t>(tb[b[k + 3]]) << 24;
        StoreWord(out + 8, w);
    }
}

// One pixel the plain way (the pixels after the last whole block).
void CorrectPixel(uint8_t* px, const PixelTables& tone) {
    const auto& m = g_correctionMatrix;
    const uint8_t r = px[0], g = px[1], b = px[2];
    px[0] = tone[ClampToByte(m[0][0][r] + m[0][1][g] + m[0][2][b])];
    px[1] = tone[kTableBytes + ClampToByte(m[1][0][r] + m[1][1][g] + m[1][2][b])];
    px[2] = tone[2 * kTableBytes + ClampToByte(m[2][0][r] + m[2][1][g] + m[2][2][b])];
}

}  // namespace

void ApplyColourCorrection(uint8_t* pixels, uint32_t byteCount) {
    if (!pixels) return;
    EnsureColourCorrection();
    PixelTables tone;
    std::memcpy(tone.data(), g_toneTables.red.data(), kTableBytes);
    std::memcpy(tone.data() + kTableBytes, g_toneTables.green.data(), kTableBytes);
    std::memcpy(tone.data() + 2 * kTableBytes, g_toneTables.blue.data(), kTableBytes);
    const size_t bytes = size_t{byteCount / 3} * 3;
    // Blocks of 16 pixels, the pixels after the last whole block the plain way. The planes of the
    // next block are made before those of this one are read: a byte load just after the 16-byte
    // store that wrote it waits for the store to reach the cache (2 to 3 times slower here).
    alignas(16) uint8_t planes[2][kPlaneBlockBytes];
    size_t i = 0;
    if (kPlaneBlockBytes <= bytes) {
        MatrixBlock(pixels, planes[0]);
        uint32_t ready = 0;
        for (; i + 2 * kPlaneBlockBytes <= bytes; i += kPlaneBlockBytes) {
            MatrixBlock(pixels + i + kPlaneBlockBytes, planes[ready ^ 1]);
            TonePlanes(planes[ready], pixels + i, tone);
            ready ^= 1;
        }
        TonePlanes(planes[ready], pixels + i, tone);
        i += kPlaneBlockBytes;
    }
    for (; i < bytes; i += 3) CorrectPixel(pixels + i, tone);
}

void ApplyColourBalance(uint8_t* pixels, uint32_t pixelCount, const ColourBalanceTables& tables,
                        uint16_t order) {
    if (!pixels) return;
    const bool bgr = order == kPixelOrderBgr;
    PixelTables t;
    std::memcpy(t.data(), (bgr ? tables.blue : tables.red).data(), kTableBytes);
    std::memcpy(t.data() + kTableBytes, tables.green.data(), kTableBytes);
    std::memcpy(t.data() + 2 * kTableBytes, (bgr ? tables.red : tables.blue).data(), kTableBytes);
    LookUpPixels(pixels, pixels, 3 * size_t{pixelCount}, t);
}
