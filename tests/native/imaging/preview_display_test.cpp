// The preview as it is drawn: the display palettes, the dither, which path a display takes, where
// the image goes in the window, and the tone tables it is drawn through.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "fixtures/preview_bitmaps.h"
#include "imaging/preview_display.h"
#include "imaging/tone_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the expected table by calling BuildToneCurve itself, so the tests here check which group
// feeds which channel and leave the arithmetic aside. It uses EXPECT because ASSERT returns void,
// which a function with a result cannot do.
std::array<uint8_t, 256> Curve(const ToneGroup& g) {
    std::array<uint8_t, 256> t{};
    EXPECT_EQ(BuildToneCurve(PackToneGroup(g), 256, 256, t), 1);
    return t;
}

// Brightness 0, contrast 0 and gamma 10, which stands for 1.0, give the identity curve, so a
// channel with this group keeps its values.
constexpr ToneGroup kNeutral{0, 0, 10, 0};

// A colour index holds red in its top three bits, green in the next three and blue in the low two.
// Red and green levels are 32 apart starting at 16, blue levels 64 apart starting at 32. So 0xAE
// is red 5, green 3, blue 2: 5 x 32 + 16 = 176, 3 x 32 + 16 = 112, 2 x 64 + 32 = 160.
TEST(PreviewPalette, GreyRampColourCubeAndBlackAndWhite) {
    struct Case {
        uint16_t mode;
        uint32_t index;
        uint8_t red, green, blue;
    };
    const Case cases[] = {
        {kModeGrey, 0, 0, 0, 0},           {kModeGrey, 110, 110, 110, 110},   {kModeGrey, 255, 255, 255, 255},
        {kModeColour, 0, 16, 16, 32},      {kModeColour, 0xAE, 176, 112, 160}, {kModeColour, 255, 240, 240, 224},
        {kModeColour, 0x1C, 16, 240, 32},  {kModeColour, 0x03, 16, 16, 224},  {kModeLineArt, 0, 0, 0, 0},
        {kModeLineArt, 1, 255, 255, 255},  {kModeLineArt, 2, 0, 0, 0},        {kModeHalftone, 1, 255, 255, 255},
    };
    for (const Case& c : cases) {
        const PaletteColour p = DisplayPalette(c.mode)[c.index];
        EXPECT_EQ((std::vector<int>{p.red, p.green, p.blue}), (std::vector<int>{c.red, c.green, c.blue}))
            << "mode " << c.mode << " index " << c.index;
    }
    // A set drops duplicates, so its size falls below 256 as soon as two indices share a colour.
    std::set<std::vector<int>> cube;
    for (const PaletteColour& p : DisplayPalette(kModeColour)) cube.insert({p.red, p.green, p.blue});
    EXPECT_EQ(cube.size(), 256u) << "every cube entry is a colour of its own";
}

TEST(PreviewDither, MatrixIsTheBayerOrderOfSixtyFourLevels) {
    EXPECT_EQ(kDitherMatrix[0], (std::array<uint8_t, 8>{0, 32, 8, 40, 2, 34, 10, 42}));
    // Row 0 and column 0 are both pinned because a transposed matrix has the same set of levels:
    // the second value is 32 along the row but 48 down the column.
    std::array<uint8_t, 8> column{};
    for (size_t r = 0; r < 8; ++r) column[r] = kDitherMatrix[r][0];
    EXPECT_EQ(column, (std::array<uint8_t, 8>{0, 48, 12, 60, 3, 51, 15, 63}));
    // Sixty-four different unsigned values with 63 as the largest can only be 0 to 63, so no
    // threshold is missing. The set is ordered, which makes rbegin the largest.
    std::set<uint8_t> levels;
    for (const auto& row : kDitherMatrix) levels.insert(row.begin(), row.end());
    EXPECT_EQ(levels.size(), 64u);
    EXPECT_EQ(*levels.rbegin(), 63);
}

