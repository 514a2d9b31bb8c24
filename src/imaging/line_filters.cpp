#include "imaging/line_filters.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "imaging/byte_ops.h"
#include "imaging/chain_filters.h"
#include "imaging/sse2_lanes.h"
#include "shared/pixel_rows.h"
#include "shared/scan_settings.h"

namespace {

constexpr std::array<uint8_t, 256> MakeBitReverse() {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = 0;
        for (uint32_t b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kBitReverse = MakeBitReverse();

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Bit order reversed inside every byte: nibbles, then pairs, then single bits change places.
__m128i ReverseBitsInBytes(__m128i v) {
    const auto swap = [](__m128i x, int shift, uint8_t lowMask) {
        const __m128i m = _mm_set1_epi8(static_cast<char>(lowMask));
        return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, shift), m), _mm_slli_epi16(_mm_and_si128(x, m), shift));
    };
    return swap(swap(swap(v, 4, 0x0F), 2, 0x33), 1, 0x55);
}

}  // namespace

uint32_t FilterChannels(uint16_t scanMode) {
    if (scanMode == kModeGrey) return 1;
    if (scanMode == kModeColour) return 3;
    return 0;
}

void InvertLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount) {
    if (!lines) return;
    const size_t total = static_cast<size_t>(lineBytes) * lineCount;
    const __m128i ones = _mm_set1_epi8(-1);
    size_t i = 0;
    for (; i + 64 <= total; i += 64) {
        const __m128i a = Load(lines + i), b = Load(lines + i + 16), c = Load(lines + i + 32), d = Load(lines + i + 48);
        Store(lines + i, _mm_xor_si128(a, ones));
        Store(lines + i + 16, _mm_xor_si128(b, ones));
        Store(lines + i + 32, _mm_xor_si128(c, ones));
        Store(lines + i + 48, _mm_xor_si128(d, ones));
    }
    for (; i + 16 <= total; i += 16) Store(lines + i, _mm_xor_si128(Load(lines + i), ones));
    for (; i < total; ++i) lines[i] = static_cast<uint8_t>(~lines[i]);
}

void MirrorLine(uint8_t* line, uint32_t lengthBytes, uint16_t scanMode) {
    if (!line || lengthBytes == 0) return;
    if (OneBitScanMode(scanMode)) {
        ReverseBytes(line, lengthBytes);
        uint32_t i = 0;
        for (; i + 16 <= lengthBytes; i += 16) Store(line + i, ReverseBitsInBytes(Load(line + i)));
        for (; i < lengthBytes; ++i) line[i] = kBitReverse[line[i]];
    } else if (scanMode == kModeGrey) {
        ReverseBytes(line, lengthBytes);
    } else if (scanMode == kModeColour) {
        ReversePixels(line, lengthBytes / 3);
    }
}

