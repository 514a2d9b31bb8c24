// Colour line assembly and 600 dpi enlargement on full 600 dpi lines (5100 pixels), against a
// memcpy of the same output bytes in the same run (x_memcpy = kernel time / memcpy time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "imaging/colour_assembly.h"
#include "memcpy_ratio.h"

namespace {

constexpr uint16_t kPixels = 5100;
constexpr uint16_t kLines = 64;

using benchdata::ScanLikeData;

// Steady-state blocks of kLines RGB lines at 600 dpi (a = b, delays 0/8/16) and at 300 dpi over a
// 600 base (a < b). Arg: scan resolution.
void BM_AssembleColourLines(benchmark::State& state) {
    const LineSequence seq{static_cast<uint16_t>(state.range(0)), 600, 0, 8, 16};
    ColourAssemblyState st{};
    std::vector<uint8_t> holding(ColourHoldingBytesNeeded(kPixels, seq));
    const uint32_t capacity = 3 * kLines + 64;
    const std::vector<uint8_t> raw = ScanLikeData(size_t{capacity} * kPixels);
    std::vector<uint8_t> out(size_t{3} * kPixels * kLines);
    uint32_t first = 1;
    memcpyratio::AgainstMemcpy(state, out.size(), [&] {
        const uint32_t need = CountRawLinesNeeded(st.rawCount, first, capacity, kLines, seq);
        benchmark::DoNotOptimize(AssembleColourLines(st.assembly, first, kPixels, kLines,
                                                     std::span(raw).first(size_t{need} * kPixels), out, holding, seq));
        first = 0;
    });
}
BENCHMARK(BM_AssembleColourLines)->ArgName("dpi")->Arg(600)->Arg(300);

// 600 -> target across, grey (0) and colour (1). Args: target, colour.
void BM_EnlargeLineDDA(benchmark::State& state) {
    const auto target = static_cast<uint16_t>(state.range(0));
    const uint32_t colour = static_cast<uint32_t>(state.range(1));
    const size_t channels = colour ? 3 : 1;
    const auto outLine = static_cast<uint32_t>(channels * (size_t{kPixels} * target / 600));
    const std::vector<uint8_t> in = ScanLikeData(channels * kPixels * kLines);
    std::vector<uint8_t> out(size_t{outLine} * kLines);
    memcpyratio::AgainstMemcpy(state, out.size(), [&] {
        benchmark::DoNotOptimize(EnlargeLineDDA(600, in, out, colour, kPixels, kLines, target, outLine));
    });
}

void Targets(benchmark::internal::Benchmark* b) {
    b->ArgNames({"target", "colour"});
    for (int64_t colour : {0, 1})
        for (int64_t target : {800, 1200}) b->Args({target, colour});
}
BENCHMARK(BM_EnlargeLineDDA)->Apply(Targets);

}  // namespace