// The matrix value is taken at row modulo 8 and pixel modulo 8, so row 8, pixel 9 reads the 32 of
// row 0, column 1. Grey expects the plain mean, truncated: (255 + 255 + 254) / 3 gives 254. Colour
// expects a cube index: 109 is 3 x 32 + 3 x 4 + 1, and 110 differs from it only in the blue level,
// which the matrix value moved.
TEST(PreviewDither, IndexOfAPixelFollowsTheModeAndTheMatrix) {
    struct Case {
        uint16_t mode;
        uint8_t b, g, r;
        uint32_t row, pixel;  // matrix value in the comment
        uint8_t index;
    };
    const Case cases[] = {
        {kModeGrey, 100, 110, 120, 0, 0, 110},
        {kModeGrey, 100, 110, 120, 5, 3, 110},
        {kModeGrey, 255, 255, 254, 0, 0, 254},
        {kModeLineArt, 128, 128, 128, 0, 0, 1},  // weighted 128
        {kModeLineArt, 127, 127, 127, 0, 0, 0},
        {kModeLineArt, 255, 0, 0, 0, 0, 0},      // blue weighs 28
        {kModeLineArt, 0, 255, 0, 3, 3, 1},      // green 150
        {kModeHalftone, 3, 3, 3, 0, 0, 1},       // m 0: 2 < 3
        {kModeHalftone, 2, 2, 2, 0, 0, 0},
        {kModeHalftone, 131, 131, 131, 0, 1, 1},  // m 32: 130 < 131
        {kModeHalftone, 130, 130, 130, 8, 9, 0},  // the matrix repeats every 8
        {kModeHalftone, 255, 255, 255, 7, 0, 1},  // m 63: 254 < 255
        {kModeHalftone, 254, 254, 254, 7, 0, 0},
        {kModeColour, 100, 100, 100, 0, 0, 109},  // m 0
        {kModeColour, 100, 100, 100, 0, 1, 110},  // m 32
        {kModeColour, 100, 100, 100, 3, 4, 109},  // m 62
        {kModeColour, 255, 255, 255, 7, 0, 255},  // m 63, above 255 before the limit
        {kModeColour, 0, 0, 0, 7, 0, 0},          // m 63, below 0 before the limit
        {kModeColour, 0, 0, 250, 0, 3, 224},      // m 40: red 264 is limited to 255
        {kModeColour, 200, 60, 30, 1, 1, 43},     // m 16
    };
    // The channels are widened to int for the message, since a uint8_t would be printed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayIndex(c.mode, c.b, c.g, c.r, c.row, c.pixel), c.index)
            << "mode " << c.mode << " BGR " << int{c.b} << "," << int{c.g} << "," << int{c.r} << " at " << c.row
            << "," << c.pixel;
}

// Both conditions must hold: a colour preview on 8 bits or fewer needs the palette, and a grey or
// one-bit mode keeps its palette even on a 24- or 32-bit display.
TEST(PreviewPath, OnlyColourOnMoreThanEightBitsIsDrawnWithoutPalette) {
    struct Case {
        uint32_t bits;
        uint16_t mode;
        bool trueColour;
    };
    const Case cases[] = {
        {24, kModeColour, true},  {16, kModeColour, true},  {32, kModeColour, true}, {8, kModeColour, false},
        {4, kModeColour, false},  {1, kModeColour, false},  {24, kModeGrey, false},  {24, kModeLineArt, false},
        {32, kModeHalftone, false},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawsTrueColour(c.bits, c.mode), c.trueColour) << c.bits << " " << c.mode;
}

