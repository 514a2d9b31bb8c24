// Throughput of the image kernels on a full 600-dpi line of the bed (8.5 inches, 5100 pixels) and
// on a 64-line block of such lines, in grey and colour, each beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "files/bmp_layout.h"
#include "imaging/colour_tables.h"
#include "imaging/descreen.h"
#include "imaging/line_filters.h"
#include "imaging/tone_tables.h"
#include "shared/scan_settings.h"

namespace {

constexpr uint32_t kBedPixels = 5100;
constexpr uint32_t kBlockLines = 64;

struct Shape {
    const char* name;
    uint16_t mode;
    uint32_t channels;
    uint32_t lines;
    uint32_t lineBytes() const { return kBedPixels * channels; }
    size_t bytes() const { return static_cast<size_t>(lineBytes()) * lines; }
};

const Shape kShapes[] = {
    {"grey_line", kModeGrey, 1, 1},
    {"colour_line", kModeColour, 3, 1},
    {"grey_block64", kModeGrey, 1, kBlockLines},
    {"colour_block64", kModeColour, 3, kBlockLines},
};

using benchdata::ScanLikeData;

using Kernel = void (*)(uint8_t* data, const Shape& s);

struct KernelEntry {
    const char* name;
    Kernel run;
    bool colourOnly;
};

void RunFilter(LineFilter f, uint8_t* d, const Shape& s) { ApplyLineFilter(f, d, s.lineBytes(), s.lines, s.mode); }

// Floors of a table-lookup kernel (colour correction and balance), not kernels of the product:
// the least any of them can do, one table load a byte of a 256-entry table, indices taken from
// the data the way the kernels take them (a 16-bit load for two bytes, byte loads for two more).
// FloorTableLoads only sums the looked-up bytes (nothing is stored but the sum); FloorTableLookup
// also puts every four bytes together and stores them, through one table.
const std::array<uint8_t, 256> kFloorTable = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i * 167 + 13);
    return t;
}();

void FloorTableLoads(uint8_t* d, const Shape& s) {
    const uint8_t* t = kFloorTable.data();
    uint32_t sum[4] = {};
    const size_t bytes = s.bytes();
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint16_t pair;
        std::memcpy(&pair, d + i, sizeof pair);
        sum[0] += t[static_cast<uint8_t>(pair)];
        sum[1] += t[static_cast<uint8_t>(pair >> 8)];
        sum[2] += t[d[i + 2]];
        sum[3] += t[d[i + 3]];
    }
    d[0] = static_cast<uint8_t>(sum[0] + sum[1] + sum[2] + sum[3]);
}

void FloorTableLookup(uint8_t* d, const Shape& s) {
    const uint8_t* t = kFloorTable.data();
    const size_t bytes = s.bytes();
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint16_t pair;
        std::memcpy(&pair, d + i, sizeof pair);
        const uint32_t w = t[static_cast<uint8_t>(pair)] | static_cast<uint32_t>(t[static_cast<uint8_t>(pair >> 8)]) << 8 |
                           static_cast<uint32_t>(t[d[i + 2]]) << 16 | static_cast<uint32_t>(t[d[i + 3]]) << 24;
        std::memcpy(d + i, &w, sizeof w);
    }
}

const KernelEntry kKernels[] = {
    {"InvertLines", [](uint8_t* d, const Shape& s) { InvertLines(d, s.lineBytes(), s.lines); }, false},
    {"MirrorLine", [](uint8_t* d, const Shape& s) { RunFilter(LineFilter::kFlip, d, s); }, false},
    {"SmoothLine_blur", [](uint8_t* d, const Shape& s) { RunFilter(LineFilter::kBlur, d, s); }, false},
    {"SmoothLine_blur_more", [](uint8_t* d, const Shape& s) { RunFilter(LineFilter::kBlurMore, d, s); }, false},
    {"SharpenLine_sharpen", [](uint8_t* d, const Shape& s) { RunFilter(LineFilter::kSharpen, d, s); }, false},
    {"SharpenLine_sharpen_more", [](uint8_t* d, const Shape& s) { RunFilter(LineFilter::kSharpenMore, d, s); },
     false},
    {"EmbossBlock", [](uint8_t* d, const Shape& s) { EmbossBlock(d, kBedPixels, s.channels, s.lines); }, false},
    {"Convolve3x3_sharpen",
     [](uint8_t* d, const Shape& s) { Convolve3x3(d, s.lineBytes(), s.lines, kSharpenKernel3x3, s.mode); }, false},
    {"Convolve3x3_descreen_smooth",
     [](uint8_t* d, const Shape& s) { Convolve3x3(d, s.lineBytes(), s.lines, kDescreenSmoothKernel, s.mode); },
     false},
    {"Convolve3x3_descreen_box",
     [](uint8_t* d, const Shape& s) { Convolve3x3(d, s.lineBytes(), s.lines, kDescreenBoxKernel, s.mode); }, false},
    {"BitmapRows_bgr",
     [](uint8_t* d, const Shape& s) {
         // Out of place, as the file writer and the native bitmap use it: the engine lines to
         // bottom-up B G R rows (a 600-dpi colour line needs no padding).
         static std::vector<uint8_t> rows;
         rows.resize(s.bytes());
         PackBitmapRows(ImageKind::kColour, {d, s.bytes()}, s.lineBytes(), s.lines, s.lineBytes(), rows);
         benchmark::DoNotOptimize(rows.data());
     },
     true},
    {"ApplyColourCorrection", [](uint8_t* d, const Shape& s) { ApplyColourCorrection(d, static_cast<uint32_t>(s.bytes())); },
     true},
    {"ApplyColourBalance_rgb",
     [](uint8_t* d, const Shape& s) {
         ApplyColourBalance(d, kBedPixels * s.lines, g_colourBalance, kPixelOrderRgb);
     },
     true},
    {"ApplyColourBalance_bgr",
     [](uint8_t* d, const Shape& s) {
         ApplyColourBalance(d, kBedPixels * s.lines, g_colourBalance, kPixelOrderBgr);
     },
     true},
    {"floor_table_loads", FloorTableLoads, true},
    {"floor_table_lookup", FloorTableLookup, true},
};

