// Colour line assembly and 600 dpi enlargement on full 600 dpi lines (5100 pixels), beside a
// memcpy of the same output bytes. Bytes processed = output bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "imaging/colour_assembly.h"

namespace {

constexpr uint16_t kPixels = 5100;
constexpr uint16_t kLines = 64;

using benchdata::MemcpyBaseline;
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
    for (auto _ : state) {
        const uint32_t need = CountRawLinesNeeded(st.rawCount, first, capacity, kLines, seq);
        const int ok = AssembleColourLines(st.assembly, first, kPixels, kLines,
                                           std::span(raw).first(size_t{need} * kPixels), out, holding, seq);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
        first = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_AssembleColourLines)->ArgName("dpi")->Arg(600)->Arg(300);

void BM_AssembleMemcpy(benchmark::State& state) { MemcpyBaseline(state, size_t{3} * kPixels * kLines); }
BENCHMARK(BM_AssembleMemcpy);

// 600 -> target across, grey (0) and colour (1). Args: target, colour.
void BM_EnlargeLineDDA(benchmark::State& state) {
    const auto target = static_cast<uint16_t>(state.range(0));
    const uint32_t colour = static_cast<uint32_t>(state.range(1));
    const size_t channels = colour ? 3 : 1;
    const auto outLine = static_cast<uint32_t>(channels * (size_t{kPixels} * target / 600));
    const std::vector<uint8_t> in = ScanLikeData(channels * kPixels * kLines);
    std::vector<uint8_t> out(size_t{outLine} * kLines);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EnlargeLineDDA(600, in, out, colour, kPixels, kLines, target, outLine));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_EnlargeMemcpy(benchmark::State& state) {
    const size_t channels = state.range(1) ? 3 : 1;
    MemcpyBaseline(state, channels * (size_t{kPixels} * state.range(0) / 600) * kLines);
}

void Targets(benchmark::internal::Benchmark* b) {
    b->ArgNames({"target", "colour"});
    for (int64_t colour : {0, 1})
        for (int64_t target : {800, 1200}) b->Args({target, colour});
}
BENCHMARK(BM_EnlargeLineDDA)->Apply(Targets);
BENCHMARK(BM_EnlargeMemcpy)->Apply(Targets);

}  // namespace
