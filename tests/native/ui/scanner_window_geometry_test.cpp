// The scanner window's size and position fields, the Scan command's scan window and paper
// length, and the window title.
#include <gtest/gtest.h>

#include "shared/scan_settings.h"
#include "ui/scan_window.h"
#include "ui/size_display.h"
#include "ui/window_title.h"

namespace {

// A bed of 8.5 x 14 inches on an area of 272 x 448 pixels: 1/32 inch a pixel, exact in binary.
constexpr PreviewRect kArea{0, 0, 272, 448};
constexpr double kInchPerPixel = 1.0 / 32;
// 1 inch from the left, 2 from the top, 2 wide and 10 long.
constexpr PreviewRect kFrame{32, 64, 96, 384};

// The defaults are the whole-bed view on kArea, so a test names only what it varies. Both axes get
// the same scale; a test that needs another one overwrites inchesPerPixelX or inchesPerPixelY in
// the returned copy.
FrameView View(PreviewRect frame, uint16_t zoomView = kViewWholeBed, PreviewRect area = kArea) {
    return {frame, area, kInchPerPixel, kInchPerPixel, zoomView};
}

// The feeder flag is off here, so the A4 paper size must leave no trace in the results: the sizes
// expected below come from the frame. The feeder test switches the flag on afterwards.
SizeDisplayInput SizeInput(FrameView view, uint32_t unit, uint32_t resolution, uint16_t mode = kModeGrey) {
    return {view, unit, resolution, mode, false, kPaperA4};
}

// One frame is shown in each unit. Pixels are inches times the resolution, so 2 inches at 300 dpi
// read 600, and they have no decimals, while the other units show two.
TEST(SizeDisplay, UnitsAndTexts) {
    struct Case {
        uint32_t unit;
        const wchar_t *x, *y, *width, *length;
    };
    const Case cases[] = {
        {kUnitInches, L"1.00", L"2.00", L"2.00", L"10.00"},
        {kUnitPixels, L"300", L"600", L"600", L"3000"},
        {kUnitCm, L"2.54", L"5.08", L"5.08", L"25.40"},
        {kUnitMm, L"25.40", L"50.80", L"50.80", L"254.00"},
        {7, L"1.00", L"2.00", L"2.00", L"10.00"},  // unknown unit counts as inches
    };
    for (const Case& c : cases) {
        const auto d = ComputeSizeDisplay(SizeInput(View(kFrame), c.unit, 300));
        ASSERT_TRUE(d);
        // The computed width stays in inches whatever the unit; the conversion shows up in the
        // formatted texts.
        EXPECT_DOUBLE_EQ(d->widthInches, 2.0);
        // 2 x 10 inches at 300 dpi are 600 x 3000 pixels, one byte each in grey, which gives
        // 1800000. Divided by 1024 that is 1757.8125, shown as 1757.81 in each unit.
        EXPECT_EQ(d->imageBytes, 1800000u);
        const SizeTexts t = FormatSizeDisplay(*d, c.unit);
        EXPECT_EQ(t.x, c.x) << c.unit;
        EXPECT_EQ(t.y, c.y) << c.unit;
        EXPECT_EQ(t.width, c.width) << c.unit;
        EXPECT_EQ(t.length, c.length) << c.unit;
        EXPECT_EQ(t.imageKilobytes, L"1757.81");
    }
}

// Swapping left with right and top with bottom, as a frame dragged up and to the left would have
// them, must change neither the position, the size nor the byte count.
TEST(SizeDisplay, ReversedFrameShowsTheSame) {
    const PreviewRect reversed{kFrame.right, kFrame.bottom, kFrame.left, kFrame.top};
    const auto a = ComputeSizeDisplay(SizeInput(View(kFrame), kUnitMm, 300));
    const auto b = ComputeSizeDisplay(SizeInput(View(reversed), kUnitMm, 300));
    ASSERT_TRUE(a && b);
    const SizeTexts ta = FormatSizeDisplay(*a, kUnitMm), tb = FormatSizeDisplay(*b, kUnitMm);
    EXPECT_EQ(ta.x, tb.x);
    EXPECT_EQ(ta.y, tb.y);
    EXPECT_EQ(ta.width, tb.width);
    EXPECT_EQ(ta.length, tb.length);
    EXPECT_EQ(a->imageBytes, b->imageBytes);
}

// Grey takes one byte a pixel, colour three, line art and halftone one bit: 1800000 / 8 = 225000.
// Both zoomed views halve position, width and length, so the byte count falls to a quarter: 300 x
// 1500 = 450000 in grey.
TEST(SizeDisplay, ImageBytesByModeAndZoom) {
    struct Case {
        uint16_t mode, zoomView;
        uint64_t bytes;
        const wchar_t *x, *width;
    };
    const Case cases[] = {
        {kModeGrey, kViewWholeBed, 1800000, L"1.00", L"2.00"},
        {kModeColour, kViewWholeBed, 5400000, L"1.00", L"2.00"},
        {kModeLineArt, kViewWholeBed, 225000, L"1.00", L"2.00"},
        {kModeHalftone, kViewWholeBed, 225000, L"1.00", L"2.00"},
        {kModeGrey, kViewZoomed, 450000, L"0.50", L"1.00"},
        {kModeGrey, kViewZoomedFrameEdit, 450000, L"0.50", L"1.00"},
        {kModeColour, kViewZoomed, 1350000, L"0.50", L"1.00"},
    };
    for (const Case& c : cases) {
        const auto d = ComputeSizeDisplay(SizeInput(View(kFrame, c.zoomView), kUnitInches, 300, c.mode));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->imageBytes, c.bytes) << c.mode << " view " << c.zoomView;
        const SizeTexts t = FormatSizeDisplay(*d, kUnitInches);
        EXPECT_EQ(t.x, c.x) << c.zoomView;
        EXPECT_EQ(t.width, c.width) << c.zoomView;
        // The test on c.zoomView relies on kViewWholeBed being zero and the two zoomed views being
        // nonzero.
        EXPECT_DOUBLE_EQ(d->widthInches, c.zoomView ? 1.0 : 2.0);
    }
}