// The source is half the image for zoom 1 and zoom 2 alike, and its origin counts from the bottom
// row, as the bitmap is stored. With scroll 300 it starts at 504 - 300 = 204. With scroll 100 it
// would start at 404, so it is held at 252, where the 252 source rows still fit in 504.
TEST(PreviewPlacement, WholeBedAndZoomedViews) {
    // Border 5, caption 20: a window of 316 x 533 has a client area of 306 x 504.
    const auto view = [](uint16_t zoom, int32_t x, int32_t s, bool shrunk = false, int32_t w = 316, int32_t h = 533) {
        // The client width is the window less two borders, 316 - 10 = 306. The height also loses
        // the caption and gains one back: 533 - 10 - 20 + 1 = 504. The same sum on the 6 x 20
        // window is negative, and the expected size is then 0.
        return PreviewWindowView{w, h, 5, 5, 20, zoom, x, s, shrunk};
    };
    struct Case {
        const char* name;
        PreviewWindowView view;
        uint32_t width, height;
        PreviewBlit blit;
    };
    const Case cases[] = {
        {"whole bed", view(0, 80, 300), 306, 504, {0, 0, 306, 504, 0, 0, 306, 504}},
        {"whole bed into a larger window", view(0, 0, 0, false, 622, 1037), 306, 504, {0, 0, 612, 1008, 0, 0, 306, 504}},
        {"zoomed, not scrolled", view(1, 50, 0), 306, 504, {0, 0, 306, 504, 50, 252, 153, 252}},
        {"zoomed, scrolled", view(1, 50, 300), 306, 504, {0, 0, 306, 504, 50, 204, 153, 252}},
        {"zoomed, scrolled to the bottom", view(2, 50, 504), 306, 504, {0, 0, 306, 504, 50, 0, 153, 252}},
        {"zoom point left of the window", view(1, -5, 0), 306, 504, {0, 0, 306, 504, 0, 252, 153, 252}},
        {"zoom point past half the window", view(1, 200, 0), 306, 504, {0, 0, 306, 504, 153, 252, 153, 252}},
        {"zoom point past the image's half", view(1, 150, 0), 300, 504, {0, 0, 306, 504, 147, 252, 150, 252}},
        {"scrolled less than the lens", view(1, 0, 100), 306, 504, {0, 0, 306, 504, 0, 252, 153, 252}},
        {"shrunk to 7/8", view(1, 100, 300, true, 278, 470), 306, 504, {0, 0, 268, 441, 114, 161, 153, 252}},
        {"72 per inch", view(1, 100, 300), 612, 1008, {0, 0, 306, 504, 100, 204, 306, 504}},
        {"window smaller than its borders", view(0, 0, 0, false, 6, 20), 306, 504, {0, 0, 0, 0, 0, 0, 306, 504}},
    };
    // In the shrunk case window distances grow by 8/7 on their way to image pixels: 100 becomes
    // 114, and 441 - 300 = 141 becomes 161.
    for (const Case& c : cases) {
        const PreviewBlit b = PreviewBlitOf(c.view, c.width, c.height);
        EXPECT_EQ((std::vector<int32_t>{b.destX, b.destY, b.destWidth, b.destHeight, b.srcX, b.srcY, b.srcWidth,
                                        b.srcHeight}),
                  (std::vector<int32_t>{c.blit.destX, c.blit.destY, c.blit.destWidth, c.blit.destHeight, c.blit.srcX,
                                        c.blit.srcY, c.blit.srcWidth, c.blit.srcHeight}))
            << c.name;
    }
}

// The tone tables are global and are reused while the group values stay the same. Resetting them
// on both sides of a test keeps a table built or marked here from reaching another test.
class PreviewTables : public ::testing::Test {
protected:
    void SetUp() override { ResetToneTables(); }
    void TearDown() override { ResetToneTables(); }
    // Each group departs from neutral in its own way, two by brightness, one by contrast and one
    // by gamma, so no two curves are equal and swapped channels cannot pass.
    std::array<ToneGroup, 4> groups_{ToneGroup{-30, 0, 10, 0}, ToneGroup{40, 0, 10, 0}, ToneGroup{0, 20, 10, 0},
                                     ToneGroup{0, 0, 18, 0}};
    DisplayLookup lookup_{};
    // Copies the 256 entries behind the pointer, so that a comparison looks at contents and not at
    // addresses. The pointer must have 256 readable bytes.
    static std::array<uint8_t, 256> Part(const uint8_t* t) {
        std::array<uint8_t, 256> a{};
        std::copy(t, t + 256, a.begin());
        return a;
    }
};

