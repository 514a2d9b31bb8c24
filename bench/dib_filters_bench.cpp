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

}  // namespace
