// The filters of the native transfer's bitmap, run row by row over a block of 64 rows of a
// 600-dpi bed-width bitmap (5099 pixels: the width the source's width rule leaves of the bed, so
// colour rows carry padding), grey and colour, each against a memcpy of the block's bytes in the
// same run (x_memcpy = kernel time / memcpy time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "acquire/native_transfer.h"
#include "bench_data.h"
#include "memcpy_ratio.h"

namespace {

constexpr uint32_t kDibPixels = 5099;
constexpr uint32_t kDibRows = 64;

struct DibBlock {
    std::vector<uint8_t> block;
    DibView view{};
    DibBlock(ImageKind kind, uint32_t lineBytes) {
        block = benchdata::ScanLikeData(NativeDibBytes(kind, lineBytes, kDibRows));
        WriteNativeDibHeader(block, kind, lineBytes, kDibRows);
        DibViewOf(block, view);
    }
    size_t rowsBytes() const { return size_t{view.rowBytes} * view.height; }
};

enum class DibFilter { kInvert, kMirror, kBlur, kSharpen, kEmboss };

// Args: filter (DibFilter), colour (0 grey, 1 colour).
void BM_DibFilterRows(benchmark::State& state) {
    const auto filter = static_cast<DibFilter>(state.range(0));
    const bool colour = state.range(1) != 0;
    DibBlock dib(colour ? ImageKind::kColour : ImageKind::kGrey, kDibPixels * (colour ? 3 : 1));
    const DibView& v = dib.view;
    SharpenRowsKept kept(v);
    memcpyratio::AgainstMemcpy(state, dib.rowsBytes(), [&] {
        switch (filter) {
            case DibFilter::kInvert:
                for (uint32_t r = 0; r < v.height; ++r) InvertDibRow(v, r);
                break;
            case DibFilter::kMirror:
                for (uint32_t r = 0; r < v.height; ++r) MirrorDibRow(v, r);
                break;
            case DibFilter::kBlur:
                for (uint32_t r = 0; r < v.height; ++r) BlurDibRow(v, r);
                break;
            case DibFilter::kSharpen:
                for (uint32_t r = 0; r < v.height; ++r) SharpenDibRow(v, kept, r);
                break;
            case DibFilter::kEmboss:
                for (uint32_t r = 0; r < v.height; ++r) EmbossDibRow(v, r);
                break;
        }
        benchmark::DoNotOptimize(v.rows);
    });
}

void Filters(benchmark::internal::Benchmark* b) {
    b->ArgNames({"filter", "colour"});
    for (int64_t colour = 0; colour < 2; ++colour)
        for (int64_t f = 0; f <= static_cast<int64_t>(DibFilter::kEmboss); ++f) b->Args({f, colour});
}

BENCHMARK(BM_DibFilterRows)->Apply(Filters);

// A floor, not a filter: only the chain steps of the blur over the same block, on weighted sums
// of the rests made beforehand, timed the same way. Each step needs the one before: in grey one
// addition and one division (by 9^4) per four samples, in colour the three channels' chains
// side by side, one division (by 81) per two samples of a channel, as the filter takes them.
// Arg: colour (0 grey, 1 colour).
void BM_DibBlurChainFloor(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    const DibBlock dib(colour ? ImageKind::kColour : ImageKind::kGrey, kDibPixels * (colour ? 3 : 1));
    const size_t pixelBytes = size_t{kDibPixels} * (colour ? 3 : 1);
    const uint32_t samplesPerStep = colour ? 2 : 4, divisor = colour ? 81 : 6561;
    // Sums in the range the rests give, so that every step is a sample (0 .. 255).
    std::vector<uint32_t> sums(pixelBytes / samplesPerStep + 3);
    const std::vector<uint8_t> bytes = benchdata::ScanLikeData(sums.size());
    for (size_t i = 0; i < sums.size(); ++i) sums[i] = bytes[i] * (divisor - 1);
    const size_t steps = pixelBytes / samplesPerStep;
    memcpyratio::AgainstMemcpy(state, dib.rowsBytes(), [&] {
        for (uint32_t r = 0; r < kDibRows; ++r) {
            if (colour) {
                uint32_t c0 = r, c1 = r, c2 = r;
                for (size_t i = 0; i + 3 <= steps; i += 3) {
                    c0 = (c0 + sums[i]) / 81;
                    c1 = (c1 + sums[i + 1]) / 81;
                    c2 = (c2 + sums[i + 2]) / 81;
                }
                benchmark::DoNotOptimize(c0 + c1 + c2);
            } else {
                uint32_t c = r;
                for (size_t i = 0; i < steps; ++i) c = (c + sums[i]) / 6561;
                benchmark::DoNotOptimize(c);
            }
        }
    });
}
BENCHMARK(BM_DibBlurChainFloor)->ArgName("colour")->Arg(0)->Arg(1);

}  // namespace