// With the feeder in use the size comes from the paper alone, so both views must give the same
// texts although the zoomed one halves a frame. The unknown paper size 999 is shown as A4.
TEST(SizeDisplay, FeederShowsThePaperWhateverTheFrameAndZoom) {
    struct Case {
        uint32_t paper;
        const wchar_t *width, *length;
    };
    const Case cases[] = {
        {kPaperA4, L"8.27", L"11.69"}, {kPaperLetter, L"8.50", L"11.00"}, {kPaperA5, L"5.83", L"8.27"},
        {kPaperB5, L"7.17", L"10.12"}, {999, L"8.27", L"11.69"},
    };
    for (const Case& c : cases) {
        for (const uint16_t zoom : {kViewWholeBed, kViewZoomed}) {
            SizeDisplayInput in = SizeInput(View(kFrame, zoom), kUnitInches, 300);
            in.feederInUse = true;
            in.feederPaperSize = c.paper;
            const auto d = ComputeSizeDisplay(in);
            ASSERT_TRUE(d);
            const SizeTexts t = FormatSizeDisplay(*d, kUnitInches);
            EXPECT_EQ(t.width, c.width) << c.paper;
            EXPECT_EQ(t.length, c.length) << c.paper;
        }
    }
    SizeDisplayInput a4 = SizeInput(View(kFrame), kUnitInches, 300);
    a4.feederInUse = true;
    // The width enters as whole pixels while the length keeps its fraction: 2480 x 3507.874 is
    // 8699527.5, cut to 8699527. Rounding the length to 3508 first would give 8699840.
    EXPECT_EQ(ComputeSizeDisplay(a4)->imageBytes, 8699527u);  // 2480 x 3507.87
}