void BenchMemcpy(benchmark::State& state, Shape s) {
    benchdata::MemcpyBaseline(state, s.bytes());
    state.counters["x_memcpy"] = 1.0;  // the reference itself (every row of a table has the column)
}

using BenchClock = std::chrono::steady_clock;

// Nanoseconds of one memcpy of `bytes` bytes, averaged over `rounds` copies timed here and now.
double MemcpyNanoseconds(size_t bytes, int64_t rounds) {
    const std::vector<uint8_t> src = ScanLikeData(bytes);
    std::vector<uint8_t> dst(bytes);
    std::memcpy(dst.data(), src.data(), bytes);  // pages touched before the timing
    rounds = std::max<int64_t>(rounds, 16);
    const auto start = BenchClock::now();
    for (int64_t i = 0; i < rounds; ++i) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(BenchClock::now() - start).count() / static_cast<double>(rounds);
}

// The kernels work in place; they run again and again on the same buffer, as on successive
// blocks of a scan. Each one is followed by as many memcpys of the same bytes, so that
// `x_memcpy` (kernel time / memcpy time) compares the two from the same run and conditions.
void BenchKernel(benchmark::State& state, Shape s, Kernel k) {
    std::vector<uint8_t> data = ScanLikeData(s.bytes());
    const auto start = BenchClock::now();
    for (auto _ : state) {
        k(data.data(), s);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    const double kernelNs = std::chrono::duration<double, std::nano>(BenchClock::now() - start).count() /
                            static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes()));
    state.counters["x_memcpy"] = kernelNs / MemcpyNanoseconds(s.bytes(), state.iterations());
}

// The reduction shrinks its block, so every round starts from a fresh copy (outside the timing).
// Scanned at 300 dpi for 150 dpi: half the pixels and lines are dropped.
void BenchReduceAndBox(benchmark::State& state, Shape s) {
    DescreenMaps maps;
    BuildDescreenMaps(maps, static_cast<uint16_t>(s.lineBytes()), static_cast<uint16_t>(s.lines), 150, 1200, s.mode);
    const std::vector<uint8_t> src = ScanLikeData(s.bytes());
    std::vector<uint8_t> data(src.size());
    double kernelNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(data.data(), src.data(), src.size());
        state.ResumeTiming();
        const auto start = BenchClock::now();
        benchmark::DoNotOptimize(ReduceAndBox(maps, data.data(), 0, s.lines));
        benchmark::ClobberMemory();
        kernelNs += std::chrono::duration<double, std::nano>(BenchClock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes()));
    const int64_t rounds = std::max<int64_t>(state.iterations(), 1);
    state.counters["x_memcpy"] = kernelNs / static_cast<double>(rounds) / MemcpyNanoseconds(s.bytes(), rounds);
}

const bool kRegistered = [] {
    BuildColourCorrection();
    for (const Shape& s : kShapes) {
        const std::string prefix = std::string(s.name) + "/";
        benchmark::RegisterBenchmark((prefix + "memcpy").c_str(), BenchMemcpy, s);
        for (const KernelEntry& k : kKernels) {
            if (k.colourOnly && s.mode != kModeColour) continue;
            benchmark::RegisterBenchmark((prefix + k.name).c_str(), BenchKernel, s, k.run);
        }
        benchmark::RegisterBenchmark((prefix + "ReduceAndBox_150_of_300").c_str(), BenchReduceAndBox, s);
    }
    return true;
}();

}  // namespace
