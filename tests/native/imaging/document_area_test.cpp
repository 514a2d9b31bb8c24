// Automatic framing: the document is where bright pixels gather on the dark bed; specks and thin
// lines do not move the edges.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fixtures/preview_bitmaps.h"
#include "imaging/document_area.h"

namespace {

using previewbmp::Rgb;
using Bytes = std::vector<uint8_t>;

struct Box {
    int32_t left, top, right, bottom;  // top-down, edges included
    bool holds(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// A dark bed (every byte below 60, but not black) with bright boxes on it. A chart: white with
// dark patches that break its rows and columns.
Rgb Bed(int32_t x, int32_t y) { return Rgb{static_cast<uint8_t>(59 - x % 20), static_cast<uint8_t>(y % 59), 12}; }

Rgb Chart(int32_t x, int32_t y, const Box& chart) {
    const int32_t cx = x - chart.left, cy = y - chart.top;
    if (cx % 25 >= 10 && cx % 25 < 20 && cy % 30 >= 12 && cy % 30 < 22) return Rgb{20, 20, 20};  // patch
    if (cy % 30 == 5) return Rgb{0, 0, 0};                                                        // ruled line
    return Rgb{static_cast<uint8_t>(60 + cx % 190), 30, 30};  // red alone reaches 60
}

std::vector<uint8_t> BlockOf(int32_t w, int32_t h, const std::function<Rgb(int32_t, int32_t)>& pixel) {
    Bytes block;
    EXPECT_EQ(BuildPreviewBlock(previewbmp::Colour(w, h, pixel), block), 1);
    return block;
}

std::vector<int32_t> AreaOf(const Bytes& block) {
    PreviewPixels image{};
    EXPECT_EQ(PreviewPixelsOf(block, image), 1);
    PreviewRect area{-1, -1, -1, -1};
    EXPECT_EQ(FindDocumentArea(image, area), 1);
    return {area.left, area.top, area.right, area.bottom};
}

TEST(DocumentArea, AllDarkPreviewGivesTheFixedArea) {
    EXPECT_EQ(AreaOf(BlockOf(306, 504, Bed)), (std::vector<int32_t>{100, 0, 200, 100}));
}

TEST(DocumentArea, ChartOnTheDarkBedIgnoringSpecksAndThinLines) {
    const Box chart{50, 80, 149, 199};
    // Beside the chart: specks of up to 3 pixels, a line 3 pixels thick across a whole row band,
    // a 4 x 3 block (its rows survive the row pass, its columns the column pass does not), and a
    // line one pixel wide down the whole bed.
    const Box specks[] = {{10, 10, 12, 10}, {250, 300, 250, 302}, {200, 400, 202, 402},
                          {0, 450, 305, 452}, {220, 20, 223, 22}, {290, 0, 290, 503}};
    const auto pixel = [&](int32_t x, int32_t y) {
        if (chart.holds(x, y)) return Chart(x, y, chart);
        for (const Box& s : specks)
            if (s.holds(x, y)) return Rgb{255, 255, 255};
        return Bed(x, y);
    };
    EXPECT_EQ(AreaOf(BlockOf(306, 504, pixel)), (std::vector<int32_t>{50, 80, 149, 199}));
}

TEST(DocumentArea, EdgesReachTheBedsBordersAndTheSmallestDocumentCounts) {
    struct Case {
        const char* name;
        Box bright;
        std::vector<int32_t> area;
    };
    const Case cases[] = {
        {"band across the bed", {0, 100, 305, 140}, {0, 100, 305, 140}},
        {"at the top edge", {40, 0, 140, 60}, {40, 0, 140, 60}},
        {"at the bottom edge", {40, 400, 140, 503}, {40, 400, 140, 503}},
        {"at the right edge", {200, 100, 305, 200}, {200, 100, 305, 200}},
        {"4 x 4", {30, 100, 33, 103}, {30, 100, 33, 103}},
        {"3 x 3 is a speck", {30, 100, 32, 102}, {100, 0, 200, 100}},
        {"the whole bed", {0, 0, 305, 503}, {0, 0, 305, 503}},
    };
    for (const Case& c : cases) {
        const auto pixel = [&](int32_t x, int32_t y) { return c.bright.holds(x, y) ? Rgb{0, 60, 0} : Bed(x, y); };
        EXPECT_EQ(AreaOf(BlockOf(306, 504, pixel)), c.area) << c.name;
    }
}

TEST(DocumentArea, PreviewsOfOtherResolutionsGiveTheAreaOnTheBed) {
    const Box chart{100, 160, 299, 399};  // the 36-per-inch chart of (50, 80) - (149, 199), doubled
    const auto pixel = [&](int32_t x, int32_t y) { return chart.holds(x, y) ? Rgb{200, 200, 200} : Bed(x, y); };
    EXPECT_EQ(AreaOf(BlockOf(612, 1008, pixel)), (std::vector<int32_t>{50, 80, 149, 199}));
}

TEST(DocumentArea, OnlyColourPreviewsAreSearched) {
    const previewbmp::Header h = previewbmp::EightBit(306, 504);
    Bytes block;
    ASSERT_EQ(BuildPreviewBlock(previewbmp::File(h, Bytes(308 * 504, 0xFF)), block), 1);
    PreviewPixels image{};
    ASSERT_EQ(PreviewPixelsOf(block, image), 1);
    PreviewRect area{1, 2, 3, 4};
    EXPECT_EQ(FindDocumentArea(image, area), 0);
    EXPECT_EQ((std::vector<int32_t>{area.left, area.top, area.right, area.bottom}), (std::vector<int32_t>{1, 2, 3, 4}));
}

}  // namespace