// A resolution of zero still yields a result, with zero pixels and zero bytes. An area without
// width or height, an inverted one (left 10, right 5) or a zero scale yields no result at all, so
// callers have to check the optional.
TEST(SizeDisplay, EmptyResolutionShowsNoBytesAndEmptyAreaNothing) {
    const auto d = ComputeSizeDisplay(SizeInput(View(kFrame), kUnitPixels, 0));
    ASSERT_TRUE(d);
    EXPECT_EQ(FormatSizeDisplay(*d, kUnitPixels).imageKilobytes, L"0.00");
    EXPECT_EQ(FormatSizeDisplay(*d, kUnitPixels).width, L"0");

    for (const PreviewRect area : {PreviewRect{0, 0, 0, 448}, PreviewRect{0, 0, 272, 0}, PreviewRect{10, 10, 5, 448}})
        EXPECT_FALSE(ComputeSizeDisplay(SizeInput(View(kFrame, kViewWholeBed, area), kUnitInches, 300)));
    FrameView noScale = View(kFrame);
    noScale.inchesPerPixelX = 0;
    EXPECT_FALSE(ComputeSizeDisplay(SizeInput(noScale, kUnitInches, 300)));
}

// The corners lie 4000000000 pixels apart, more than a signed 32-bit difference can hold. Even a
// frame cut to the 272 pixels of the area would give 272 x 1e6 x 9600, about 2.6e12 pixels, so the
// pixel text has to stop at 2147483647.
TEST(SizeDisplay, HugeFramesSaturateInsteadOfWrapping) {
    FrameView v = View({-2000000000, -2000000000, 2000000000, 2000000000});
    v.inchesPerPixelX = v.inchesPerPixelY = 1e6;
    const auto d = ComputeSizeDisplay(SizeInput(v, kUnitPixels, 9600, kModeColour));
    ASSERT_TRUE(d);
    // Just a lower bound: a wrapped product could come out small, and the exact value at which the
    // count saturates is left open.
    EXPECT_GT(d->imageBytes, uint64_t{1} << 60);
    EXPECT_EQ(FormatSizeDisplay(*d, kUnitPixels).width, L"2147483647");
}

// Positions count from the area's corner, not from the window's: (42 - 10) / 32 = 1 inch and (84 -
// 20) / 32 = 2 inches. Unlike the size fields, which halve in both zoomed views, the position
// stays unhalved in kViewZoomedFrameEdit. A frame starting left of or above the area reads 0.
TEST(PositionDisplay, ClipsToTheAreaAndHalvesOnlyInTheZoomedView) {
    const PreviewRect area{10, 20, 282, 468};
    struct Case {
        PreviewRect frame;
        uint16_t zoomView;
        double x, y;  // inches
    };
    const Case cases[] = {
        {{42, 84, 106, 404}, kViewWholeBed, 1.0, 2.0},
        {{42, 84, 106, 404}, kViewZoomed, 0.5, 1.0},
        {{42, 84, 106, 404}, kViewZoomedFrameEdit, 1.0, 2.0},
        {{0, 5, 106, 404}, kViewWholeBed, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto p = ComputePositionDisplay(View(c.frame, c.zoomView, area), kUnitInches, 300);
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->x, c.x) << c.zoomView;
        EXPECT_DOUBLE_EQ(p->y, c.y) << c.zoomView;
    }
    // ComputePositionDisplay returns values already in the requested unit: 1 inch at 600 dpi is
    // 600 pixels.
    const auto pixels = ComputePositionDisplay(View({42, 84, 106, 404}, kViewWholeBed, area), kUnitPixels, 600);
    EXPECT_EQ(UnitValueText(pixels->x, kUnitPixels), L"600");
    EXPECT_FALSE(ComputePositionDisplay(View(kFrame, kViewWholeBed, {0, 0, 0, 0}), kUnitInches, 300));
}