TEST_F(PreviewTables, LookupIsBlueGreenRedMasterOfTheMode) {
    PrepareDisplayLookup(kModeColour, groups_, lookup_);
    EXPECT_EQ(Part(lookup_.blue()), Curve(groups_[kToneBlue]));
    EXPECT_EQ(Part(lookup_.green()), Curve(groups_[kToneGreen]));
    EXPECT_EQ(Part(lookup_.red()), Curve(groups_[kToneRed]));
    EXPECT_EQ(Part(lookup_.master()), Curve(groups_[kToneMaster]));
    // The same lookup is filled a second time, so anything left from the colour call shows up as a
    // channel that differs from the master curve.
    PrepareDisplayLookup(kModeGrey, groups_, lookup_);
    for (const uint8_t* t : {lookup_.blue(), lookup_.green(), lookup_.red(), lookup_.master()})
        EXPECT_EQ(Part(t), Curve(groups_[kToneMaster])) << "other modes draw every channel from the master group";
}

TEST_F(PreviewTables, UnchangedGroupsReuseTheTablesAndARebuildRequestBuildsThem) {
    PrepareDisplayLookup(kModeColour, groups_, lookup_);
    // The expected curve is built into a local array, so taking it does not disturb the global
    // tables whose reuse is being tested.
    const auto red = Curve(groups_[kToneRed]);
    ASSERT_EQ(Part(lookup_.red()), red);
    // A mark in the built table tells a reuse from a rebuild.
    g_toneTables.red[7] = 0xEE;
    // Nothing has changed since the last call, so the marked byte must come through. A rebuild
    // would put the curve's own value back at entry 7.
    PrepareDisplayLookup(kModeColour, groups_, lookup_);
    EXPECT_EQ(lookup_.red()[7], 0xEE) << "the same values reuse the tables";

    RequestToneTablesRebuild();
    PrepareDisplayLookup(kModeColour, groups_, lookup_);
    EXPECT_EQ(Part(lookup_.red()), red) << "a rebuild request builds them";

    // The rebuild above wiped the mark, so it is set again before the next trigger is tried. Red
    // is marked while green changes, which shows that one changed group renews the other tables
    // too.
    g_toneTables.red[7] = 0xEE;
    groups_[kToneGreen].brightness = 5;  // another group's value changes
    PrepareDisplayLookup(kModeColour, groups_, lookup_);
    EXPECT_EQ(Part(lookup_.red()), red) << "a changed value builds them all";
    EXPECT_EQ(Part(lookup_.green()), Curve(groups_[kToneGreen]));
}

// A 24-bit block of the preview module's form.
Bytes Block(int32_t w, int32_t h, const std::function<previewbmp::Rgb(int32_t, int32_t)>& pixel) {
    // The block comes from the real loader, so these tests draw from the same form the program
    // does. The pixel function counts y from the top, while the rows in the block run bottom up.
    Bytes block;
    EXPECT_EQ(BuildPreviewBlock(previewbmp::Colour(w, h, pixel), block), 1);
    return block;
}

// Starts each step as one that changes nothing: neutral groups, identity balance, no zoom. A test
// then alters only the step it is about, and any other difference in the pixels is an error.
PreviewDrawRequest Request(uint16_t mode) {
    PreviewDrawRequest r{};
    r.scanMode = mode;
    r.toneGroups = {kNeutral, kNeutral, kNeutral, kNeutral};
    SetIdentityColourBalance(r.balance);
    r.view = PreviewWindowView{15, 34, 5, 5, 20, 0, 0, 0, false};  // client area 5 x 5
    return r;
}

// Keeps the reset before and after each test, which is needed because PreparePreview also builds
// the global tone tables.
class PreviewPrepare : public PreviewTables {};