namespace {

// The single-line loops keep the left neighbour's result in a register: reading it back from the
// line would put a store and a load into every step of the chain.
template <uint32_t S, uint32_t A>
void SmoothMiddle(uint8_t* line, size_t lastPixel) {
    uint32_t left[S];
    for (uint32_t c = 0; c < S; ++c) left[c] = line[c];
    size_t x = S;
    if constexpr (S == 1 && A == 1) {
        x = BlurGreyLineGroups(line, lastPixel);
        left[0] = line[x - 1];
    }
    if constexpr (S == 3 && A == 1) {
        // The channels are three grey chains: each one in a line of its own, for the grey groups.
        const size_t pixels = lastPixel / 3 + 1;
        static std::vector<uint8_t> scratch;
        if (scratch.size() < 3 * pixels) scratch.resize(3 * pixels);
        uint8_t* const planes[3] = {scratch.data(), scratch.data() + pixels, scratch.data() + 2 * pixels};
        lanes::SplitChannels(line, pixels, planes);
        for (uint8_t* plane : planes) SmoothMiddle<1, 1>(plane, pixels - 1);
        lanes::JoinChannels(planes, pixels, line);
        return;
    }
    if constexpr (A == 1) {
        // Four steps at once: with q = p + r, the results are (l + q1) / 3, (l + q1 + 3 q2) / 9,
        // (l + q1 + 3 q2 + 9 q3) / 27 and (l + ... + 27 q4) / 81 (a truncated third of a truncated
        // third is the truncated ninth), so the chain from one group to the next is one addition
        // and one division.
        for (; x + 4 * S <= lastPixel; x += 4 * S) {
            for (uint32_t c = 0; c < S; ++c) {
                const uint8_t* p = line + x + c;
                const uint32_t q1 = p[0] + p[S], q2 = p[S] + p[2 * S], q3 = p[2 * S] + p[3 * S], q4 = p[3 * S] + p[4 * S];
                const uint32_t t1 = q1, t2 = t1 + 3 * q2, t3 = t2 + 9 * q3, t4 = t3 + 27 * q4;
                const uint32_t l = left[c];
                line[x + c] = static_cast<uint8_t>((l + t1) / 3);
                line[x + c + S] = static_cast<uint8_t>((l + t2) / 9);
                line[x + c + 2 * S] = static_cast<uint8_t>((l + t3) / 27);
                left[c] = (l + t4) / 81;
                line[x + c + 3 * S] = static_cast<uint8_t>(left[c]);
            }
        }
    }
    for (; x < lastPixel; x += S) {
        for (uint32_t c = 0; c < S; ++c) {
            const uint32_t p = line[x + c];
            const uint32_t r = line[x + c + S];
            // Two applications, (l + p + r) / 3 and then (l + that + r) / 3, are (4l + 4r + p) / 9.
            const uint32_t y = A == 1 ? (left[c] + p + r) / 3 : (4 * (left[c] + r) + p) / 9;
            line[x + c] = static_cast<uint8_t>(y);
            left[c] = y;
        }
    }
}

template <uint32_t S, uint32_t A>
void SharpenMiddle(uint8_t* line, size_t end, int32_t limit) {
    int32_t left[S];
    for (uint32_t c = 0; c < S; ++c) left[c] = line[c];
    for (size_t x = S; x < end; x += S) {
        int32_t p[S];
        for (uint32_t c = 0; c < S; ++c) p[c] = line[x + c];
        for (uint32_t a = 0; a < A; ++a) {
            for (uint32_t c = 0; c < S; ++c) {
                const int32_t v = ClampToByte(3 * p[c] - line[x + c + S] - left[c]);
                if ((v > p[c] ? v - p[c] : p[c] - v) >= limit) break;  // this channel and the rest stay
                p[c] = v;
            }
        }
        for (uint32_t c = 0; c < S; ++c) {
            line[x + c] = static_cast<uint8_t>(p[c]);
            left[c] = p[c];
        }
    }
}

}  // namespace

void SmoothLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t applications) {
    if (!line || pixels < 2 || channels == 0) return;
    const size_t s = channels;
    const size_t lastPixel = static_cast<size_t>(pixels - 1) * s;
    // First pixel: only a right neighbour.
    for (size_t c = 0; c < s; ++c)
        for (uint32_t a = 0; a < applications; ++a) line[c] = static_cast<uint8_t>((line[c] + line[c + s]) >> 1);
    if (s == 1 && applications == 1) {
        SmoothMiddle<1, 1>(line, lastPixel);
    } else if (s == 1 && applications == 2) {
        SmoothMiddle<1, 2>(line, lastPixel);
    } else if (s == 3 && applications == 1) {
        SmoothMiddle<3, 1>(line, lastPixel);
    } else if (s == 3 && applications == 2) {
        SmoothMiddle<3, 2>(line, lastPixel);
    } else {
        for (size_t x = s; x < lastPixel; x += s) {
            uint8_t* p = line + x;
            for (size_t c = 0; c < s; ++c)
                for (uint32_t a = 0; a < applications; ++a)
                    p[c] = static_cast<uint8_t>((p[c] + p[c + s] + p[c - s]) / 3);
        }
    }
    // Last pixel: only its (already smoothed) left neighbour.
    uint8_t* p = line + lastPixel;
    for (size_t c = 0; c < s; ++c)
        for (uint32_t a = 0; a < applications; ++a) p[c] = static_cast<uint8_t>((p[c] + p[c - s]) >> 1);
}

void SharpenLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t threshold,
                 uint32_t applications) {
    if (!line || pixels < 3 || channels == 0) return;
    const size_t s = channels;
    const size_t end = static_cast<size_t>(pixels - 1) * s;
    if (threshold <= 255 && (s == 1 || s == 3) && (applications == 1 || applications == 2)) {
        const int32_t limit = static_cast<int32_t>(threshold);
        if (s == 1)
            applications == 1 ? SharpenMiddle<1, 1>(line, end, limit) : SharpenMiddle<1, 2>(line, end, limit);
        else
            applications == 1 ? SharpenMiddle<3, 1>(line, end, limit) : SharpenMiddle<3, 2>(line, end, limit);
        return;
    }
    const int64_t limit = threshold;
    for (size_t x = s; x < end; x += s) {
        uint8_t* p = line + x;
        for (uint32_t a = 0; a < applications; ++a) {
            for (size_t c = 0; c < s; ++c) {
                const int64_t old = p[c];
                const int64_t v = ClampToByte(3 * old - p[c + s] - p[c - s]);
                const int64_t diff = v > old ? v - old : old - v;
                if (diff >= limit) break;  // this channel and the rest of the pixel stay
                p[c] = static_cast<uint8_t>(v);
            }
        }
    }
}