// Pixel values are cut towards zero, so -3.7 becomes -3 where rounding down would give -4. Inches
// are rounded to two decimals instead, and 0.005 gives 0.01. An unknown unit takes the name of
// inches.
TEST(UnitTexts, NamesAndTruncation) {
    EXPECT_EQ(UnitNameStringId(kUnitInches), 656);
    EXPECT_EQ(UnitNameStringId(kUnitMm), 659);
    EXPECT_EQ(UnitNameStringId(42), 656);
    EXPECT_EQ(UnitValueText(599.99, kUnitPixels), L"599");
    EXPECT_EQ(UnitValueText(-3.7, kUnitPixels), L"-3");
    EXPECT_EQ(UnitValueText(0.005, kUnitInches), L"0.01");
}

// The feeder windows are fixed per paper size, in units of 1/1200 inch: the A4 length of 13937 is
// about 11.61 inches. A paper size that is not listed, such as 0, gets the A4 window.
TEST(ScanWindow, FeederPaperSizes) {
    struct Case {
        uint32_t paper;
        ScanWindowUnits w;
    };
    const Case cases[] = {
        {kPaperA4, {377, 0, 10204, 13937}},    {kPaperLetter, {99, 0, 10204, 13086}},
        {kPaperA5, {1700, 0, 8740, 9826}},     {kPaperB5, {1700, 0, 10204, 12047}},
        {0, {377, 0, 10204, 13937}},
    };
    for (const Case& c : cases) {
        const ScanWindowUnits w = FeederScanWindow(c.paper);
        EXPECT_EQ(w.x0, c.w.x0) << c.paper;
        EXPECT_EQ(w.y0, c.w.y0) << c.paper;
        EXPECT_EQ(w.x1, c.w.x1) << c.paper;
        EXPECT_EQ(w.y1, c.w.y1) << c.paper;
    }
}

// One pixel is 1200 / 32 = 37.5 units, so the frame's left edge at 32 becomes 1200. The returned
// frame is the corrected one, with its corners in order and cut to the area, and has to agree with
// the window.
TEST(ScanWindow, FromTheFrame) {
    struct Case {
        const char* name;
        PreviewRect frame, area;
        uint16_t zoomView;
        ScanWindowUnits w;
        PreviewRect normalised;
    };
    const PreviewRect shifted{10, 20, 282, 468};
    const Case cases[] = {
        {"whole bed", kFrame, kArea, kViewWholeBed, {1200, 2400, 3600, 14400}, kFrame},
        {"reversed", {96, 384, 32, 64}, kArea, kViewWholeBed, {1200, 2400, 3600, 14400}, kFrame},
        {"area offset", {42, 84, 106, 404}, shifted, kViewWholeBed, {1200, 2400, 3600, 14400}, {42, 84, 106, 404}},
        {"zoomed", kFrame, kArea, kViewZoomed, {4350, 3075, 5550, 9075}, kFrame},
        {"zoomed, bed frame", kFrame, kArea, kViewZoomedFrameEdit, {4350, 3075, 5550, 9075}, kFrame},
        {"left of the area", {-10, 64, 96, 384}, kArea, kViewWholeBed, {0, 2400, 3600, 14400}, {0, 64, 96, 384}},
        {"past the bottom", {32, 64, 96, 460}, kArea, kViewWholeBed, {1200, 2400, 3600, 16800}, {32, 64, 96, 448}},
        {"below the area", {32, 500, 96, 520}, kArea, kViewWholeBed, {1200, 16725, 3600, 16762}, {32, 446, 96, 447}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 100 and 50 are the zoomed view's origin in whole-bed pixels, which the whole-bed rows
        // must ignore. Zoomed, x0 is 100 x 37.5 plus half of 1200, so 4350, and y0 is 50 x 37.5
        // plus half of 2400, so 3075. The last row starts below the area and still gets a strip
        // one pixel high, from 446 x 37.5 = 16725 to 447 x 37.5 = 16762.5, cut to 16762.
        const ScanWindowInput in{View(c.frame, c.zoomView, c.area), 100, 50, 14.0, false, kPaperA4};
        const auto choice = ChooseScanWindow(in);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->window.x0, c.w.x0);
        EXPECT_EQ(choice->window.y0, c.w.y0);
        EXPECT_EQ(choice->window.x1, c.w.x1);
        EXPECT_EQ(choice->window.y1, c.w.y1);
        EXPECT_EQ(choice->frame.left, c.normalised.left);
        EXPECT_EQ(choice->frame.top, c.normalised.top);
        EXPECT_EQ(choice->frame.right, c.normalised.right);
        EXPECT_EQ(choice->frame.bottom, c.normalised.bottom);
    }
}

