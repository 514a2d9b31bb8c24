#include "imaging/frame_balance.h"

#include <algorithm>
#include <array>

#include "imaging/float_steps.h"

namespace {

// Counters of 32 bits: a whole-bed frame holds far more than 65535 pixels of one value.
using Histogram = std::array<uint32_t, 256>;

// The share of the darkest and of the brightest pixels that the black and white points leave out.
constexpr double kClipShare = 0.006;
constexpr int32_t kKnee = 10;       // inputs up to the knee go to 0
constexpr int32_t kLift = 10;       // added when the frame's median is below kNoLiftMedian
constexpr int32_t kBrightMedian = 127;
constexpr int32_t kNoLiftMedian = 160;

struct ChannelPoints {
    int32_t median;
    int32_t black;  // lo
    int32_t white;  // hi
};

// A share held in single precision, as the points are read from.
float Share(uint64_t count, uint64_t total) { return StoreSingle(static_cast<double>(count) / total); }

ChannelPoints PointsOf(const Histogram& h) {
    uint64_t total = 0;
    for (const uint32_t c : h) total += c;
    ChannelPoints p{0, 0, 0};
    if (total == 0) return p;
    bool haveMedian = false, haveBlack = false;
    uint64_t running = 0;
    for (int32_t i = 0; i < 256; ++i) {
        running += h[i];
        const float share = Share(running, total);
        if (!haveMedian && share > 0.5f) {
            p.median = i;
            haveMedian = true;
        }
        if (!haveBlack && share > kClipShare) {
            p.black = i == 0 ? 0 : i - 1;
            haveBlack = true;
        }
    }
    running = 0;
    for (int32_t i = 255; i >= 1; --i) {
        running += h[i];
        if (Share(running, total) > kClipShare) {
            p.white = i;
            break;
        }
    }
    return p;
}

int32_t Truncated(double v) { return static_cast<int32_t>(StoreDouble(v)); }
int32_t AtMost255(int32_t v) { return std::min(v, 255); }

// The table of one channel for the common median m.
void FillChannel(const ChannelPoints& p, int32_t m, std::array<uint8_t, 256>& table) {
    const int32_t k = m < kKnee ? m : kKnee;
    const int32_t t = m != 0 ? Truncated(static_cast<double>(255 - m) * k / m) : 0;
    const int32_t spread = p.white - p.black;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t v = std::clamp(Truncated(static_cast<double>(i - p.black) * 255 / spread), 0, 255);
        int32_t out;
        if (v <= k)
            out = 0;
        else if (m < kBrightMedian && v < m)
            out = AtMost255(Truncated(static_cast<double>(v - k) * 255 / (255 - t - k)));
        else if (m < kBrightMedian && v < 255 - k)
            out = AtMost255(Truncated(static_cast<double>(v - m) * (255 - m) / (255 - k - m) + m));
        else if (m >= kBrightMedian && v < 255 - t)
            out = AtMost255(Truncated(static_cast<double>(v - k) * 255 / (255 - t - k)));
        else
            out = 255;
        if (m < kNoLiftMedian) out = AtMost255(out + kLift);
        table[i] = static_cast<uint8_t>(out);
    }
}

}  // namespace

int BalanceFromFrame(const PreviewPixels& image, const PreviewRect& frame, ColourBalanceTables& tables) {
    if (image.bitsPerPixel != 24) return 0;
    PreviewRect onBed{}, pixels{};
    if (!MapFrameToImage(frame, image.width, image.height, onBed, pixels)) return 0;
    const int64_t area = int64_t{onBed.right - onBed.left + 1} * (onBed.bottom - onBed.top + 1);
    if (area <= kSmallestBalanceFrame) return 0;

    // Byte 0 of a bitmap pixel is blue, byte 1 green, byte 2 red.
    std::array<Histogram, 3> histograms{};
    for (int32_t y = pixels.top; y <= pixels.bottom; ++y) {
        const size_t row = image.height - 1 - static_cast<uint32_t>(y);  // the rows run bottom-up
        const uint8_t* px = image.rows.data() + row * image.rowBytes + 3 * static_cast<size_t>(pixels.left);
        for (int32_t x = pixels.left; x <= pixels.right; ++x, px += 3)
            for (size_t c = 0; c < 3; ++c) ++histograms[c][px[c]];
    }
    std::array<ChannelPoints, 3> points{};
    for (size_t c = 0; c < 3; ++c) {
        points[c] = PointsOf(histograms[c]);
        if (points[c].white - points[c].black < kLeastBalanceSpread) return 0;
    }
    const int32_t m = (points[0].median + points[1].median + points[2].median) / 3;
    FillChannel(points[0], m, tables.blue);
    FillChannel(points[1], m, tables.green);
    FillChannel(points[2], m, tables.red);
    return 1;
}
