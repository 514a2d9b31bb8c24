#include "imaging/line_filters.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imaging/byte_ops.h"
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

}  // namespace

uint32_t FilterChannels(uint16_t scanMode) {
    if (scanMode == kModeGrey) return 1;
    if (scanMode == kModeColour) return 3;
    return 0;
}

void InvertLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount) {
    if (!lines) return;
    const size_t total = static_cast<size_t>(lineBytes) * lineCount;
    for (size_t i = 0; i < total; ++i) lines[i] = static_cast<uint8_t>(~lines[i]);
}

void MirrorLine(uint8_t* line, uint32_t lengthBytes, uint16_t scanMode) {
    if (!line || lengthBytes == 0) return;
    if (OneBitScanMode(scanMode)) {
        std::reverse(line, line + lengthBytes);
        for (uint32_t i = 0; i < lengthBytes; ++i) line[i] = kBitReverse[line[i]];
    } else if (scanMode == kModeGrey) {
        std::reverse(line, line + lengthBytes);
    } else if (scanMode == kModeColour) {
        const uint32_t pixels = lengthBytes / 3;
        for (uint32_t a = 0, b = pixels; a + 1 < b; ++a) {
            --b;
            std::swap_ranges(line + 3 * static_cast<size_t>(a), line + 3 * static_cast<size_t>(a) + 3,
                             line + 3 * static_cast<size_t>(b));
        }
    }
}

void SmoothLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t applications) {
    if (!line || pixels < 2 || channels == 0) return;
    const size_t s = channels;
    const size_t lastPixel = static_cast<size_t>(pixels - 1) * s;
    // First pixel: only a right neighbour.
    for (size_t c = 0; c < s; ++c)
        for (uint32_t a = 0; a < applications; ++a) line[c] = static_cast<uint8_t>((line[c] + line[c + s]) >> 1);
    for (size_t x = s; x < lastPixel; x += s) {
        uint8_t* p = line + x;
        for (size_t c = 0; c < s; ++c)
            for (uint32_t a = 0; a < applications; ++a)
                p[c] = static_cast<uint8_t>((p[c] + p[c + s] + p[c - s]) / 3);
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
    const int64_t limit = threshold;
    for (size_t x = s; x < static_cast<size_t>(pixels - 1) * s; x += s) {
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

void EmbossBlock(uint8_t* lines, uint32_t pixels, uint32_t channels, uint32_t lineCount) {
    const size_t lineBytes = static_cast<size_t>(pixels) * channels;
    if (!lines || lineBytes == 0 || lineCount == 0) return;
    if (lineCount == 1) {
        const size_t lastPixel = lineBytes - channels;
        for (size_t x = 0; x < lastPixel; ++x) lines[x] = ClampToByte(int64_t{lines[x]} - lines[x + channels] + 128);
        std::memset(lines + lastPixel, 128, channels);
        return;
    }
    for (uint32_t l = 0; l + 1 < lineCount; ++l) {
        uint8_t* row = lines + l * lineBytes;
        const uint8_t* below = row + lineBytes;
        for (size_t x = 0; x < lineBytes; ++x) row[x] = ClampToByte(int64_t{row[x]} - below[x] + 128);
    }
    uint8_t* last = lines + static_cast<size_t>(lineCount - 1) * lineBytes;
    std::memcpy(last, last - lineBytes, lineBytes);
}

namespace {

// Kernel weights as the convolution reads them: known kernels as constants, so that the sums stay
// in 32 bits and the division by the divisor becomes a multiplication; any other kernel at run
// time in 64 bits.
template <const Kernel3x3& K>
struct FixedWeights {
    static constexpr int32_t diagonal = K.diagonal, edge = K.edge, middle = K.middle;
    static constexpr int32_t divisor = 4 * diagonal + 4 * edge + middle;
    static_assert(divisor != 0);
};
struct RuntimeWeights {
    int64_t diagonal, edge, middle, divisor;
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

}  // namespace

void Convolve3x3(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel,
                 uint16_t scanMode) {
    const size_t s = FilterChannels(scanMode);
    if (!lines || s == 0 || lineCount == 0) return;
    if (lineBytes / s < 3) return;  // nothing between the first and the last pixel
    if (SameKernel(kernel, kSharpenKernel3x3))
        ConvolveBlock(lines, lineBytes, lineCount, s, FixedWeights<kSharpenKernel3x3>{});
    else if (SameKernel(kernel, kDescreenSmoothKernel))
        ConvolveBlock(lines, lineBytes, lineCount, s, FixedWeights<kDescreenSmoothKernel>{});
    else if (SameKernel(kernel, kDescreenBoxKernel))
        ConvolveBlock(lines, lineBytes, lineCount, s, FixedWeights<kDescreenBoxKernel>{});
    else {
        const RuntimeWeights w{kernel.diagonal, kernel.edge, kernel.middle,
                               4 * int64_t{kernel.diagonal} + 4 * int64_t{kernel.edge} + kernel.middle};
        if (w.divisor != 0) ConvolveBlock(lines, lineBytes, lineCount, s, w);
    }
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
        case LineFilter::kBlur: eachLine([&](uint8_t* line) { SmoothLine(line, pixels, ch, 1); }); break;
        case LineFilter::kBlurMore: eachLine([&](uint8_t* line) { SmoothLine(line, pixels, ch, 2); }); break;
        case LineFilter::kSharpen:
            eachLine([&](uint8_t* line) { SharpenLine(line, pixels, ch, kSharpenThreshold, 1); });
            break;
        case LineFilter::kSharpenMore:
            eachLine([&](uint8_t* line) { SharpenLine(line, pixels, ch, kSharpenMoreThreshold, 2); });
            break;
        case LineFilter::kEmboss:
            // The block form needs lines of whole pixels; anything else is not an image line.
            if (pixels * ch == lineBytes) EmbossBlock(lines, pixels, ch, lineCount);
            break;
        case LineFilter::kSharpenKernel: Convolve3x3(lines, lineBytes, lineCount, kSharpenKernel3x3, scanMode); break;
        default: break;
    }
}