namespace {

// clamp(a - b + 128) on 16 bytes: with both moved to the signed range the difference saturates
// at -128 and 127, which is the clamp moved by 128.
__m128i EmbossVector(__m128i a, __m128i b) {
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    return _mm_xor_si128(_mm_subs_epi8(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
}

// out[x] = clamp(a[x] - b[x] + 128) for x < count; out may be a (reads stay ahead of writes).
void EmbossRun(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t count) {
    size_t x = 0;
    for (; x + 16 <= count; x += 16) Store(out + x, EmbossVector(Load(a + x), Load(b + x)));
    for (; x < count; ++x) out[x] = ClampToByte(int32_t{a[x]} - b[x] + 128);
}

}  // namespace

void EmbossBlock(uint8_t* lines, uint32_t pixels, uint32_t channels, uint32_t lineCount) {
    const size_t lineBytes = static_cast<size_t>(pixels) * channels;
    if (!lines || lineBytes == 0 || lineCount == 0) return;
    if (lineCount == 1) {
        const size_t lastPixel = lineBytes - channels;
        EmbossRun(lines, lines, lines + channels, lastPixel);
        std::memset(lines + lastPixel, 128, channels);
        return;
    }
    for (uint32_t l = 0; l + 1 < lineCount; ++l) {
        uint8_t* row = lines + l * lineBytes;
        EmbossRun(row, row, row + lineBytes, lineBytes);
    }
    uint8_t* last = lines + static_cast<size_t>(lineCount - 1) * lineBytes;
    std::memcpy(last, last - lineBytes, lineBytes);
}

namespace {

// Division of a sum 0 .. limit by a small divisor as a 16-bit multiply-high and a shift, checked
// for every sum the kernel can produce.
struct ByteDivision {
    uint16_t multiplier;
    int shift;
    constexpr uint32_t Apply(uint32_t v) const { return (v * multiplier >> 16) >> shift; }
    constexpr bool ExactUpTo(uint32_t divisor, uint32_t limit) const {
        for (uint32_t v = 0; v <= limit; ++v)
            if (Apply(v) != v / divisor) return false;
        return true;
    }
};

// The weights of a known kernel, summed in signed 16 bits: each of them keeps its sums between
// -32768 and 32767, and a negative sum (only the sharpen kernel has one) divides to 0 or less,
// which the clamp makes 0, so the division only ever sees sums of 0 and more.
template <const Kernel3x3& K, ByteDivision D>
struct FixedKernel {
    static constexpr int32_t divisor = 4 * K.diagonal + 4 * K.edge + K.middle;
    static constexpr int32_t positive = 255 * ((K.diagonal > 0 ? 4 * K.diagonal : 0) + (K.edge > 0 ? 4 * K.edge : 0) +
                                               (K.middle > 0 ? K.middle : 0));
    static constexpr int32_t negative = 255 * ((K.diagonal < 0 ? 4 * K.diagonal : 0) + (K.edge < 0 ? 4 * K.edge : 0) +
                                               (K.middle < 0 ? K.middle : 0));
    static_assert(divisor > 0 && positive <= 32767 && negative >= -32768);
    static_assert(D.ExactUpTo(divisor, positive));
    static constexpr ByteDivision division = D;
};
using SharpenKernel = FixedKernel<kSharpenKernel3x3, ByteDivision{52429, 2}>;
using BoxKernel = FixedKernel<kDescreenBoxKernel, ByteDivision{7282, 0}>;

// N x v for a positive constant N: shifts and additions where they do it in one or two steps.
template <int32_t N>
__m128i Times(__m128i v) {
    static_assert(N > 0);
    if constexpr (N == 1) return v;
    else if constexpr ((N & (N - 1)) == 0) return _mm_slli_epi16(v, std::countr_zero(static_cast<uint32_t>(N)));
    else if constexpr (((N - 1) & (N - 2)) == 0) return _mm_add_epi16(v, _mm_slli_epi16(v, std::countr_zero(static_cast<uint32_t>(N - 1))));
    else return _mm_mullo_epi16(v, _mm_set1_epi16(static_cast<int16_t>(N)));
}

// A x c + B x h for constant weights of either sign.
template <int32_t A, int32_t B>
__m128i WeightedSum(__m128i c, __m128i h) {
    if constexpr (A == 0 && B == 0) return _mm_setzero_si128();
    else if constexpr (A == 0 && B > 0) return Times<B>(h);
    else if constexpr (A == 0) return _mm_sub_epi16(_mm_setzero_si128(), Times<-B>(h));
    else if constexpr (B == 0 && A > 0) return Times<A>(c);
    else if constexpr (B == 0) return _mm_sub_epi16(_mm_setzero_si128(), Times<-A>(c));
    else if constexpr (A > 0 && B > 0) return _mm_add_epi16(Times<A>(c), Times<B>(h));
    else if constexpr (A > 0) return _mm_sub_epi16(Times<A>(c), Times<-B>(h));
    else if constexpr (B > 0) return _mm_sub_epi16(Times<B>(h), Times<-A>(c));
    else return _mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(Times<-A>(c), Times<-B>(h)));
}

// The plain loop: any other kernel in 64 bits; the descreen smoothing with its weights as
// constants in 32 bits, which the compiler vectorises as fast as the row sums run it (its outer
// sum is the byte itself, so keeping 16-bit lines of sums only adds memory traffic).
struct RuntimeWeights {
    int64_t diagonal, edge, middle, divisor;
};
template <const Kernel3x3& K>
struct ConstantWeights {
    static constexpr int32_t diagonal = K.diagonal, edge = K.edge, middle = K.middle;
    static constexpr int32_t divisor = 4 * diagonal + 4 * edge + middle;
};

template <class W>
void ConvolveBlock(uint8_t* lines, size_t lineBytes, uint32_t lineCount, size_t s, const W& w) {
    using Sum = std::remove_cv_t<decltype(w.divisor)>;
    const size_t end = (lineBytes / s - 1) * s;
    // Unfiltered copies of the line above and of the current line; the line below is not yet
    // filtered and is read in place.
    std::vector<uint8_t> above(lines, lines + lineBytes);
    std::vector<uint8_t> current(lineBytes);
    for (uint32_t l = 0; l < lineCount; ++l) {
        uint8_t* row = lines + static_cast<size_t>(l) * lineBytes;
        std::memcpy(current.data(), row, lineBytes);
        const uint8_t* up = above.data();
        const uint8_t* mid = current.data();
        const uint8_t* down = l + 1 < lineCount ? row + lineBytes : mid;
        for (size_t x = s; x < end; ++x) {
            const Sum diagonals = Sum{up[x - s]} + up[x + s] + down[x - s] + down[x + s];
            const Sum edges = Sum{mid[x - s]} + mid[x + s] + up[x] + down[x];
            const Sum sum = w.diagonal * diagonals + w.edge * edges + w.middle * Sum{mid[x]};
            row[x] = ClampToByte(sum / w.divisor);
        }
        above.swap(current);
    }
}

bool SameKernel(const Kernel3x3& a, const Kernel3x3& b) {
    return a.diagonal == b.diagonal && a.edge == b.edge && a.middle == b.middle;
}

// The sum of a 3 x 3 neighbourhood splits by rows: sum = Middle(mid) + Outer(up) + Outer(down),
// with Outer(r) = e x r[x] + d x (r[x-s] + r[x+s]) and Middle(r) = m x r[x] + e x (r[x-s] + r[x+s]).
// Both are computed once per line, in 16 bits, before the line is written over, so that a block
// is read once and every output adds three values.
template <const Kernel3x3& K, class F>
class RowSums {
public:
    // The 16-bit lines live in one buffer kept from call to call (the data source runs on one
    // thread), so that a call allocates nothing once the widest line has been seen.
    RowSums(size_t s, size_t end) : s_(s), width_(end - s) {
        static std::vector<int16_t> scratch;
        if (scratch.size() < 5 * width_) scratch.resize(5 * width_);
        outer_ = scratch.data();
        middle_ = outer_ + 3 * width_;
    }

    // Prepares line `slot` (0, 1, 2 in turn) from its bytes.
    void Prepare(const uint8_t* row, uint32_t slot) {
        for (size_t i = 0; i < width_; i += 16) {
            const size_t at = std::min(i, width_ - 16);  // a last group overlaps the one before
            __m128i outer[2], middle[2];
            Sums(row + s_ + at, outer, middle);
            StoreSums(slot, at, outer, middle);
        }
    }

    // Writes outputs s .. end-1 of `row` (prepared as midSlot, with upSlot above it) and prepares
    // the line below, `next` (slot midSlot + 1), in the same pass; with no line below the line
    // itself stands in.
    void Output(uint8_t* row, const uint8_t* next, uint32_t upSlot, uint32_t midSlot) {
        const int16_t* up = outer_ + (upSlot % 3) * width_;
        const int16_t* mid = middle_ + (midSlot % 2) * width_;
        const int16_t* self = outer_ + (midSlot % 3) * width_;
        const __m128i zero = _mm_setzero_si128();
        const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(F::division.multiplier));
        for (size_t i = 0; i < width_; i += 16) {
            const size_t at = std::min(i, width_ - 16);
            __m128i down[2];
            if (next) {
                __m128i middle[2];
                Sums(next + s_ + at, down, middle);
                StoreSums(midSlot + 1, at, down, middle);
            } else {
                down[0] = Load16(self + at);
                down[1] = Load16(self + at + 8);
            }
            __m128i out[2];
            for (int h = 0; h < 2; ++h) {
                __m128i sum = _mm_add_epi16(_mm_add_epi16(Load16(up + at + 8 * h), down[h]), Load16(mid + at + 8 * h));
                if constexpr (F::negative < 0) sum = _mm_max_epi16(sum, zero);
                out[h] = _mm_srli_epi16(_mm_mulhi_epu16(sum, multiplier), F::division.shift);
            }
            Store(row + s_ + at, _mm_packus_epi16(out[0], out[1]));
        }
    }

private:
    static __m128i Load16(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // Outer and middle sums of 16 values from the bytes at p (p - s and p + s are the neighbours).
    void Sums(const uint8_t* p, __m128i (&outer)[2], __m128i (&middle)[2]) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = Load(p), l = Load(p - s_), r = Load(p + s_);
        for (int h = 0; h < 2; ++h) {
            const auto widen = [&](__m128i v) { return h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
            const __m128i cw = widen(c);
            const __m128i hw = _mm_add_epi16(widen(l), widen(r));
            outer[h] = WeightedSum<K.edge, K.diagonal>(cw, hw);
            middle[h] = WeightedSum<K.middle, K.edge>(cw, hw);
        }
    }
    void StoreSums(uint32_t slot, size_t at, const __m128i (&outer)[2], const __m128i (&middle)[2]) {
        int16_t* o = outer_ + (slot % 3) * width_ + at;
        int16_t* m = middle_ + (slot % 2) * width_ + at;
        for (int h = 0; h < 2; ++h) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * h), outer[h]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m + 8 * h), middle[h]);
        }
    }

    size_t s_, width_;
    int16_t* outer_;
    int16_t* middle_;
};

