// Interpolation of full 600 dpi lines (5100 pixels), per factor and data kind, against a memcpy of
// the same output bytes in the same run (x_memcpy = kernel time / memcpy time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "imaging/interpolation.h"
#include "memcpy_ratio.h"
#include "shared/scan_settings.h"

namespace {

constexpr uint16_t kPixels = 5100;
constexpr uint16_t kLines = 4;

struct Kind {
    uint16_t scanMode;
    uint16_t dataKind;
};
constexpr Kind kKinds[] = {
    {kModeLineArt, kInterpolateOneBit}, {kModeGrey, kInterpolateEightBit}, {kModeColour, kInterpolateEightBit}};

// Args: interpolation code (1..4), kind index (0 line art, 1 grey, 2 colour).
void BM_InterpolateLines(benchmark::State& state) {
    const auto code = static_cast<uint16_t>(state.range(0));
    const Kind k = kKinds[state.range(1)];
    const size_t inBytes = InterpolationInputLineBytes(k.dataKind, k.scanMode, kPixels) * size_t{kLines};
    const auto outBytes = InterpolatedOutputBytes(code, k.dataKind, k.scanMode, kPixels, kLines);
    const std::vector<uint8_t> in = benchdata::ScanLikeData(inBytes);
    std::vector<uint8_t> out(outBytes);
    CarriedLine carried;
    memcpyratio::AgainstMemcpy(state, outBytes, [&] {
        benchmark::DoNotOptimize(InterpolateLines(carried, code, k.scanMode, k.dataKind, in, out, kPixels, kLines));
    });
}

void Factors(benchmark::internal::Benchmark* b) {
    b->ArgNames({"code", "kind"});
    for (int64_t kind = 0; kind < 3; ++kind)
        for (int64_t code = 1; code <= 4; ++code) b->Args({code, kind});
}

BENCHMARK(BM_InterpolateLines)->Apply(Factors);

}  // namespace
