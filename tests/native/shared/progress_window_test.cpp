#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shared/progress_window.h"

namespace {

// A bar of 200 pixels over an image of 200 lines: one pixel and half a percent a line.
constexpr int32_t kWidth = 200;
constexpr uint32_t kLines = 200;

struct Seen {
    uint32_t lines;
    bool clear, percentDrawn, inverted;
    int32_t barFrom, barTo;  // the strip inverted (when inverted)
};
struct SequenceCase {
    const char* name;
    uint16_t messageId;
    std::vector<Seen> steps;
};

// Runs a sequence through the rule as the drawing does: 0 lines forgets, an inverted strip is
// remembered.
class ProgressSteps : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ProgressSteps, BarAndPercentageMoveOnlyInTheirSteps) {
    uint32_t remembered = 0;
    for (const Seen& s : GetParam().steps) {
        if (s.lines == 0) remembered = 0;
        const ProgressStep step = PlanProgressStep(kWidth, s.lines, remembered, kLines, GetParam().messageId);
        SCOPED_TRACE(s.lines);
        EXPECT_EQ(step.clear, s.clear);
        EXPECT_EQ(step.drawPercent, s.percentDrawn);
        EXPECT_EQ(step.invert, s.inverted);
        if (s.inverted) {
            EXPECT_EQ(step.lastFilled, s.barFrom);
            EXPECT_EQ(step.filled, s.barTo);
            remembered = s.lines;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ProgressSteps,
    ::testing::Values(
        // 9 lines are 4 %, 10 lines 5 %, 11 lines still 5 %.
        SequenceCase{"Scanning", 500,
                     {{0, true, false, false, 0, 0},
                      {9, false, false, false, 0, 0},
                      {10, false, true, true, 0, 10},
                      {11, false, false, false, 0, 0},
                      {20, false, true, true, 10, 20}}},
        // Colour correction redraws on every percent (2 lines here).
        SequenceCase{"Correction", 512,
                     {{0, true, false, false, 0, 0},
                      {2, false, true, true, 0, 2},
                      {3, false, false, false, 0, 0},
                      {4, false, true, true, 2, 4}}},
        // The transfer message redraws the percentage on every percent, the bar in 5 % steps.
        SequenceCase{"Transfer", 510,
                     {{0, true, false, false, 0, 0},
                      {2, false, true, false, 0, 0},
                      {10, false, true, true, 0, 10}}},
        // Lines past the image stay a full bar; a new image starts empty.
        SequenceCase{"PastTheEnd", 500,
                     {{0, true, false, false, 0, 0},
                      {400, false, true, true, 0, 200},
                      {0, true, false, false, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressStep, AnImageLengthOfZeroFillsNothing) {
    const ProgressStep step = PlanProgressStep(kWidth, 50, 0, 0, 500);
    EXPECT_EQ(step.filled, 0);
    EXPECT_EQ(step.percent, 0u);
    EXPECT_FALSE(step.invert);
}

TEST(ProgressTexts, PercentagesAsTheBoxesShowThem) {
    EXPECT_EQ(PercentBoxText(0), L"  0 %");
    EXPECT_EQ(PercentBoxText(45), L" 45 %");
    EXPECT_EQ(PercentBoxText(100), L"100 %");
    EXPECT_EQ(PercentBarText(42), L"42%");
    EXPECT_EQ(PercentBarText(0), L"0%");
}

struct BarCase {
    uint32_t value, full;
    uint32_t percent;
    int32_t filledRight;
};

TEST(PercentBar, FullOfZeroCountsAsOneAndTheBarStaysInside) {
    // Inner rectangle 1 .. 101.
    const BarCase cases[] = {
        {0, 0, 0, 1},      {1, 0, 100, 101}, {3, 0, 300, 101}, {0, 200, 0, 1},
        {90, 200, 45, 46}, {200, 200, 100, 101}, {250, 200, 125, 101},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.full);
        const PercentBar bar = PlanPercentBar(c.value, c.full, 1, 101);
        EXPECT_EQ(bar.percent, c.percent);
        EXPECT_EQ(bar.filledRight, c.filledRight);
    }
}

}  // namespace
