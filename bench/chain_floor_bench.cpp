// Floors of the chained filters (blur and sharpen): not kernels, but the part of their work that
// no arrangement of it avoids, timed against memcpy of the same bytes like the kernels
// (bench/memcpy_ratio.h), so that the kernels' ratios can be read against a lower bound.
//
// - Floor_SharpenChain_line: a single grey line of 5100 pixels. Sharpen takes clamp(3p - r - l)
//   or keeps p, and its slope in the left neighbour l is -1, so nothing contracts and the line is
//   one chain. Everything that does not depend on l (3p - r, the window of l that passes the
//   threshold) is made before the timing; the loop keeps only the dependent steps a pixel: a
//   subtraction, the clamp (two selects) and the select of v or p.
// - Floor_BlurChain4_line: the same line under blur, in the four-step groups the kernel uses
//   (a truncated third of a truncated third is the truncated ninth): per group of four pixels
//   the one addition and division from one group's left value to the next, with the sums made
//   before the timing.
// - Floor_Transpose16_block64: a 64-line grey block side by side, as the block kernels run it:
//   every 16 x 16 tile transposed into a buffer and back out, with no step on the columns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "imaging/sse2_lanes.h"
#include "memcpy_ratio.h"

namespace {

constexpr uint32_t kPixels = 5100;
constexpr uint32_t kBlockLines = 64;
constexpr int32_t kThreshold = 26;

void Floor_SharpenChain_line(benchmark::State& state) {
    const std::vector<uint8_t> line = benchdata::ScanLikeData(kPixels + 1);
    std::vector<int32_t> a(kPixels), lo(kPixels), hi(kPixels), keep(kPixels);
    for (uint32_t x = 0; x < kPixels; ++x) {
        const int32_t p = line[x];
        a[x] = 3 * p - line[x + 1];
        const int32_t low = p - kThreshold + 1, high = p + kThreshold - 1;
        hi[x] = low <= 0 ? 1 << 12 : a[x] - low;
        lo[x] = high >= 255 ? -(1 << 12) : a[x] - high;
        keep[x] = p;
    }
    std::vector<uint8_t> out(kPixels);
    memcpyratio::AgainstMemcpy(state, kPixels, [&] {
        int32_t l = line[0];
        for (uint32_t x = 0; x < kPixels; ++x) {
            const int32_t v = std::min(std::max(a[x] - l, 0), 255);
            l = ((l - lo[x]) | (hi[x] - l)) >= 0 ? v : keep[x];
            out[x] = static_cast<uint8_t>(l);
        }
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(Floor_SharpenChain_line);

void Floor_BlurChain4_line(benchmark::State& state) {
    const std::vector<uint8_t> line = benchdata::ScanLikeData(kPixels + 1);
    std::vector<uint32_t> t4(kPixels / 4);
    for (uint32_t g = 0; g < kPixels / 4; ++g) {
        const uint8_t* p = line.data() + 4 * g;
        t4[g] = (p[0] + p[1]) + 3 * (p[1] + p[2]) + 9 * (p[2] + p[3]) + 27 * (p[3] + p[4]);
    }
    std::vector<uint8_t> out(kPixels / 4);
    memcpyratio::AgainstMemcpy(state, kPixels, [&] {
        uint32_t l = line[0];
        for (uint32_t g = 0; g < kPixels / 4; ++g) {
            l = (l + t4[g]) / 81;
            out[g] = static_cast<uint8_t>(l);
        }
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(Floor_BlurChain4_line);

void Floor_Transpose16_block64(benchmark::State& state) {
    std::vector<uint8_t> block = benchdata::ScanLikeData(size_t{kPixels} * kBlockLines);
    alignas(16) static __m128i columns[16];
    memcpyratio::AgainstMemcpy(state, block.size(), [&] {
        for (uint32_t l = 0; l < kBlockLines; l += 16) {
            uint8_t* rows = block.data() + size_t{l} * kPixels;
            for (uint32_t c = 0; c + 16 <= kPixels; c += 16) {
                __m128i v[16];
                for (uint32_t r = 0; r < 16; ++r) v[r] = lanes::Load(rows + r * kPixels + c);
                lanes::Transpose16(v);
                for (uint32_t j = 0; j < 16; ++j) columns[j] = v[j];
                benchmark::ClobberMemory();
                for (uint32_t j = 0; j < 16; ++j) v[j] = columns[j];
                lanes::Transpose16(v);
                for (uint32_t r = 0; r < 16; ++r) lanes::Store(rows + r * kPixels + c, v[r]);
            }
        }
        benchmark::DoNotOptimize(block.data());
    });
}
BENCHMARK(Floor_Transpose16_block64);

}  // namespace
