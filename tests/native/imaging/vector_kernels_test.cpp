// The vector kernels against the plain oracle: random data, every short length, lengths around the
// vector widths, every start alignment, single lines and blocks whose line count is not a multiple
// of the lines the vector code takes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acquire/native_transfer.h"
#include "files/bmp_layout.h"
#include "imaging/colour_tables.h"
#include "imaging/descreen.h"
#include "imaging/line_filters.h"
#include "native/imaging/plain_kernels.h"
#include "imaging/tone_tables.h"
#include "shared/pixel_rows.h"
#include "shared/scan_settings.h"

namespace {

// Byte lengths: all short ones, the neighbourhood of every multiple of 16 up to 160 and of 48
// (16 colour pixels), and a few full scan lines.
std::vector<uint32_t> Lengths() {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n <= 70; ++n) v.push_back(n);
    for (uint32_t m = 80; m <= 400; m += 16)
        for (uint32_t d = 0; d < 4; ++d) v.push_back(m - 2 + d);
    for (uint32_t n : {479u, 480u, 481u, 1023u, 5100u, 15300u, 15301u}) v.push_back(n);
    return v;
}

struct Buffer {
    std::vector<uint8_t> storage;
    uint8_t* data;
};
// `bytes` random bytes starting `offset` bytes past a 16-byte boundary, with a guard band on both
// sides that the kernels must leave alone.
Buffer RandomBytes(std::mt19937& rng, size_t bytes, size_t offset, int kind = 0) {
    Buffer b{std::vector<uint8_t>(bytes + 64 + 16), nullptr};
    const auto base = reinterpret_cast<uintptr_t>(b.storage.data());
    b.data = b.storage.data() + 32 + ((offset - base) & 15);
    std::uniform_int_distribution<int> any(0, 255);
    for (auto& v : b.storage) v = static_cast<uint8_t>(any(rng));
    if (kind == 1) {
        // Smooth data with small steps: the thresholds of the sharpen filters are passed often.
        int level = any(rng);
        for (size_t i = 0; i < bytes; ++i) {
            level = std::min(255, std::max(0, level + any(rng) % 21 - 10));
            b.data[i] = static_cast<uint8_t>(level);
        }
    } else if (kind == 2) {
        // Mostly the extremes: clamps at both ends.
        for (size_t i = 0; i < bytes; ++i) b.data[i] = any(rng) < 128 ? static_cast<uint8_t>(any(rng) % 8) : static_cast<uint8_t>(248 + any(rng) % 8);
    }
    return b;
}

// Runs `fast` and `plain` on copies of the same random block and compares the whole buffers.
void ExpectSame(const std::string& what, std::mt19937& rng, size_t bytes,
                const std::function<void(uint8_t*)>& fast, const std::function<void(uint8_t*)>& plainRun) {
    for (int kind = 0; kind < 3; ++kind) {
        const size_t offset = rng() % 16;
        Buffer a = RandomBytes(rng, bytes, offset, kind);
        Buffer b{a.storage, nullptr};
        b.data = b.storage.data() + (a.data - a.storage.data());
        fast(a.data);
        plainRun(b.data);
        ASSERT_EQ(a.storage, b.storage) << what << ", " << bytes << " bytes, offset " << offset << ", data " << kind;
    }
}

constexpr uint16_t kModes[] = {kModeLineArt, kModeHalftone, kModeGrey, kModeColour};

TEST(VectorKernels, InvertAndMirrorMatchThePlainLoopsAtEveryLengthAndAlignment) {
    std::mt19937 rng(1);
    for (uint32_t n : Lengths()) {
        for (uint32_t lines : {1u, 3u}) {
            ExpectSame("invert", rng, size_t{n} * lines, [&](uint8_t* p) { InvertLines(p, n, lines); },
                       [&](uint8_t* p) { plain::InvertLines(p, n, lines); });
        }
        for (uint16_t mode : kModes)
            ExpectSame("mirror mode " + std::to_string(mode), rng, n, [&](uint8_t* p) { MirrorLine(p, n, mode); },
                       [&](uint8_t* p) { plain::MirrorLine(p, n, mode); });
    }
    // Every length up to 12 groups of 16 colour pixels: the mirror works from both ends at once, so
    // each count of pixels and bytes left in the middle comes up.
    for (uint32_t n = 71; n <= 600; ++n)
        for (uint16_t mode : {kModeGrey, kModeColour})
            ExpectSame("mirror mode " + std::to_string(mode), rng, n, [&](uint8_t* p) { MirrorLine(p, n, mode); },
                       [&](uint8_t* p) { plain::MirrorLine(p, n, mode); });
}

