// The native bitmap's blur, sharpen and emboss against the plain per-pixel loops: random bitmaps
// of every short width and of widths around the vector and chunk sizes, 1 to 17 rows, grey and
// colour, run over all rows from the bottom up as the transfer runs them. The whole block is
// compared, so padding bytes the filters must leave alone are checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "acquire/native_transfer.h"
#include "native/imaging/plain_kernels.h"

namespace {

std::vector<uint32_t> Widths() {
    std::vector<uint32_t> v;
    for (uint32_t w = 1; w <= 70; ++w) v.push_back(w);
    // Interior runs around 16-byte steps and the 384-byte chunks of the blur, in grey and colour.
    for (uint32_t w : {95u, 96u, 97u, 127u, 128u, 129u, 130u, 131u, 255u, 256u, 257u, 258u, 383u, 384u, 385u, 386u,
                       387u, 388u, 770u, 771u, 5099u})
        v.push_back(w);
    return v;
}

// A bitmap block of random bytes (header, palette, rows and their padding), one of three kinds of
// data: any bytes, smooth steps, or mostly the extremes (the clamps at both ends).
std::vector<uint8_t> RandomDib(std::mt19937& rng, ImageKind kind, uint32_t width, uint32_t height, int data) {
    const uint32_t lineBytes = width * (kind == ImageKind::kColour ? 3 : 1);
    std::vector<uint8_t> block(NativeDibBytes(kind, lineBytes, height));
    std::uniform_int_distribution<int> any(0, 255);
    int level = any(rng);
    for (auto& b : block) {
        if (data == 1) {
            level = std::clamp(level + any(rng) % 21 - 10, 0, 255);
            b = static_cast<uint8_t>(level);
        } else if (data == 2) {
            b = static_cast<uint8_t>(any(rng) < 128 ? any(rng) % 8 : 248 + any(rng) % 8);
        } else {
            b = static_cast<uint8_t>(any(rng));
        }
    }
    EXPECT_TRUE(WriteNativeDibHeader(block, kind, lineBytes, height));
    return block;
}

DibView ViewOf(std::vector<uint8_t>& block) {
    DibView v{};
    EXPECT_TRUE(DibViewOf(block, v));
    return v;
}

enum class Filter { kBlur, kSharpen, kEmboss };

// `passes` passes of the filter over every row, the fast kernel or the plain one.
void RunPasses(Filter f, bool fast, std::vector<uint8_t>& block, uint32_t passes) {
    const DibView v = ViewOf(block);
    SharpenRowsKept kept(v);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const std::vector<uint8_t> source(v.rows, v.rows + size_t{v.rowBytes} * v.height);
        for (uint32_t r = 0; r < v.height; ++r) {
            switch (f) {
                case Filter::kBlur: fast ? BlurDibRow(v, r) : plain::BlurDibRow(v, r); break;
                case Filter::kSharpen: fast ? SharpenDibRow(v, kept, r) : plain::SharpenDibRow(v, source, r); break;
                case Filter::kEmboss: fast ? EmbossDibRow(v, r) : plain::EmbossDibRow(v, r); break;
            }
        }
    }
}

TEST(DibFilterKernels, MatchThePlainLoopsAtEveryWidthHeightAndDepth) {
    std::mt19937 rng(17);
    const uint32_t heights[] = {1, 2, 3, 4, 5, 8, 17};
    for (Filter f : {Filter::kBlur, Filter::kSharpen, Filter::kEmboss})
        for (ImageKind kind : {ImageKind::kGrey, ImageKind::kColour})
            for (uint32_t width : Widths())
                for (uint32_t height : heights) {
                    // The full-bed width only with a few rows, to keep the run short.
                    if (width > 1000 && height > 3) continue;
                    for (int data = 0; data < 3; ++data) {
                        const uint32_t passes = 1 + rng() % 2;
                        std::vector<uint8_t> fast = RandomDib(rng, kind, width, height, data);
                        std::vector<uint8_t> plainBlock = fast;
                        RunPasses(f, true, fast, passes);
                        RunPasses(f, false, plainBlock, passes);
                        ASSERT_EQ(fast, plainBlock)
                            << "filter " << static_cast<int>(f) << (kind == ImageKind::kColour ? " colour" : " grey")
                            << ", " << width << " x " << height << ", data " << data << ", " << passes << " passes";
                    }
                }
}

// Depths the filters do not change are left alone by both.
TEST(DibFilterKernels, LeaveOneBitBitmapsAlone) {
    std::mt19937 rng(18);
    for (Filter f : {Filter::kBlur, Filter::kSharpen, Filter::kEmboss}) {
        std::vector<uint8_t> block = RandomDib(rng, ImageKind::kBilevel, 5, 4, 0);
        const std::vector<uint8_t> before = block;
        RunPasses(f, true, block, 1);
        EXPECT_EQ(block, before) << static_cast<int>(f);
    }
}

}  // namespace
