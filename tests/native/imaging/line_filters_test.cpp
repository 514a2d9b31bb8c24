/*
 * Runs line and block filters on small byte buffers and compares the whole result with bytes
 * worked out beforehand, so a filter that touches bytes it must leave alone fails too. Most tests
 * walk a table of cases: the input is copied, filtered in place and compared, with the case name
 * printed on a mismatch. The single filters come first, then inputs too small to filter, then the
 * choice of a filter by code and scan mode, and last a chosen filter applied to a whole block.
 * Several expected values depend on pixels being rewritten from left to right.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/line_filters.h"
#include "shared/scan_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Interleaves three channels into R G B pixels.
Bytes Interleave(const Bytes& r, const Bytes& g, const Bytes& b) {
    // The length of r sets the pixel count and the indexing is unchecked, so g and b must be at
    // least as long. {1, 2}, {3, 4}, {5, 6} gives 1 3 5 2 4 6.
    Bytes out;
    for (size_t i = 0; i < r.size(); ++i) {
        out.push_back(r[i]);
        out.push_back(g[i]);
        out.push_back(b[i]);
    }
    return out;
}

// Inversion takes no scan mode, since flipping each bit suits grey, colour and packed one-bit data
// alike. The block is two lines of three bytes, so stopping after the first line would leave 0x80
// where 0x7F is expected.
TEST(LineFilters, InvertComplementsEveryByteOfEveryLineInEveryMode) {
    Bytes block = {0x00, 0xFF, 0x0F, 0x80, 0x12, 0x34};
    InvertLines(block.data(), 3, 2);
    EXPECT_EQ(block, (Bytes{0xFF, 0x00, 0xF0, 0x7F, 0xED, 0xCB}));
    InvertLines(block.data(), 3, 0);  // no lines: nothing
    InvertLines(block.data(), 0, 2);  // empty lines: nothing
    EXPECT_EQ(block, (Bytes{0xFF, 0x00, 0xF0, 0x7F, 0xED, 0xCB}));
}

// One mirrored line. The mode decides what changes places: a byte, a group of three bytes or a
// single bit.
struct MirrorCase {
    const char* name;
    uint16_t mode;
    Bytes in;
    Bytes out;
};

TEST(LineFilters, FlipMirrorsPixelsAsTheModeLaysThemOut) {
    // In the one-bit modes the bytes change places and each byte is also reversed bit by bit: the
    // last byte 0x12 (00010010) comes first as 0x48 (01001000). In colour, seven bytes hold two
    // whole pixels, so the seventh byte keeps its place.
    const MirrorCase cases[] = {
        {"grey, even count", kModeGrey, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"grey, odd count keeps the middle", kModeGrey, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        {"grey, one pixel", kModeGrey, {9}, {9}},
        {"colour pixels keep their R G B order", kModeColour, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {"colour, odd pixel count", kModeColour, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {"colour, bytes after the last pixel stay", kModeColour, {1, 2, 3, 4, 5, 6, 7}, {4, 5, 6, 1, 2, 3, 7}},
        {"colour, one pixel", kModeColour, {1, 2, 3}, {1, 2, 3}},
        {"line art reverses bytes and bits", kModeLineArt, {0x01, 0x80, 0xF0, 0x12}, {0x48, 0x0F, 0x01, 0x80}},
        {"halftone like line art", kModeHalftone, {0x01, 0x80, 0xF0, 0x12}, {0x48, 0x0F, 0x01, 0x80}},
        {"line art, odd byte count reverses the middle byte's bits", kModeLineArt, {0xC0, 0x01, 0x03},
         {0xC0, 0x80, 0x03}},
        {"line art, one byte", kModeLineArt, {0x01}, {0x80}},
        {"unknown mode leaves the line", 1099, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        Bytes line = c.in;
        // The length is in bytes whatever the mode, not in pixels.
        MirrorLine(line.data(), static_cast<uint32_t>(line.size()), c.mode);
        EXPECT_EQ(line, c.out) << c.name;
    }
    // data() of an empty vector may be null, so a zero length has to return before the pointer is
    // used.
    Bytes empty;
    MirrorLine(empty.data(), 0, kModeGrey);
}

// applications is how often a pixel is replaced before the filter moves on to the next one, not
// the number of passes over the line.
struct SmoothCase {
    const char* name;
    Bytes in;
    uint32_t applications;
    Bytes out;
};

// End pixels are averaged with their one neighbour, inner pixels with both, and remainders are
// dropped. In the first case (121 + 66) / 2 gives 93, and the next pixel uses that 93 instead of
// 121: (93 + 66 + 189) / 3 = 116. With two applications the first pixel goes 121, 93, 79 and the
// second 66, 111, 126. Two passes over the whole line would differ, starting with (93 + 116) / 2 =
// 104.
TEST(LineFilters, BlurUsesTheAlreadySmoothedLeftNeighbour) {
    const SmoothCase cases[] = {
        {"blur", {121, 66, 189, 242, 33, 6}, 1, {93, 116, 182, 152, 63, 34}},
        {"blur more replaces each pixel twice before moving on", {121, 66, 189, 242, 33, 6}, 2,
         {79, 126, 184, 123, 61, 47}},
        {"two pixels: first and last rules only", {10, 20}, 1, {15, 17}},
        {"one pixel has no neighbour", {77}, 1, {77}},
        {"no application", {1, 200, 3}, 0, {1, 200, 3}},
    };
    for (const auto& c : cases) {
        Bytes line = c.in;
        SmoothLine(line.data(), static_cast<uint32_t>(line.size()), 1, c.applications);
        EXPECT_EQ(line, c.out) << c.name;
    }
    // A null line is accepted when it has no pixels.
    SmoothLine(nullptr, 0, 1, 1);
}

// The channels differ so that mixing them shows: green is red reversed, and blue is flat and has
// to stay at 50. Green is still smoothed from left to right, so it starts with (6 + 33) / 2 = 19
// and is not the red result read backwards.
TEST(LineFilters, ColourBlurSmoothsEachChannelOnItsOwn) {
    Bytes line = Interleave({121, 66, 189, 242, 33, 6}, {6, 33, 242, 189, 66, 121}, {50, 50, 50, 50, 50, 50});
    SmoothLine(line.data(), 6, 3, 1);
    EXPECT_EQ(line, Interleave({93, 116, 182, 152, 63, 34}, {19, 98, 176, 143, 110, 115}, {50, 50, 50, 50, 50, 50}));

    // The three bytes are channels of one pixel and not each other's neighbours, so even two
    // applications change nothing.
    Bytes one = {10, 20, 30};
    SmoothLine(one.data(), 1, 3, 2);
    EXPECT_EQ(one, (Bytes{10, 20, 30}));
}

// The threshold is exclusive: a new value is stored only if it differs from the old one by less
// than that.
struct SharpenCase {
    const char* name;
    Bytes in;
    uint32_t threshold;
    uint32_t applications;
    Bytes out;
};

TEST(LineFilters, SharpenTakesOnlyChangesBelowTheThreshold) {
    // The candidate is three times the pixel minus both neighbours, clamped to a byte. In the
    // first case 330 - 200 = 130 differs by 20 and is stored; the next pixel then gets 300 - 130 -
    // 100 = 70, a change of 30, and stays. With threshold 16 the 20 is refused, so the third pixel
    // sees 110 and becomes 90; its second try gives 60 and is refused. Clamping comes before the
    // comparison: 270 becomes 255, only 15 away from 240 and not 30... 250 moves by just 5.
    const SharpenCase cases[] = {
        {"second pixel sees the sharpened first one and fails", {100, 110, 100, 100}, 26, 1, {100, 130, 100, 100}},
        {"sharpen more: 20 fails 16, second pass of a passing pixel fails", {100, 110, 100, 100}, 16, 2,
         {100, 110, 90, 100}},
        {"a change of exactly 26 is refused", {87, 100, 87}, 26, 1, {87, 100, 87}},
        {"a change of 25 is taken", {87, 100, 88}, 26, 1, {87, 125, 88}},
        {"clamped high before the test", {240, 250, 240}, 26, 1, {240, 255, 240}},
        {"clamped low before the test", {20, 10, 20}, 26, 1, {20, 0, 20}},
        {"two pixels never change", {0, 255}, 26, 1, {0, 255}},
        {"one pixel never changes", {5}, 26, 1, {5}},
    };
    for (const auto& c : cases) {
        Bytes line = c.in;
        SharpenLine(line.data(), static_cast<uint32_t>(line.size()), 1, c.threshold, c.applications);
        EXPECT_EQ(line, c.out) << c.name;
    }
}

TEST(LineFilters, ColourSharpenStopsAtTheFirstChannelThatFails) {
    // Channels are listed apart and interleaved before the call. With three pixels only the middle
    // one has both neighbours, so it is the only one that can change.
    struct Case {
        const char* name;
        Bytes r, g, b;
        Bytes outR, outG, outB;
    };
    // In the first case red goes from 110 to 130 and keeps that value although green then fails
    // with 300 - 250 = 50. Blue would pass on its own, 315 - 200 = 115 being a change of 10, so
    // its unchanged 105 proves that the failure ended the pixel. The second case does the same
    // with red failing first.
    const Case cases[] = {
        {"red passes, green fails, blue is not tried",
         {100, 110, 100}, {100, 100, 150}, {100, 105, 100},
         {100, 130, 100}, {100, 100, 150}, {100, 105, 100}},
        {"red fails: the whole pixel stays",
         {100, 150, 100}, {100, 105, 100}, {100, 105, 100},
         {100, 150, 100}, {100, 105, 100}, {100, 105, 100}},
        {"all pass",
         {100, 110, 100}, {50, 55, 50}, {10, 12, 10},
         {100, 130, 100}, {50, 65, 50}, {10, 16, 10}},
    };
    for (const auto& c : cases) {
        Bytes line = Interleave(c.r, c.g, c.b);
        SharpenLine(line.data(), 3, 3, kSharpenThreshold, 1);
        EXPECT_EQ(line, Interleave(c.outR, c.outG, c.outB)) << c.name;
    }
}

// The line count selects the rule: a single line is embossed against the pixel to the right,
// several lines against the line below.
struct EmbossCase {
    const char* name;
    uint32_t pixels;
    uint32_t channels;
    uint32_t lines;
    Bytes in;
    Bytes out;
};

TEST(LineFilters, EmbossRunsAcrossSingleLinesAndDownBlocks) {
    const EmbossCase cases[] = {
        {"single grey line, last pixel 128", 4, 1, 1, {100, 50, 200, 10}, {178, 0, 255, 128}},
        {"single colour line, per channel", 2, 3, 1, {10, 20, 30, 5, 40, 0}, {133, 108, 158, 128, 128, 128}},
        {"one pixel, one line", 1, 1, 1, {42}, {128}},
        {"block: against the unfiltered line below, last line repeats", 2, 1, 3, {10, 200, 20, 0, 0, 50},
         {118, 255, 148, 78, 148, 78}},
        {"two-line colour block", 1, 3, 2, {10, 20, 30, 20, 20, 20}, {118, 128, 138, 118, 128, 138}},
        {"one-pixel block", 1, 1, 2, {0, 255}, {0, 0}},
    };
    for (const auto& c : cases) {
        Bytes block = c.in;
        EmbossBlock(block.data(), c.pixels, c.channels, c.lines);
        EXPECT_EQ(block, c.out) << c.name;
    }
    // Without lines or pixels there is no last line or last pixel to fill in, so nothing may be
    // written.
    Bytes untouched = {1, 2};
    EmbossBlock(untouched.data(), 2, 1, 0);
    EmbossBlock(untouched.data(), 0, 1, 1);
    EXPECT_EQ(untouched, (Bytes{1, 2}));
}

// One block to convolve. lineBytes counts bytes, so a colour line of three pixels has 9.
struct ConvolveCase {
    const char* name;
    uint16_t mode;
    Kernel3x3 kernel;
    uint32_t lineBytes;
    uint32_t lines;
    Bytes in;
    Bytes out;
};

TEST(LineFilters, ConvolutionReadsOnlyUnfilteredInput) {
    // Braced kernels list the diagonal, edge and middle weights; the divisor is 4 * diagonal + 4 *
    // edge + middle. {1, -1, 0} makes it zero, so the block has to stay. With {0, 1, 0} a single
    // line also serves as its own upper and lower neighbour: 80 becomes (40 + 40 + 80 + 80) / 4 =
    // 60. A middle weight of 1 << 30 times 250 is far beyond 32 bits, yet dividing by the same
    // weight has to give 250 back.
    const ConvolveCase cases[] = {
        {"sharpen kernel, 3 lines: the block's ends stand in for the missing rows", kModeGrey,
         kSharpenKernel3x3, 3, 3, {10, 20, 30, 40, 56, 60, 70, 80, 90}, {10, 0, 30, 40, 84, 60, 70, 144, 90}},
        {"descreen smoothing on one line filtered against itself", kModeGrey, kDescreenSmoothKernel, 5, 1,
         {0, 70, 0, 70, 0}, {0, 50, 20, 50, 0}},
        {"descreen box on a colour line, per channel", kModeColour, kDescreenBoxKernel, 9, 1,
         {0, 9, 30, 90, 9, 60, 0, 9, 90}, {0, 9, 30, 30, 9, 60, 0, 9, 90}},
        {"two-pixel lines have nothing inside", kModeGrey, kDescreenBoxKernel, 2, 2, {0, 255, 255, 0},
         {0, 255, 255, 0}},
        {"colour lines of two pixels have nothing inside", kModeColour, kSharpenKernel3x3, 6, 1,
         {1, 2, 3, 200, 100, 50}, {1, 2, 3, 200, 100, 50}},
        {"line art is left alone", kModeLineArt, kDescreenBoxKernel, 3, 1, {0, 255, 0}, {0, 255, 0}},
        {"halftone is left alone", kModeHalftone, kDescreenBoxKernel, 3, 1, {0, 255, 0}, {0, 255, 0}},
        {"a kernel without divisor changes nothing", kModeGrey, {1, -1, 0}, 3, 1, {0, 255, 0}, {0, 255, 0}},
        {"any other kernel: mean of the edge neighbours", kModeGrey, {0, 1, 0}, 5, 1, {0, 40, 80, 40, 0},
         {0, 40, 60, 40, 0}},
        {"large weights do not overflow", kModeGrey, {0, 0, 1 << 30}, 4, 2, {0, 90, 200, 7, 3, 250, 1, 9},
         {0, 90, 200, 7, 3, 250, 1, 9}},
    };
    for (const auto& c : cases) {
        Bytes block = c.in;
        Convolve3x3(block.data(), c.lineBytes, c.lines, c.kernel, c.mode);
        EXPECT_EQ(block, c.out) << c.name;
    }
}

// Checks the border rule on lines long enough to have an interior, for three kernels in both byte
// modes.
TEST(LineFilters, ConvolutionKeepsTheFirstAndLastPixelOfEveryLine) {
    const Kernel3x3 kernels[] = {kSharpenKernel3x3, kDescreenSmoothKernel, kDescreenBoxKernel};
    for (const uint16_t mode : {kModeGrey, kModeColour}) {
        const uint32_t ch = mode == kModeColour ? 3 : 1;
        const uint32_t lineBytes = 7 * ch;
        for (const Kernel3x3& k : kernels) {
            Bytes block(lineBytes * 4);
            // 97 and 251 share no factor and the block is shorter than 251 bytes, so no two bytes
            // are equal and a pixel swapped or copied from elsewhere is noticed.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((i * 97 + 13) % 251);
            const Bytes before = block;
            Convolve3x3(block.data(), lineBytes, 4, k, mode);
            // Without this flag a convolution that did nothing at all would pass, as the borders
            // would be unchanged then too.
            bool interiorChanged = false;
            for (uint32_t l = 0; l < 4; ++l) {
                for (uint32_t b = 0; b < lineBytes; ++b) {
                    const size_t at = l * lineBytes + b;
                    // The border is one whole pixel at each end: one byte in grey, three in
                    // colour.
                    if (b < ch || b >= lineBytes - ch)
                        EXPECT_EQ(block[at], before[at]) << "mode " << mode << " line " << l << " byte " << b;
                    else
                        interiorChanged = interiorChanged || block[at] != before[at];
                }
            }
            EXPECT_TRUE(interiorChanged) << "mode " << mode << " kernel middle " << k.middle;
        }
    }
}

TEST(LineFilters, DegenerateBlocksAreSafe) {
    // Pixels without the neighbours an operation needs stay as they are; nothing is read or
    // written beyond the exactly sized buffers (the sanitizers watch them).
    struct Case {
        const char* name;
        uint32_t pixels;  // of the test line, whose pixels are all unlike each other
        // Each call gets the channel count and mode so that one entry serves grey and colour;
        // entries ignore whichever their filter doesn't take.
        std::function<void(uint8_t*, uint32_t channels, uint16_t mode)> run;
        bool embossed;    // the one pixel becomes 128 in every channel instead
    };
    const Case cases[] = {
        {"convolution of a one-pixel line", 1,
         [](uint8_t* p, uint32_t ch, uint16_t m) { Convolve3x3(p, ch, 1, kSharpenKernel3x3, m); }},
        {"convolution of two-pixel lines", 2,
         [](uint8_t* p, uint32_t ch, uint16_t m) { Convolve3x3(p, ch, 2, kDescreenBoxKernel, m); }},
        {"convolution of no lines", 3,
         [](uint8_t* p, uint32_t ch, uint16_t m) { Convolve3x3(p, 3 * ch, 0, kSharpenKernel3x3, m); }},
        {"convolution of empty lines", 3,
         [](uint8_t* p, uint32_t, uint16_t m) { Convolve3x3(p, 0, 3, kDescreenSmoothKernel, m); }},
        {"blur more of one pixel", 1, [](uint8_t* p, uint32_t ch, uint16_t) { SmoothLine(p, 1, ch, 2); }},
        {"blur of no pixels", 2, [](uint8_t* p, uint32_t ch, uint16_t) { SmoothLine(p, 0, ch, 1); }},
        {"sharpen more of one pixel", 1,
         [](uint8_t* p, uint32_t ch, uint16_t) { SharpenLine(p, 1, ch, kSharpenMoreThreshold, 2); }},
        {"sharpen of two pixels", 2,
         [](uint8_t* p, uint32_t ch, uint16_t) { SharpenLine(p, 2, ch, 255, 1); }},
        {"mirror of one pixel", 1, [](uint8_t* p, uint32_t ch, uint16_t m) { MirrorLine(p, ch, m); }},
        {"mirror of nothing", 2, [](uint8_t* p, uint32_t, uint16_t m) { MirrorLine(p, 0, m); }},
        {"emboss of no lines", 2, [](uint8_t* p, uint32_t ch, uint16_t) { EmbossBlock(p, 2, ch, 0); }},
        {"emboss of one pixel", 1, [](uint8_t* p, uint32_t ch, uint16_t) { EmbossBlock(p, 1, ch, 1); }, true},
    };
    for (const uint16_t mode : {kModeGrey, kModeColour}) {
        const uint32_t ch = FilterChannels(mode);
        for (const Case& c : cases) {
            Bytes line(size_t{c.pixels} * ch);
            // The cast wraps the values, 10, 107, 204, 45 and so on, which keeps the up to nine
            // bytes distinct.
            for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(10 + 97 * i);
            // Emboss is the exception because it writes 128 into the last pixel of a single line,
            // and here that is the only pixel.
            const Bytes expected = c.embossed ? Bytes(line.size(), 128) : line;
            c.run(line.data(), ch, mode);
            EXPECT_EQ(line, expected) << c.name << ", mode " << mode;
        }
        // With zero sizes a null pointer has to be accepted as well.
        Convolve3x3(nullptr, 0, 0, kDescreenBoxKernel, mode);
        SmoothLine(nullptr, 0, ch, 1);
        MirrorLine(nullptr, 0, mode);
    }
}

// The filter expected for one code. Grey and colour share a column because they are expected to
// agree; line art and halftone share the other.
struct SelectCase {
    uint16_t code;
    LineFilter grey;  // also colour
    LineFilter oneBit;
};

TEST(LineFilters, OneBitDataOnlyEverGetsInvertAndFlip) {
    // Codes that name no filter, here 9 and 0xFFFF, select none instead of failing.
    const SelectCase cases[] = {
        {filter::kNone, LineFilter::kNone, LineFilter::kNone},
        {filter::kInvert, LineFilter::kInvert, LineFilter::kInvert},
        {filter::kFlip, LineFilter::kFlip, LineFilter::kFlip},
        {filter::kBlur, LineFilter::kBlur, LineFilter::kNone},
        {filter::kBlurMore, LineFilter::kBlurMore, LineFilter::kNone},
        {filter::kSharpen, LineFilter::kSharpen, LineFilter::kNone},
        {filter::kSharpenMore, LineFilter::kSharpenMore, LineFilter::kNone},
        {filter::kEmboss, LineFilter::kEmboss, LineFilter::kNone},
        {filter::kSharpenKernel, LineFilter::kSharpenKernel, LineFilter::kNone},
        {9, LineFilter::kNone, LineFilter::kNone},
        {0xFFFF, LineFilter::kNone, LineFilter::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectLineFilter(c.code, kModeGrey), c.grey) << "grey, code " << c.code;
        EXPECT_EQ(SelectLineFilter(c.code, kModeColour), c.grey) << "colour, code " << c.code;
        EXPECT_EQ(SelectLineFilter(c.code, kModeLineArt), c.oneBit) << "line art, code " << c.code;
        EXPECT_EQ(SelectLineFilter(c.code, kModeHalftone), c.oneBit) << "halftone, code " << c.code;
        // A mode that is not known gets no filter, not even invert or flip, which both one-bit
        // modes do allow.
        EXPECT_EQ(SelectLineFilter(c.code, 0), LineFilter::kNone) << "unknown mode, code " << c.code;
    }
}

// Packed bits must not be averaged or subtracted as if they were grey values, so these filters
// have to do nothing even when they are asked for directly, without the selection step.
TEST(LineFilters, ByteFiltersAskedForOnOneBitDataLeaveItAlone) {
    const LineFilter byteFilters[] = {LineFilter::kBlur, LineFilter::kBlurMore, LineFilter::kSharpen,
                                      LineFilter::kSharpenMore, LineFilter::kEmboss, LineFilter::kSharpenKernel};
    const Bytes art = {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF, 0x81, 0x7E, 0x3C};
    for (const uint16_t mode : {kModeLineArt, kModeHalftone}) {
        for (const LineFilter f : byteFilters) {
            Bytes block = art;
            ApplyLineFilter(f, block.data(), 3, 3, mode);
            EXPECT_EQ(block, art) << "mode " << mode << " filter " << static_cast<int>(f);
        }
        // Invert and flip still have to work in these modes, which shows that one-bit blocks are
        // not simply skipped.
        Bytes inverted = art;
        ApplyLineFilter(LineFilter::kInvert, inverted.data(), 3, 3, mode);
        EXPECT_EQ(inverted[0], 0x0F);
        Bytes flipped = {0x01, 0x80, 0xF0, 0x12};
        ApplyLineFilter(LineFilter::kFlip, flipped.data(), 4, 1, mode);
        EXPECT_EQ(flipped, (Bytes{0x48, 0x0F, 0x01, 0x80}));
    }
}

// Repeats results of the single-filter tests through the common entry point, to check that each
// filter gets the right threshold, repeat count and line length.
TEST(LineFilters, BlockFiltersRunOnEveryLineOfTheBlock) {
    struct Case {
        const char* name;
        LineFilter f;
        uint16_t mode;
        uint32_t lineBytes;
        Bytes in;
        Bytes out;
    };
    // Lines are filtered independently except by emboss and the kernel: in the first case both
    // lines are equal and give equal results, so nothing carries over from the end of one into the
    // next. In the sharpen more case the second line's 104 becomes 312 - 200 = 112; the second try
    // gives 136, a change of 24, and is refused.
    const Case cases[] = {
        {"blur per line", LineFilter::kBlur, kModeGrey, 6,
         {121, 66, 189, 242, 33, 6, 121, 66, 189, 242, 33, 6},
         {93, 116, 182, 152, 63, 34, 93, 116, 182, 152, 63, 34}},
        {"blur more per line", LineFilter::kBlurMore, kModeGrey, 6,
         {121, 66, 189, 242, 33, 6, 10, 20, 10, 20, 10, 20},
         {79, 126, 184, 123, 61, 47, 17, 14, 16, 13, 15, 16}},
        {"sharpen uses 26", LineFilter::kSharpen, kModeGrey, 3, {87, 100, 88, 87, 100, 87}, {87, 125, 88, 87, 100, 87}},
        {"sharpen more uses 16 twice", LineFilter::kSharpenMore, kModeGrey, 4, {100, 110, 100, 100, 100, 104, 100, 100},
         {100, 110, 90, 100, 100, 112, 88, 100}},
        {"emboss over the block", LineFilter::kEmboss, kModeGrey, 2, {10, 200, 20, 0, 0, 50}, {118, 255, 148, 78, 148, 78}},
        {"flip every colour line", LineFilter::kFlip, kModeColour, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}},
        {"sharpen kernel", LineFilter::kSharpenKernel, kModeGrey, 3, {10, 20, 30, 40, 56, 60, 70, 80, 90},
         {10, 0, 30, 40, 84, 60, 70, 144, 90}},
        {"none", LineFilter::kNone, kModeGrey, 3, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        Bytes block = c.in;
        // The line count comes from the input size, so each input must be a whole number of lines.
        ApplyLineFilter(c.f, block.data(), c.lineBytes, static_cast<uint32_t>(block.size() / c.lineBytes), c.mode);
        EXPECT_EQ(block, c.out) << c.name;
    }
}

}  // namespace