template <const Kernel3x3& K, class F>
void ConvolveFixed(uint8_t* lines, size_t lineBytes, uint32_t lineCount, size_t s) {
    const size_t end = (lineBytes / s - 1) * s;
    if (end < s + 16) {
        // Too short a line for one vector: the plain loop.
        ConvolveBlock(lines, lineBytes, lineCount, s, RuntimeWeights{K.diagonal, K.edge, K.middle, F::divisor});
        return;
    }
    // Line l + 1 is prepared as line l is written, from its unfiltered bytes: every sum reads
    // unfiltered values.
    RowSums<K, F> sums(s, end);
    const auto row = [&](uint32_t l) { return lines + static_cast<size_t>(l) * lineBytes; };
    sums.Prepare(row(0), 0);
    for (uint32_t l = 0; l < lineCount; ++l) sums.Output(row(l), l + 1 < lineCount ? row(l + 1) : nullptr, l == 0 ? 0 : l - 1, l);
}

}  // namespace

void Convolve3x3(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel,
                 uint16_t scanMode) {
    const size_t s = FilterChannels(scanMode);
    if (!lines || s == 0 || lineCount == 0) return;
    if (lineBytes / s < 3) return;  // nothing between the first and the last pixel
    if (SameKernel(kernel, kSharpenKernel3x3))
        ConvolveFixed<kSharpenKernel3x3, SharpenKernel>(lines, lineBytes, lineCount, s);
    else if (SameKernel(kernel, kDescreenSmoothKernel))
        ConvolveBlock(lines, lineBytes, lineCount, s, ConstantWeights<kDescreenSmoothKernel>{});
    else if (SameKernel(kernel, kDescreenBoxKernel))
        ConvolveFixed<kDescreenBoxKernel, BoxKernel>(lines, lineBytes, lineCount, s);
    else {
        const RuntimeWeights w{kernel.diagonal, kernel.edge, kernel.middle,
                               4 * int64_t{kernel.diagonal} + 4 * int64_t{kernel.edge} + kernel.middle};
        if (w.divisor != 0) ConvolveBlock(lines, lineBytes, lineCount, s, w);
    }
}

