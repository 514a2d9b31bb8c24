// Colour balance from the framed part of a colour preview.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fixtures/preview_bitmaps.h"
#include "imaging/byte_ops.h"
#include "imaging/frame_balance.h"

namespace {

using previewbmp::Rgb;
using Bytes = std::vector<uint8_t>;
using Pixel = std::function<Rgb(int32_t, int32_t)>;

// Tables no balance produces, to see whether a call left them alone.
ColourBalanceTables Marked() {
    // The three tables carry different patterns, so a table that is written, or filled from one of
    // the others, no longer compares equal to a fresh copy.
    ColourBalanceTables t{};
    for (int i = 0; i < 256; ++i) {
        t.red[i] = static_cast<uint8_t>(i ^ 0x5A);
        t.green[i] = 3;
        t.blue[i] = static_cast<uint8_t>(255 - i);
    }
    return t;
}

bool Same(const ColourBalanceTables& a, const ColourBalanceTables& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class FrameBalance : public ::testing::Test {
protected:
    // Balances `frame` over a 24-bit preview drawn by `pixel`; 1 when the tables were set.
    int Balance(int32_t w, int32_t h, const Pixel& pixel, const PreviewRect& frame) {
        // Marking the tables before each call keeps the result of an earlier call from passing for
        // this one. After a refusal tables_ holds the marks, after a success the new balance.
        tables_ = Marked();
        Bytes block;
        // These are EXPECT checks because gtest's ASSERT macros return without a value, which a
        // function returning int cannot do.
        EXPECT_EQ(BuildPreviewBlock(previewbmp::Colour(w, h, pixel), block), 1);
        PreviewPixels image{};
        EXPECT_EQ(PreviewPixelsOf(block, image), 1);
        const int set = BalanceFromFrame(image, frame, tables_);
        if (!set) EXPECT_TRUE(Same(tables_, Marked())) << "a refused frame leaves the tables alone";
        return set;
    }
    ColourBalanceTables tables_{};
};

// Inside `box` (top-down) the framed rows hold, from the top, 20 % of `low`, 60 % of `mid` and
// 20 % of `high` per channel; everything else is black.
Pixel Bands(const PreviewRect& box, Rgb low, Rgb mid, Rgb high) {
    // Captures by value, since the returned function outlives the parameters it draws from.
    return [=](int32_t x, int32_t y) {
        if (x < box.left || x > box.right || y < box.top || y > box.bottom) return Rgb{0, 0, 0};
        // Integer percentage of the row's depth in the box, whose edges are inclusive. In kBox,
        // 100 rows high, y = 49 gives 19 and is still `low`, while y = 50 gives 20 and is `mid`,
        // so the bands are 20, 60 and 20 rows.
        const int32_t share = (y - box.top) * 100 / (box.bottom - box.top + 1);
        return share < 20 ? low : (share < 80 ? mid : high);
    };
}

// Values scattered over the whole range in every part of the bed.
Rgb Scatter(int32_t x, int32_t y) {
    // The casts keep the low eight bits, so the values wrap instead of saturating. A position
    // gives the same colour on every call, which lets two frames over the same pixels be compared.
    return Rgb{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 13 + y * 29),
               static_cast<uint8_t>((x * 7) ^ (y * 53))};
}

constexpr PreviewRect kBox{20, 30, 119, 129};  // 100 x 100

// The two frames differ by one row: 40 x 49 is refused and 40 x 50 is accepted. Both span 40
// columns, one full run of the ramp from 20 to 215, so the number of pixels decides and not the
// spread of values.
TEST_F(FrameBalance, FortyByFortyNineIsTooSmallFortyByFiftyIsMeasured) {
    const Pixel ramp = [](int32_t x, int32_t) {
        const auto v = static_cast<uint8_t>(20 + 5 * (x % 40));
        return Rgb{v, v, v};
    };
    EXPECT_EQ(Balance(306, 504, ramp, {40, 10, 79, 58}), 0) << "1960 pixels";
    EXPECT_EQ(Balance(306, 504, ramp, {40, 10, 79, 59}), 1) << "2000 pixels";
    EXPECT_FALSE(Same(tables_, ColourBalanceTables{kIdentityTable, kIdentityTable, kIdentityTable}));
}

// The black point lies one below the lowest band, and inputs at or below it share the output 10.
// The curve starts from each channel's own black point: ten above it gives 14 for red (29) and for
// green (39).
TEST_F(FrameBalance, BlackPointWhitePointAndMedianOfEachChannel) {
    // Red's black point is 19, green's 29, blue's 39; all white points 200, all medians 100.
    ASSERT_EQ(Balance(306, 504, Bands(kBox, {20, 30, 40}, {100, 100, 100}, {200, 200, 200}), kBox), 1);
    struct Case {
        const char* channel;
        // A reference to the fixture's table, not a copy, so another Balance call inside this test
        // would change what the cases read.
        const std::array<uint8_t, 256>& table;
        uint32_t input;
        uint8_t output;
    };
    const Case cases[] = {
        {"red", tables_.red, 0, 10},      {"red", tables_.red, 19, 10},     {"red", tables_.red, 29, 14},
        {"red", tables_.red, 50, 46},     {"red", tables_.red, 100, 124},   {"red", tables_.red, 150, 199},
        {"red", tables_.red, 200, 255},   {"red", tables_.red, 255, 255},   {"green", tables_.green, 29, 10},
        {"green", tables_.green, 39, 14}, {"green", tables_.green, 50, 33}, {"green", tables_.green, 100, 115},
        {"blue", tables_.blue, 39, 10},   {"blue", tables_.blue, 50, 17},   {"blue", tables_.blue, 100, 105},
        {"blue", tables_.blue, 200, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.input], c.output) << c.channel << " " << c.input;
}

TEST_F(FrameBalance, MediansBelow160LiftEveryEntryAndFrom160TheDarkestGoToBlack) {
    struct Case {
        uint8_t median;
        std::vector<uint32_t> inputs;
        std::vector<uint8_t> outputs;
    };
    // 20 % at 40 (black point 39), 60 % at the median, 20 % at 250 (white point 250).
    const Case cases[] = {
        {160, {0, 39, 40, 100, 160, 249, 250, 255}, {0, 0, 0, 66, 144, 255, 255, 255}},
        {159, {0, 39, 40, 100, 160, 249, 250, 255}, {10, 10, 10, 77, 155, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const uint8_t m = c.median;
        ASSERT_EQ(Balance(306, 504, Bands(kBox, {40, 40, 40}, {m, m, m}, {250, 250, 250}), kBox), 1);
        for (const auto* table : {&tables_.red, &tables_.green, &tables_.blue}) {
            for (size_t k = 0; k < c.inputs.size(); ++k)
                EXPECT_EQ((*table)[c.inputs[k]], c.outputs[k]) << "median " << int{m} << " input " << c.inputs[k];
            // The sampled inputs could miss a dip, so the floor of 10 is checked on all 256
            // entries.
            if (m < 160)
                for (int i = 0; i < 256; ++i) EXPECT_GE((*table)[i], 10) << "median " << int{m} << " input " << i;
        }
    }
}

TEST_F(FrameBalance, FlatChannelsLeaveTheTablesAlone) {
    const Pixel flat = [](int32_t, int32_t) { return Rgb{128, 128, 128}; };
    EXPECT_EQ(Balance(306, 504, flat, {0, 0, 305, 503}), 0);
    // Red and green spread over the whole range, blue over 70 values only.
    const Pixel oneFlat = [](int32_t x, int32_t y) {
        return Rgb{static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256), static_cast<uint8_t>(100 + x % 70)};
    };
    // Blue alone is too narrow, yet the whole frame is refused. The comparison inside Balance then
    // shows that red and green were not written either.
    EXPECT_EQ(Balance(306, 504, oneFlat, {0, 0, 299, 299}), 0);
}

TEST_F(FrameBalance, WholeBedFramesCountPastSixteenBits) {
    // 100000 pixels of 20 and 54224 of 200: the median is 20. Counters that wrap at 65536 would
    // hold 34464 of 20 and put the median at 200.
    const Pixel bed = [](int32_t x, int32_t y) {
        // Numbers the pixels row by row from the top. The bed has 306 x 504 = 154224 of them, so
        // the first 100000 are more than half and fix the median at 20.
        const uint8_t v = y * 306 + x < 100000 ? 20 : 200;
        return Rgb{v, v, v};
    };
    ASSERT_EQ(Balance(306, 504, bed, {0, 0, 305, 503}), 1);
    // A median of 20 lifts the darkest entries to 10. A median of 200 would belong to the range
    // from 160 up, where they go to 0.
    EXPECT_EQ(tables_.green[0], 10);
    EXPECT_EQ(tables_.green[100], 128);
    EXPECT_EQ(tables_.green[200], 255);
}

TEST_F(FrameBalance, FramesAreClippedToTheBed) {
    struct Case {
        const char* name;
        PreviewRect frame;
        PreviewRect onBed;  // the same pixels framed inside the bed; left > right: none
    };
    // Clipping comes before the size test: three columns of 504 rows leave 1512 pixels, too few,
    // although the frame as given is large enough.
    const Case cases[] = {
        {"past the bottom right", {250, 450, 400, 600}, {250, 450, 305, 503}},
        {"above and left", {-40, -60, 60, 40}, {0, 0, 60, 40}},
        {"larger than the bed", {-1, -1, 306, 504}, {0, 0, 305, 503}},
        {"only 3 columns on the bed", {303, 0, 400, 503}, {1, 0, 0, 0}},
        {"right of the bed", {306, 0, 400, 503}, {1, 0, 0, 0}},
        {"below the bed", {0, 504, 305, 700}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const bool some = c.onBed.left <= c.onBed.right;
        ASSERT_EQ(Balance(306, 504, Scatter, c.frame), some ? 1 : 0) << c.name;
        if (!some) continue;
        // Copied because the next Balance call overwrites tables_.
        const ColourBalanceTables got = tables_;
        ASSERT_EQ(Balance(306, 504, Scatter, c.onBed), 1) << c.name;
        EXPECT_TRUE(Same(got, tables_)) << c.name;
    }
}

TEST_F(FrameBalance, PreviewsOfOtherResolutionsBalanceTheSamePartOfTheBed) {
    const Pixel at36 = Bands(kBox, {20, 30, 40}, {100, 110, 120}, {200, 210, 220});
    ASSERT_EQ(Balance(306, 504, at36, kBox), 1);
    const ColourBalanceTables want = tables_;
    const Pixel at72 = [&](int32_t x, int32_t y) { return at36(x / 2, y / 2); };
    // The frame stays in the coordinates of the 306 x 504 bed. Read as pixels of the larger
    // preview, it would cover bed columns 10 to 59 and rows 15 to 64, partly outside the drawn
    // box.
    ASSERT_EQ(Balance(612, 1008, at72, kBox), 1);
    EXPECT_TRUE(Same(tables_, want));
}

TEST_F(FrameBalance, OnlyColourPreviewsAreMeasured) {
    const previewbmp::Header h = previewbmp::EightBit(306, 504);
    Bytes block;
    ASSERT_EQ(BuildPreviewBlock(previewbmp::File(h, previewbmp::PatternRows(h)), block), 1);
    PreviewPixels image{};
    ASSERT_EQ(PreviewPixelsOf(block, image), 1);
    tables_ = Marked();
    // The block was built and opened without error and the frame covers the whole bed, so the
    // refusal can only come from the pixel format.
    EXPECT_EQ(BalanceFromFrame(image, {0, 0, 305, 503}, tables_), 0);
    EXPECT_TRUE(Same(tables_, Marked()));
}

}  // namespace