// The vector loads reach bytes beyond a group; rows allocated to their exact size let the address
// sanitizer see any read outside the row (the guard bands above are inside the allocation).
TEST(VectorKernels, MirrorAndRedBlueExchangeReadNothingOutsideTheRow) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> any(0, 255);
    for (uint32_t n = 1; n <= 700; ++n) {
        for (uint16_t mode : {kModeGrey, kModeColour}) {
            const auto row = std::make_unique<uint8_t[]>(n);
            std::vector<uint8_t> expected(n);
            for (uint32_t i = 0; i < n; ++i) row[i] = expected[i] = static_cast<uint8_t>(any(rng));
            MirrorLine(row.get(), n, mode);
            plain::MirrorLine(expected.data(), n, mode);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), row.get())) << "mirror mode " << mode << ", " << n;
        }
        const uint32_t pixels = n / 3;
        const auto from = std::make_unique<uint8_t[]>(n);
        const auto to = std::make_unique<uint8_t[]>(n);
        for (uint32_t i = 0; i < n; ++i) from[i] = static_cast<uint8_t>(any(rng));
        SwapRedBlue(from.get(), to.get(), pixels);
        for (uint32_t i = 0; i < 3 * pixels; ++i)
            ASSERT_EQ(to[i], from[i + 2 - 2 * (i % 3)]) << "R/B exchange, " << n << " bytes, byte " << i;
    }
}

TEST(VectorKernels, RedBlueExchangeAndBitmapRowsMatchThePlainLoops) {
    std::mt19937 rng(2);
    for (uint32_t n : Lengths()) {
        const uint32_t pixels = n / 3;
        // In place and into another row.
        ExpectSame("swap in place", rng, n, [&](uint8_t* p) { SwapRedBlue(p, p, pixels); },
                   [&](uint8_t* p) {
                       for (uint32_t i = 0; i < pixels; ++i) std::swap(p[3 * i], p[3 * i + 2]);
                   });
        for (ImageKind kind : {ImageKind::kBilevel, ImageKind::kGrey, ImageKind::kColour}) {
            const uint32_t rowBytes = (n + 3) / 4 * 4;
            const Buffer line = RandomBytes(rng, n, rng() % 16);
            ExpectSame("bitmap row", rng, rowBytes, [&](uint8_t* row) { PackBitmapRow(kind, line.data, n, row, rowBytes); },
                       [&](uint8_t* row) { plain::PackBitmapRow(kind, line.data, n, row, rowBytes); });
        }
    }
}

TEST(VectorKernels, EmbossAndConvolutionsMatchThePlainLoops) {
    std::mt19937 rng(3);
    const Kernel3x3 kernels[] = {kSharpenKernel3x3, kDescreenSmoothKernel, kDescreenBoxKernel, {2, -1, 3}};
    for (uint32_t n : Lengths()) {
        for (uint32_t lines : {1u, 2u, 5u}) {
            for (uint32_t ch : {1u, 3u}) {
                const uint16_t mode = ch == 1 ? kModeGrey : kModeColour;
                const uint32_t pixels = n / ch;
                ExpectSame("emboss", rng, size_t{pixels} * ch * lines,
                           [&](uint8_t* p) { EmbossBlock(p, pixels, ch, lines); },
                           [&](uint8_t* p) { plain::EmbossBlock(p, pixels, ch, lines); });
                for (const Kernel3x3& k : kernels)
                    ExpectSame("convolution " + std::to_string(k.middle) + " mode " + std::to_string(mode), rng,
                               size_t{n} * lines, [&](uint8_t* p) { Convolve3x3(p, n, lines, k, mode); },
                               [&](uint8_t* p) { plain::Convolve3x3(p, n, lines, k, mode); });
            }
        }
    }
}