namespace {

// ---- Blur and sharpen of whole blocks ----
// Both run left to right along a line with the left neighbour already done, so one line is one
// chain of dependent steps. A block runs 16 lines side by side instead: 16 x 16 tiles of bytes
// are transposed so that one vector holds the same column of 16 lines, the steps run on those
// columns, and the results are transposed back.

constexpr uint32_t kSideBySide = 16;

using lanes::Transpose16;

// 16 lines in chunks of 16 pixels: S tiles of 16 x 16 bytes transposed in, one vector per column,
// the chunk's pixels stepped through from left to right, and the results transposed back out.
// The next chunk is read before the current one is written, so the step of a chunk's last pixel
// sees its unfiltered right neighbour.
template <uint32_t S>
class Chunks {
public:
    static constexpr uint32_t kColumns = 16 * S;

    Chunks(uint8_t* const (&rows)[kSideBySide], size_t lineBytes, size_t pixels)
        : Chunks(rows, rows, lineBytes, pixels) {}
    // Reads lane r from `from`[r] and writes it to `to`[r].
    Chunks(const uint8_t* const (&from)[kSideBySide], uint8_t* const (&to)[kSideBySide], size_t lineBytes,
           size_t pixels)
        : lineBytes_(lineBytes), pixelBytes_(pixels * S) {
        for (uint32_t r = 0; r < kSideBySide; ++r) {
            from_[r] = from[r];
            rows_[r] = to[r];
        }
    }