TEST(ScanWindow, LengthScaleIsTheBedOverTheAreaHeight) {
    // The vertical scale comes from the bed length, not from inchesPerPixelY.
    FrameView v = View(kFrame);
    // With this scale the bottom edge would land at 384 x 0.5 x 1200 = 230400. The expected 14400
    // is 384 x 14 / 448 x 1200.
    v.inchesPerPixelY = 0.5;
    const auto choice = ChooseScanWindow({v, 0, 0, 14.0, false, kPaperA4});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->window.y1, 14400);
}

// With the feeder in use even an empty area gives a window, since the frame is not consulted.
// Without it, an empty area or a bed length of zero gives no choice.
TEST(ScanWindow, FeederIgnoresTheFrameAndUnusableAreasAreRefused) {
    const auto feeder = ChooseScanWindow({View(kFrame, kViewWholeBed, {0, 0, 0, 0}), 0, 0, 14.0, true, kPaperB5});
    ASSERT_TRUE(feeder);
    EXPECT_EQ(feeder->window.x1, 10204);
    EXPECT_EQ(feeder->window.y1, 12047);
    EXPECT_FALSE(ChooseScanWindow({View(kFrame, kViewWholeBed, {0, 0, 0, 0}), 0, 0, 14.0, false, kPaperA4}));
    EXPECT_FALSE(ChooseScanWindow({View(kFrame), 0, 0, 0.0, false, kPaperA4}));
}

// The height's share of the full height, times the bed length, times 8: 400 / 448 x 14 x 8 = 100.
// Fractions are cut, so 91.79 gives 91. A height of zero is a valid length of 0, whereas a
// negative height, a zero full height or a zero bed length gives nullopt.
TEST(PaperLength, EighthsOfAnInch) {
    struct Case {
        int32_t height, fullHeight;
        double bedLength;
        std::optional<uint16_t> eighths;
    };
    const Case cases[] = {
        {448, 448, 14.0, 112}, {400, 448, 14.0, 100}, {447, 448, 11.5, 91}, {0, 448, 14.0, 0},
        {448, 0, 14.0, std::nullopt}, {-1, 448, 14.0, std::nullopt}, {448, 448, 0.0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PaperLengthEighths(c.height, c.fullHeight, c.bedLength), c.eighths) << c.height;
}

// The frame is given with left and right swapped, so the width must come out positive: 272 / 32 =
// 8.5 inches.
TEST(ScanFrameWidth, HalvedInTheZoomedView) {
    const PreviewRect bed{272, 0, 0, 448};
    EXPECT_DOUBLE_EQ(ScanFrameWidthInches(bed, kInchPerPixel, kViewWholeBed), 8.5);
    EXPECT_DOUBLE_EQ(ScanFrameWidthInches(bed, kInchPerPixel, kViewZoomed), 4.25);
}

// The brand is dropped when it is empty or starts with a blank, but the blank before the product
// name stays, so the title then begins with one. With a brand there are two blanks between them.
TEST(WindowTitle, BrandOnlyWhenItStartsWithAName) {
    EXPECT_EQ(ScannerWindowTitle(L"Maker", L"ORBALUX", L"1.0"), L"Maker  ORBALUX 1.0");
    EXPECT_EQ(ScannerWindowTitle(L"", L"ORBALUX", L"1.0"), L" ORBALUX 1.0");
    EXPECT_EQ(ScannerWindowTitle(L" Maker", L"ORBALUX", L"1.0"), L" ORBALUX 1.0");
}

}  // namespace
