// The custom size box's rules: strict reading of a typed size, its display, the scroll steps and
// the frame a size makes, also one larger than the bed.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "ui/custom_size.h"

namespace {

// The separator is the one passed in, and a full stop is refused where it is a comma. Zero is a
// valid reading here, distinct from the empty result for text that is no size.
TEST(ParseCustomSize, DigitsAndOneSeparatorOfTheUsersOwnOnly) {
    struct Case {
        const wchar_t* typed;
        wchar_t separator;
        std::optional<float> inches;
    };
    // Leading blanks do not count towards the four characters: " 8.01" still gives 8.01, while
    // "10.25" is read as "10.2".
    const Case cases[] = {
        {L"8.01", L'.', 8.01f},  {L"10.25", L'.', 10.2f},   // the box reads four characters
        {L" 8.01", L'.', 8.01f}, {L" 9 ", L'.', 9.0f},  {L"12", L'.', 12.0f},      {L"3.", L'.', 3.0f},
        {L".5", L'.', 0.5f},     {L"7,5", L',', 7.5f},      {L"0", L'.', 0.0f},
        {L"7,5", L'.', std::nullopt},  {L"7.5", L',', std::nullopt},  {L"1.2.", L'.', std::nullopt},
        {L"abc", L'.', std::nullopt},  {L"", L'.', std::nullopt},     {L"  ", L'.', std::nullopt},
        {L".", L'.', std::nullopt},    {L"-1", L'.', std::nullopt},   {L"1e2", L'.', std::nullopt},
        {L"8 5", L'.', std::nullopt},  {L"+3", L'.', std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ParseCustomSize(c.typed, c.separator);
        // Must stop the test on a mismatch, since the next line dereferences both values once got
        // holds one.
        ASSERT_EQ(got.has_value(), c.inches.has_value()) << "'" << testing::PrintToString(std::wstring(c.typed)) << "'";
        if (got) EXPECT_FLOAT_EQ(*got, *c.inches) << testing::PrintToString(std::wstring(c.typed));
    }
}

// Sizes below 10 get a leading blank to fill five characters, which ParseCustomSize has to accept
// when it reads the display back.
TEST(FormatCustomSize, FiveWideTwoDecimalsWithTheUsersSeparator) {
    EXPECT_EQ(FormatCustomSize(8.0f, L'.'), L" 8.00");
    EXPECT_EQ(FormatCustomSize(8.01f, L'.'), L" 8.01");
    EXPECT_EQ(FormatCustomSize(10.2f, L','), L"10,20");
    // What the box shows reads back as the same value.
    EXPECT_FLOAT_EQ(*ParseCustomSize(FormatCustomSize(2.5f, L','), L','), 2.5f);
}

TEST(StepAfterScroll, LinesStopAtTheEndsThumbTakesThePosition) {
    struct Case {
        SizeScroll action;
        uint16_t step, max;
        // Counts for kThumb alone; the kOther row passes 700 and still keeps its step of 321.
        int32_t tracked;
        uint16_t after;
    };
    // The same step of 850 stays put with the width's maximum but moves on to 851 with the
    // length's, so the limit comes from the argument. The lower end is 50 for the line steps.
    const Case cases[] = {
        {SizeScroll::kLineRight, 800, kCustomWidthStepMax, 0, 801},
        {SizeScroll::kLineRight, 850, kCustomWidthStepMax, 0, 850},
        {SizeScroll::kLineRight, 850, kCustomLengthStepMax, 0, 851},
        {SizeScroll::kLineLeft, 51, kCustomWidthStepMax, 0, 50},
        {SizeScroll::kLineLeft, 50, kCustomWidthStepMax, 0, 50},
        {SizeScroll::kThumb, 200, kCustomLengthStepMax, 1100, 1100},
        {SizeScroll::kOther, 321, kCustomWidthStepMax, 700, 321},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepAfterScroll(c.action, c.step, c.max, c.tracked), c.after) << c.step << " " << c.tracked;
}

TEST(SizedFrame, ASizeLargerThanTheBedStopsAtTheArea) {
    // 306 x 504 pixels showing 8.5 x 14 inches: 36 pixels an inch.
    const PreviewRect area{0, 0, 306, 504};
    struct Case {
        int32_t left, top;
        double width, length;
        PreviewRect frame;
    };
    // Each far edge is the corner plus inches times 36, cut at the area. From left 36, a width of
    // 5 gives 36 + 180 = 216, while 10.2 would pass 306 and stops there. The corner itself does
    // not move, and a size of 0 leaves an empty frame.
    const Case cases[] = {
        {0, 0, 2.0, 3.0, {0, 0, 72, 108}},
        {36, 72, 5.0, 7.0, {36, 72, 216, 324}},
        {36, 72, 10.2, 20.0, {36, 72, 306, 504}},   // past the bed on both sides
        {300, 500, 8.5, 14.0, {300, 500, 306, 504}},
        {10, 10, 0.0, 0.0, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        const PreviewRect f = SizedFrame(area, c.left, c.top, 8.5, 14.0, c.width, c.length);
        EXPECT_EQ((std::array<int32_t, 4>{f.left, f.top, f.right, f.bottom}),
                  (std::array<int32_t, 4>{c.frame.left, c.frame.top, c.frame.right, c.frame.bottom}))
            << c.width << " x " << c.length;
    }
}

}  // namespace