    // step(middle, p, right, out): p and right point at the S columns of a pixel and of its right
    // neighbour, out at where the pixel's S results go; `middle` (a type) is true when the pixel
    // is known to be neither the first nor the last. Bytes after the last whole pixel stay.
    template <class Step>
    void Run(Step step) {
        const size_t count = (lineBytes_ + kColumns - 1) / kColumns;
        Load(0, in_[0]);
        for (size_t k = 0; k < count; ++k) {
            const __m128i* cur = in_[k & 1];
            const __m128i* next = in_[(k + 1) & 1];
            if (k + 1 < count) Load(k + 1, in_[(k + 1) & 1]);
            const size_t c0 = k * kColumns;
            const auto right = [&](uint32_t j) { return j + S < kColumns ? cur + j + S : next + (j + S - kColumns); };
            if (k > 0 && c0 + kColumns + S <= pixelBytes_) {
                // Neither the first nor the last pixel: the step without its end cases.
                for (uint32_t j = 0; j < kColumns; j += S) step(std::true_type{}, cur + j, right(j), out_ + j);
            } else {
                for (uint32_t j = 0; j < kColumns; j += S) {
                    if (c0 + j >= pixelBytes_) {
                        for (uint32_t ch = 0; ch < S; ++ch) out_[j + ch] = cur[j + ch];
                        continue;
                    }
                    step(std::false_type{}, cur + j, right(j), out_ + j);
                }
            }
            Store(k);
        }
    }

private:
    void Load(size_t k, __m128i* to) {
        for (uint32_t q = 0; q < S; ++q) {
            const size_t c = k * kColumns + 16 * q;
            __m128i v[16];
            if (c >= lineBytes_) {
                for (auto& x : v) x = _mm_setzero_si128();
            } else {
                const size_t n = std::min<size_t>(16, lineBytes_ - c);
                for (uint32_t r = 0; r < kSideBySide; ++r) {
                    if (n == 16) {
                        v[r] = Load16(from_[r] + c);
                    } else {
                        alignas(16) uint8_t t[16] = {};
                        std::memcpy(t, from_[r] + c, n);
                        v[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
                    }
                }
                Transpose16(v);
            }
            for (uint32_t j = 0; j < 16; ++j) to[16 * q + j] = v[j];
        }
    }
    void Store(size_t k) {
        for (uint32_t q = 0; q < S; ++q) {
            const size_t c = k * kColumns + 16 * q;
            if (c >= lineBytes_) return;
            const size_t n = std::min<size_t>(16, lineBytes_ - c);
            __m128i v[16];
            for (uint32_t j = 0; j < 16; ++j) v[j] = out_[16 * q + j];
            Transpose16(v);
            for (uint32_t r = 0; r < kSideBySide; ++r) {
                if (n == 16) {
                    Store16(rows_[r] + c, v[r]);
                } else {
                    alignas(16) uint8_t t[16];
                    _mm_store_si128(reinterpret_cast<__m128i*>(t), v[r]);
                    std::memcpy(rows_[r] + c, t, n);
                }
            }
        }
    }
    static __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    const uint8_t* from_[kSideBySide];
    uint8_t* rows_[kSideBySide];
    size_t lineBytes_;
    size_t pixelBytes_;
    __m128i in_[2][kColumns];
    __m128i out_[kColumns];
};

// The division of the box filter's 16-bit sums by 9, exact up to 9 x 255.
constexpr ByteDivision kNinth{7282, 0};
static_assert(kNinth.ExactUpTo(9, 9 * 255));

__m128i Widen(__m128i v, bool high) {
    return high ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// ---- The box filter of the descreen reduction ----

// One line: pixels 1 .. n-2 of every channel become the 3 x 3 sum / 9, the left neighbour already
// filtered; up and down may be the line itself. The left neighbour's result stays in a register
// (where the line stands above or below itself, its left value is that result too).
template <uint32_t S, bool UpIsRow, bool DownIsRow>
void BoxLineOf(uint8_t* row, const uint8_t* up, const uint8_t* down, size_t end) {
    constexpr uint32_t leftTimes = 1 + (UpIsRow ? 1 : 0) + (DownIsRow ? 1 : 0);
    uint32_t left[S];
    for (uint32_t c = 0; c < S; ++c) left[c] = row[c];
    for (size_t x = S; x < end; x += S) {
        for (uint32_t c = 0; c < S; ++c) {
            const size_t i = x + c;
            uint32_t sum = leftTimes * left[c] + up[i] + up[i + S] + row[i] + row[i + S] + down[i] + down[i + S];
            if constexpr (!UpIsRow) sum += up[i - S];
            if constexpr (!DownIsRow) sum += down[i - S];
            left[c] = sum / 9;
            row[i] = static_cast<uint8_t>(left[c]);
        }
    }
}

template <uint32_t S>
void BoxLineOf(uint8_t* row, const uint8_t* up, const uint8_t* down, size_t end) {
    if (up == row && down == row)
        BoxLineOf<S, true, true>(row, up, down, end);
    else if (up == row)
        BoxLineOf<S, true, false>(row, up, down, end);
    else if (down == row)
        BoxLineOf<S, false, true>(row, up, down, end);
    else
        BoxLineOf<S, false, false>(row, up, down, end);
}

void BoxLine(uint8_t* row, const uint8_t* up, const uint8_t* down, size_t s, size_t end) {
    if (s == 1) return BoxLineOf<1>(row, up, down, end);
    if (s == 3) return BoxLineOf<3>(row, up, down, end);
    for (size_t x = s; x < end; ++x) {
        const uint32_t sum = up[x - s] + up[x] + up[x + s] + row[x - s] + row[x] + row[x + s] + down[x - s] + down[x] +
                             down[x + s];
        row[x] = static_cast<uint8_t>(sum / 9);
    }
}

// Lines side by side for the box: lane i's rows above and below are lanes i - 1 and i + 1 of the
// same column (its bytes moved by one lane), so lanes 0 and 15 only lend their values and lanes
// 1 .. 14 are results.
constexpr uint32_t kBoxLanes = kSideBySide - 2;

template <uint32_t S>
void BoxChunks(Chunks<S>& c, size_t pixels) {
    __m128i left[S][2] = {};      // the left neighbour's result
    __m128i leftSum[S][2] = {};   // the left neighbour's sum of above and below
    const size_t last = pixels - 1;
    size_t t = 0;
    const auto vertical = [](__m128i v, int h) {
        return _mm_add_epi16(Widen(_mm_slli_si128(v, 1), h), Widen(_mm_srli_si128(v, 1), h));
    };
    c.Run([&](auto middle, const __m128i* p, const __m128i* r, __m128i* out) {
        for (uint32_t ch = 0; ch < S; ++ch) {
            if (!decltype(middle)::value && (t == 0 || t == last)) {
                for (int h = 0; h < 2; ++h) {
                    left[ch][h] = Widen(p[ch], h);
                    leftSum[ch][h] = vertical(p[ch], h);
                }
                out[ch] = p[ch];
                continue;
            }
            __m128i y[2];
            for (int h = 0; h < 2; ++h) {
                const __m128i here = vertical(p[ch], h);
                const __m128i sum = _mm_add_epi16(
                    _mm_add_epi16(_mm_add_epi16(left[ch][h], leftSum[ch][h]), _mm_add_epi16(here, vertical(r[ch], h))),
                    _mm_add_epi16(Widen(p[ch], h), Widen(r[ch], h)));
                y[h] = _mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<int16_t>(kNinth.multiplier)));
                left[ch][h] = y[h];
                leftSum[ch][h] = here;
            }
            out[ch] = _mm_packus_epi16(y[0], y[1]);
        }
        ++t;
    });
}

}  // namespace

