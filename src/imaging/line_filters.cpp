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
#include "imaging/convolve3x3.h"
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
        const std::array<uint8_t*, 3> planes{scratch.data(), scratch.data() + pixels, scratch.data() + 2 * pixels};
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
    // Four vectors a step: the loop's own instructions were a third of the work.
    for (; x + 64 <= count; x += 64) {
        const __m128i r0 = EmbossVector(Load(a + x), Load(b + x));
        const __m128i r1 = EmbossVector(Load(a + x + 16), Load(b + x + 16));
        const __m128i r2 = EmbossVector(Load(a + x + 32), Load(b + x + 32));
        const __m128i r3 = EmbossVector(Load(a + x + 48), Load(b + x + 48));
        Store(out + x, r0);
        Store(out + x + 16, r1);
        Store(out + x + 32, r2);
        Store(out + x + 48, r3);
    }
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

// The plain loop, in 64 bits: kernels other than the data source's own, and lines too short for
// their vector code.
struct RuntimeWeights {
    int64_t diagonal, edge, middle, divisor;
};

void ConvolveBlock(uint8_t* lines, size_t lineBytes, uint32_t lineCount, size_t s, const RuntimeWeights& w) {
    using Sum = int64_t;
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

}  // namespace

void Convolve3x3(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel,
                 uint16_t scanMode) {
    const size_t s = FilterChannels(scanMode);
    if (!lines || s == 0 || lineCount == 0) return;
    if (lineBytes / s < 3) return;  // nothing between the first and the last pixel
    if (ConvolveKnownKernel(lines, lineBytes, lineCount, kernel, s)) return;
    const RuntimeWeights w{kernel.diagonal, kernel.edge, kernel.middle,
                           4 * int64_t{kernel.diagonal} + 4 * int64_t{kernel.edge} + kernel.middle};
    if (w.divisor != 0) ConvolveBlock(lines, lineBytes, lineCount, s, w);
}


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