TEST_F(PreviewPrepare, ColourGoesThroughTheToneTablesThenTheBalanceOnTheCopy) {
    const Bytes block = Block(5, 3, [](int32_t x, int32_t y) {
        return previewbmp::Rgb{static_cast<uint8_t>(30 + x), static_cast<uint8_t>(20 + y), static_cast<uint8_t>(10)};
    });
    const Bytes before = block;
    PreviewDrawRequest r = Request(kModeColour);
    r.toneGroups[kToneRed] = ToneGroup{20, 0, 10, 0};   // red + 20
    r.toneGroups[kToneBlue] = ToneGroup{51, 0, 10, 0};  // blue + 51
    // An inverting balance makes the order visible. Red 30 plus 20 is 50 and inverts to 205;
    // inverting first would give 225 and then 245.
    for (int i = 0; i < 256; ++i) r.balance.red[i] = static_cast<uint8_t>(255 - i);
    const auto red = Curve(r.toneGroups[kToneRed]);
    const auto blue = Curve(r.toneGroups[kToneBlue]);
    // Guards the test itself: if the curve left 30 alone, the pixels would look the same with the
    // tone step missing.
    ASSERT_NE(red[30], 30);
    PreparedPreview out{};
    ASSERT_EQ(PreparePreview(block, r, 24, out), 1);
    EXPECT_EQ(out.kind, PreviewDrawKind::kTrueColour);
    EXPECT_EQ(block, before) << "the loaded image stays as it was loaded";
    PreviewPixels shown{};
    ASSERT_EQ(PreviewPixelsOf(out.dib, shown), 1);
    ASSERT_EQ(shown.bitsPerPixel, 24);
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t x = 0; x < 5; ++x) {
            // The row step is rowBytes and not 3 x width, because bitmap rows are padded to four
            // bytes: five pixels take 15 bytes but the row takes 16. Within a pixel the bytes are
            // blue, green, red.
            const uint8_t* px = &shown.rows[row * shown.rowBytes + 3 * x];
            // Row 0 in memory is the bottom of the image, so it holds y = 2.
            const int y = 2 - static_cast<int>(row);
            // Red: tone first, then the inverting balance.
            EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}),
                      (std::vector<int>{blue[10], 20 + y, 255 - red[30 + x]}))
                << x << "," << y;
        }
    // The three image rows are stretched over the five lines of the client area; the source stays
    // the whole image.
    EXPECT_EQ((std::vector<int32_t>{out.blit.destWidth, out.blit.destHeight, out.blit.srcWidth, out.blit.srcHeight}),
              (std::vector<int32_t>{5, 5, 5, 3}));
}

TEST_F(PreviewPrepare, EightBitDisplaysGetTheDitheredCube) {
    // The products stay within a byte for this 6 x 4 image (at most 200, 200 and 136), so the
    // casts do not wrap and the expected colours are the ones written here.
    const auto pixel = [](int32_t x, int32_t y) {
        return previewbmp::Rgb{static_cast<uint8_t>(40 * x), static_cast<uint8_t>(200 - 30 * y),
                               static_cast<uint8_t>(17 * (x + y))};
    };
    const Bytes block = Block(6, 4, pixel);
    PreviewDrawRequest r = Request(kModeColour);
    for (int i = 0; i < 256; ++i) r.balance.green[i] = static_cast<uint8_t>(i / 2);
    PreparedPreview out{};
    ASSERT_EQ(PreparePreview(block, r, 8, out), 1);
    EXPECT_EQ(out.kind, PreviewDrawKind::kPalette);
    PreviewPixels shown{};
    ASSERT_EQ(PreviewPixelsOf(out.dib, shown), 1);
    ASSERT_EQ(shown.bitsPerPixel, 8);
    EXPECT_EQ(shown.rowBytes, 8u);
    const auto palette = DisplayPalette(kModeColour);
    // The colour table follows the 40-byte header with four bytes an entry: blue, green, red and a
    // zero. The display palette has to be copied into it in that order, or the indices would show
    // wrong colours.
    for (size_t e = 0; e < 256; ++e)
        EXPECT_EQ((Bytes(out.dib.begin() + 40 + 4 * e, out.dib.begin() + 44 + 4 * e)),
                  (Bytes{palette[e].blue, palette[e].green, palette[e].red, 0}))
            << e;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t x = 0; x < 6; ++x) {
            // The colour is looked up by image line, counted from the top, but the dither below
            // takes the row as it lies in memory. Mixing up the two would shift the pattern.
            const previewbmp::Rgb c = pixel(static_cast<int32_t>(x), static_cast<int32_t>(3 - row));
            // Green is halved before the index is chosen, because the balance works on colours and
            // has to come before the dither. The tone groups are neutral and need no part in the
            // sum.
            EXPECT_EQ(shown.rows[row * 8 + x], DisplayIndex(kModeColour, c.b, static_cast<uint8_t>(c.g / 2), c.r, row, x))
                << x << "," << row;
        }
}