TEST(VectorKernels, ConvolutionsOfTallBlocksMatchThePlainLoop) {
    // Blocks are filtered in bands of lines, each band reading the unfiltered last line of the
    // band above: line counts around the band height and its multiples, widths whose last vector
    // overlaps the one before by every amount.
    std::mt19937 rng(5);
    const Kernel3x3 kernels[] = {kSharpenKernel3x3, kDescreenSmoothKernel, kDescreenBoxKernel};
    const uint32_t counts[] = {3, 64, 65, 129, 130};
    const uint32_t widths[] = {18, 19, 20, 33, 34, 39, 40, 41, 48, 50, 52, 70, 99, 257, 1023};
    for (uint32_t lines : counts)
        for (uint32_t n : widths)
            for (uint16_t mode : {kModeGrey, kModeColour})
                for (const Kernel3x3& k : kernels)
                    ExpectSame("convolution " + std::to_string(k.middle) + " mode " + std::to_string(mode) + ", " +
                                   std::to_string(lines) + " lines",
                               rng, size_t{n} * lines, [&](uint8_t* p) { Convolve3x3(p, n, lines, k, mode); },
                               [&](uint8_t* p) { plain::Convolve3x3(p, n, lines, k, mode); });
}

TEST(VectorKernels, BlockBlurAndSharpenMatchTheLineByLineLoops) {
    std::mt19937 rng(4);
    const LineFilter filters[] = {LineFilter::kBlur, LineFilter::kBlurMore, LineFilter::kSharpen, LineFilter::kSharpenMore,
                                  LineFilter::kInvert, LineFilter::kFlip, LineFilter::kEmboss, LineFilter::kSharpenKernel};
    // Line counts: below the four lines taken side by side, whole groups of 16 and of 32 (grey
    // runs two groups at once), and groups with every kind of rest; widths short and long, odd
    // and of whole tiles, colour with spare bytes.
    const uint32_t counts[] = {1, 2, 3, 4, 5, 15, 16, 17, 19, 20, 31, 32, 33, 36, 47, 48, 52, 64};
    const uint32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 31, 32, 33, 47, 48, 49, 50, 95, 97, 200, 301};
    const auto expect = [&](LineFilter f, uint16_t mode, uint32_t lines, uint32_t n) {
        ExpectSame("filter " + std::to_string(static_cast<int>(f)) + " mode " + std::to_string(mode) + ", " +
                       std::to_string(lines) + " lines",
                   rng, size_t{n} * lines, [&](uint8_t* p) { ApplyLineFilter(f, p, n, lines, mode); },
                   [&](uint8_t* p) { plain::ApplyLineFilter(f, p, n, lines, mode); });
    };
    for (LineFilter f : filters)
        for (uint16_t mode : {kModeGrey, kModeColour, kModeLineArt})
            for (uint32_t lines : counts)
                for (uint32_t n : widths) expect(f, mode, lines, n);
    // The blur and sharpen blocks step 240 columns between transposes: widths around one, two and
    // three of those stretches, and a tail tile after them.
    for (LineFilter f : {LineFilter::kBlur, LineFilter::kBlurMore, LineFilter::kSharpen, LineFilter::kSharpenMore})
        for (uint16_t mode : {kModeGrey, kModeColour})
            for (uint32_t lines : {4u, 16u, 33u, 52u})
                for (uint32_t n : {239u, 240u, 241u, 257u, 479u, 480u, 481u, 721u, 723u}) expect(f, mode, lines, n);
}

TEST(VectorKernels, SingleLineBlurAndSharpenMatchThePlainLoopsForEveryParameter) {
    std::mt19937 rng(7);
    for (uint32_t n : Lengths())
        for (uint32_t ch : {1u, 2u, 3u})
            for (uint32_t applications : {1u, 2u, 3u}) {
                const uint32_t pixels = n / ch;
                ExpectSame("blur", rng, n, [&](uint8_t* p) { SmoothLine(p, pixels, ch, applications); },
                           [&](uint8_t* p) { plain::SmoothLine(p, pixels, ch, applications); });
                for (uint32_t threshold : {0u, 1u, kSharpenMoreThreshold, kSharpenThreshold, 255u, 300u})
                    ExpectSame("sharpen", rng, n, [&](uint8_t* p) { SharpenLine(p, pixels, ch, threshold, applications); },
                               [&](uint8_t* p) { plain::SharpenLine(p, pixels, ch, threshold, applications); });
            }
}