LineFilter SelectLineFilter(uint16_t filterCode, uint16_t scanMode) {
    const bool oneBit = OneBitScanMode(scanMode);
    if (!oneBit && FilterChannels(scanMode) == 0) return LineFilter::kNone;
    if (filterCode == filter::kInvert) return LineFilter::kInvert;
    if (filterCode == filter::kFlip) return LineFilter::kFlip;
    if (oneBit) return LineFilter::kNone;
    switch (filterCode) {
        case filter::kBlur: return LineFilter::kBlur;
        case filter::kBlurMore: return LineFilter::kBlurMore;
        case filter::kSharpen: return LineFilter::kSharpen;
        case filter::kSharpenMore: return LineFilter::kSharpenMore;
        case filter::kEmboss: return LineFilter::kEmboss;
        case filter::kSharpenKernel: return LineFilter::kSharpenKernel;
        default: return LineFilter::kNone;
    }
}

void ApplyLineFilter(LineFilter f, uint8_t* lines, uint32_t lineBytes, uint32_t lineCount,
                     uint16_t scanMode) {
    if (!lines) return;
    const auto eachLine = [&](auto&& filterLine) {
        for (uint32_t l = 0; l < lineCount; ++l) filterLine(lines + static_cast<size_t>(l) * lineBytes);
    };
    if (f == LineFilter::kInvert) {
        InvertLines(lines, lineBytes, lineCount);
        return;
    }
    if (f == LineFilter::kFlip) {
        eachLine([&](uint8_t* line) { MirrorLine(line, lineBytes, scanMode); });
        return;
    }
    // The byte-wise filters: 1-bit and unknown modes have no channels and are left alone.
    const uint32_t ch = FilterChannels(scanMode);
    if (ch == 0) return;
    const uint32_t pixels = lineBytes / ch;
    switch (f) {
        case LineFilter::kBlur: SmoothLines(lines, lineBytes, lineCount, ch, 1); break;
        case LineFilter::kBlurMore: SmoothLines(lines, lineBytes, lineCount, ch, 2); break;
        case LineFilter::kSharpen: SharpenLines(lines, lineBytes, lineCount, ch, kSharpenThreshold, 1); break;
        case LineFilter::kSharpenMore: SharpenLines(lines, lineBytes, lineCount, ch, kSharpenMoreThreshold, 2); break;
        case LineFilter::kEmboss:
            // The block form needs lines of whole pixels; anything else is not an image line.
            if (pixels * ch == lineBytes) EmbossBlock(lines, pixels, ch, lineCount);
            break;
        case LineFilter::kSharpenKernel: Convolve3x3(lines, lineBytes, lineCount, kSharpenKernel3x3, scanMode); break;
        default: break;
    }
}

void BoxFilterLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint32_t channels) {
    const size_t s = channels;
    if (!lines || lineCount == 0 || s == 0 || lineBytes / s < 3) return;
    const size_t pixels = lineBytes / s;
    const size_t end = (pixels - 1) * s;
    const auto row = [&](uint32_t l) { return lines + size_t{l} * lineBytes; };
    // The unfiltered lines the rule reads: the first and last (their own rule changes them first)
    // and the last line of each group of 14 (the next group reads it above its first line).
    static std::vector<uint8_t> copies;
    if (copies.size() < 5 * size_t{lineBytes}) copies.resize(5 * size_t{lineBytes});
    uint8_t* first = copies.data();
    uint8_t* lastLine = first + lineBytes;
    uint8_t* carry[2] = {lastLine + lineBytes, lastLine + 2 * size_t{lineBytes}};
    uint8_t* sink = lastLine + 3 * size_t{lineBytes};
    if (lineCount < 6 || (s != 1 && s != 3)) {
        // Few lines: one after another, the line above from a copy taken before it was filtered.
        std::memcpy(first, row(0), lineBytes);
        for (uint32_t k = 0; k < lineCount; ++k) {
            std::memcpy(carry[k & 1], row(k), lineBytes);
            BoxLine(row(k), k == 0 ? row(k) : carry[(k - 1) & 1], k + 1 < lineCount ? row(k + 1) : row(k), s, end);
        }
        return;
    }
    const uint32_t lastIndex = lineCount - 1;
    std::memcpy(first, row(0), lineBytes);
    std::memcpy(lastLine, row(lastIndex), lineBytes);
    BoxLine(row(0), row(0), row(1), s, end);
    BoxLine(row(lastIndex), row(lastIndex - 1), row(lastIndex), s, end);
    const uint8_t* above = first;  // the unfiltered line above the group
    for (uint32_t k0 = 1, g = 0; k0 < lastIndex; k0 += kBoxLanes, ++g) {
        const uint32_t real = std::min(kBoxLanes, lastIndex - k0);
        const uint32_t below = k0 + real;  // never beyond the last line
        const uint8_t* from[kSideBySide];
        uint8_t* to[kSideBySide];
        for (uint32_t r = 0; r < kSideBySide; ++r) {
            from[r] = sink;
            to[r] = sink;
        }
        from[0] = above;
        for (uint32_t j = 0; j < real; ++j) from[1 + j] = to[1 + j] = row(k0 + j);
        from[1 + real] = below == lastIndex ? lastLine : row(below);
        std::memcpy(carry[g & 1], row(below - 1), lineBytes);
        if (s == 1) {
            Chunks<1> c(from, to, lineBytes, pixels);
            BoxChunks<1>(c, pixels);
        } else {
            Chunks<3> c(from, to, lineBytes, pixels);
            BoxChunks<3>(c, pixels);
        }
        above = carry[g & 1];
    }
}