// Any weighting of 120, 110 and 100 stays below 128, so line art gives 0. Halftone compares 110
// with 2, 130 and 34, which gives 1, 0, 1.
TEST_F(PreviewPrepare, GreyAndOneBitModesShowThePreviewWithoutToneTables) {
    const Bytes block = Block(3, 2, [](int32_t, int32_t) { return previewbmp::Rgb{120, 110, 100}; });
    struct Case {
        uint16_t mode;
        Bytes indices;  // of the first three pixels of the bottom row
    };
    // Halftone: 110 against the matrix's 0, 32 and 8 (x 4 + 2).
    for (const Case& c : {Case{kModeGrey, {110, 110, 110}}, Case{kModeLineArt, {0, 0, 0}}, Case{kModeHalftone, {1, 0, 1}}}) {
        PreviewDrawRequest r = Request(c.mode);
        // Brightness this high would lift 110 to about 210 and turn the line-art pixels to 1, so
        // the unchanged indices show that the tables were not applied.
        r.toneGroups[kToneMaster] = ToneGroup{100, 0, 10, 0};
        // A deep display makes no difference to these modes: both depths must give the palette
        // form and the same indices.
        for (uint32_t bits : {8u, 24u}) {
            PreparedPreview out{};
            ASSERT_EQ(PreparePreview(block, r, bits, out), 1);
            EXPECT_EQ(out.kind, PreviewDrawKind::kPalette) << c.mode << " on " << bits;
            PreviewPixels shown{};
            ASSERT_EQ(PreviewPixelsOf(out.dib, shown), 1);
            EXPECT_EQ((Bytes(shown.rows.begin(), shown.rows.begin() + 3)), c.indices) << c.mode;
        }
        EXPECT_EQ(Part(g_toneTables.master.data()), Curve(r.toneGroups[kToneMaster]))
            << "the tables are still built, for the scan to reuse";
    }
}

TEST_F(PreviewPrepare, OtherDepthsAreDrawnAsStoredAndBrokenBlocksNotAtAll) {
    const previewbmp::Header h = previewbmp::EightBit(4, 3);
    Bytes block;
    ASSERT_EQ(BuildPreviewBlock(previewbmp::File(h, previewbmp::PatternRows(h)), block), 1);
    PreparedPreview out{};
    for (uint16_t mode : {kModeColour, kModeGrey}) {
        // An 8-bit image already carries its own palette, so the block is handed on byte for byte
        // in either mode, with no tone or dither step.
        ASSERT_EQ(PreparePreview(block, Request(mode), 8, out), 1);
        EXPECT_EQ(out.kind, PreviewDrawKind::kAsStored);
        EXPECT_EQ(out.dib, block);
    }
    // With one byte gone the last row is incomplete, and the request fails before drawing. The
    // empty block checks that a missing header is refused as well.
    block.resize(block.size() - 1);
    EXPECT_EQ(PreparePreview(block, Request(kModeColour), 24, out), 0);
    EXPECT_EQ(PreparePreview({}, Request(kModeColour), 24, out), 0);
}

}  // namespace