// A 1-bit bitmap row mirrored pixel by pixel; the bits after the last pixel come out clear.
void MirrorBitsOneByOne(uint8_t* row, uint32_t width) {
    std::vector<uint8_t> out((width + 7) / 8, 0);
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t from = width - 1 - x;
        if (row[from / 8] & (0x80 >> (from % 8))) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    std::memcpy(row, out.data(), out.size());
}

TEST(VectorKernels, OneBitBitmapRowsMirrorLikeThePixelByPixelLoop) {
    std::mt19937 rng(8);
    for (uint32_t width = 1; width <= 300; ++width) {
        const uint32_t rowBytes = (width + 31) / 32 * 4;
        std::vector<uint8_t> block(dib::kInfoHeaderBytes + 8 + rowBytes);
        ASSERT_NE(WriteNativeDibHeader(block, ImageKind::kBilevel, (width + 7) / 8, 1), 0);
        // The header's width is in whole bytes of pixels; narrow it to the width under test.
        PutField(block, dib::kWidth, width);
        DibView view{};
        ASSERT_EQ(DibViewOf(block, view), 1);
        ExpectSame("1-bit row of " + std::to_string(width), rng, rowBytes,
                   [&](uint8_t* p) {
                       DibView v = view;
                       v.rows = p;
                       MirrorDibRow(v, 0);
                   },
                   [&](uint8_t* p) { MirrorBitsOneByOne(p, width); });
    }
}

TEST(VectorKernels, DescreenReductionMatchesThePlainLoops) {
    std::mt19937 rng(9);
    // Kept line counts from 1 to past several groups of lines side by side, widths short and long.
    // Past 1000 the filter cuts each line into pieces that run side by side.
    const uint32_t widths[] = {1, 2, 3, 5, 8, 9, 17, 33, 47, 48, 49, 97, 301, 1000, 1037, 1500, 2601, 5100};
    for (uint16_t mode : {kModeGrey, kModeColour})
        for (uint16_t resolution : {uint16_t{50}, uint16_t{150}, uint16_t{200}, uint16_t{299}, uint16_t{300}})
            for (uint32_t lines : {1u, 2u, 5u, 6u, 7u, 12u, 16u, 17u, 30u, 31u, 32u, 45u, 64u})
                for (uint32_t width : widths) {
                    if (width > 1000 && lines > 17) continue;  // the long lines: a few blocks are enough
                    const uint32_t lineBytes = width * (mode == kModeColour ? 3 : 1);
                    DescreenMaps maps;
                    ASSERT_EQ(BuildDescreenMaps(maps, static_cast<uint16_t>(lineBytes), 200, resolution, 1200, mode), 1);
                    const uint32_t firstLine = static_cast<uint32_t>(rng() % 5);
                    ExpectSame("reduction at " + std::to_string(resolution) + ", " + std::to_string(lines) + " lines of " +
                                   std::to_string(lineBytes),
                               rng, size_t{lineBytes} * lines,
                               [&](uint8_t* p) { ReduceAndBox(maps, p, firstLine, firstLine + lines); },
                               [&](uint8_t* p) { plain::ReduceAndBox(maps, p, firstLine, firstLine + lines); });
                }
}

// A line on which a chain of the box that is one above the true one never meets it: in a block of
// one line each value is (left + p + r) / 3 (p and r unfiltered), and every r is chosen so that
// left + p + r leaves 2 over a multiple of 3. Pieces of the line that start from a guess above the
// truth stay one above to the end, so the seams are mended all the way along.
TEST(VectorKernels, DescreenBoxMendsSeamsWhereTheChainsNeverMeet) {
    std::mt19937 rng(17);
    for (uint16_t mode : {kModeGrey, kModeColour})
        for (uint32_t width : {1200u, 2550u, 5100u}) {
            const uint32_t s = mode == kModeColour ? 3 : 1;
            const uint32_t lineBytes = width * s;
            DescreenMaps maps;
            ASSERT_EQ(BuildDescreenMaps(maps, static_cast<uint16_t>(lineBytes), 1, 300, 1200, mode), 1);
            std::vector<uint8_t> line(lineBytes);
            for (uint32_t x = 0; x < 2 * s; ++x) line[x] = static_cast<uint8_t>(rng());
            std::vector<uint32_t> truth(line.begin(), line.end());
            for (uint32_t x = s; x + s < lineBytes; ++x) {
                const uint32_t base = truth[x - s] + line[x];
                uint32_t r = rng() % 256;
                r += (2 + 3 * 256 - (base + r) % 3) % 3;
                if (r > 255) r -= 3;
                line[x + s] = static_cast<uint8_t>(r);
                truth[x] = (base + r) / 3;
            }
            std::vector<uint8_t> fast = line, slow = line;
            EXPECT_EQ(ReduceAndBox(maps, fast.data(), 0, 1), 1u);
            EXPECT_EQ(plain::ReduceAndBox(maps, slow.data(), 0, 1), 1u);
            EXPECT_EQ(fast, slow) << "mode " << mode << ", " << width << " pixels";
            for (uint32_t x = s; x + s < lineBytes; ++x) ASSERT_EQ(slow[x], truth[x]) << "the line as built, byte " << x;
        }
}

// Random tone tables for one test, the tables of before put back at its end.
struct RandomTones {
    ToneTableSet saved = g_toneTables;
    explicit RandomTones(std::mt19937& rng) {
        for (ToneTable* t : {&g_toneTables.red, &g_toneTables.green, &g_toneTables.blue})
            for (auto& v : *t) v = static_cast<uint8_t>(rng());
    }
    ~RandomTones() { g_toneTables = saved; }
};

TEST(VectorKernels, ColourCorrectionMatchesThePlainMatrixForEveryPixelValue) {
    std::mt19937 rng(5);
    BuildColourCorrection();
    const RandomTones tones(rng);
    // Every R, G, B combination, one red level at a time.
    std::vector<uint8_t> fast(3 * 65536), slow(3 * 65536);
    for (uint32_t r = 0; r < 256; ++r) {
        for (uint32_t gb = 0; gb < 65536; ++gb) {
            fast[3 * gb] = static_cast<uint8_t>(r);
            fast[3 * gb + 1] = static_cast<uint8_t>(gb >> 8);
            fast[3 * gb + 2] = static_cast<uint8_t>(gb);
        }
        std::copy(fast.begin(), fast.end(), slow.begin());
        ApplyColourCorrection(fast.data(), static_cast<uint32_t>(fast.size()));
        plain::ApplyColourCorrection(slow.data(), static_cast<uint32_t>(slow.size()));
        ASSERT_EQ(fast, slow) << "red " << r;
    }
    // Tables that change between calls are taken up at once; spare bytes after whole pixels stay.
    for (uint32_t n : Lengths()) {
        g_toneTables.green[rng() % 256] = static_cast<uint8_t>(rng());
        ExpectSame("colour correction", rng, n, [&](uint8_t* p) { ApplyColourCorrection(p, n); },
                   [&](uint8_t* p) { plain::ApplyColourCorrection(p, n); });
    }
}

TEST(VectorKernels, ColourBalanceMatchesThePlainLookups) {
    std::mt19937 rng(6);
    ColourBalanceTables t{};
    for (auto* table : {&t.red, &t.green, &t.blue})
        for (auto& v : *table) v = static_cast<uint8_t>(rng());
    for (uint32_t n : Lengths())
        for (uint16_t order : {kPixelOrderRgb, kPixelOrderBgr, uint16_t{7}})
            ExpectSame("balance", rng, n, [&](uint8_t* p) { ApplyColourBalance(p, n / 3, t, order); },
                       [&](uint8_t* p) { plain::ApplyColourBalance(p, n / 3, t, order); });
}

}  // namespace
