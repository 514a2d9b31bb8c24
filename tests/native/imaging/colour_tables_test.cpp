/*
 * Checks the colour arithmetic applied to three-byte pixels: a 3 x 3 matrix stored as per-value
 * tables, output curves, and a separate set of 256-entry balance tables. BuildColourCorrection
 * runs first in each correction test, because the matrix and curves are globals read afterwards by
 * ApplyColourCorrection and OutputCurveByte. The correction also passes its clipped result through
 * the global g_toneTables, so the test that changes them ends by setting identity tables. The
 * balance functions take their tables as an argument and need no such setup.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/colour_tables.h"
#include "imaging/tone_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::array<uint8_t, 256> Identity() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}

// Each entry is a coefficient times the byte value, stored as a whole number. The small cases tell
// truncation from flooring: 4 times about -0.26 is just below -1 and gives -1 where flooring gives
// -2, and entry 1 of a small negative coefficient gives 0, not -1.
TEST(ColourCorrection, MatrixEntriesTruncateTowardZero) {
    BuildColourCorrection();
    struct Case {
        int out, in, i;
        int32_t value;
    };
    const Case cases[] = {
        {0, 0, 255, 364},  {0, 1, 255, -67}, {0, 2, 255, -41}, {1, 0, 255, -17}, {1, 1, 255, 305},
        {1, 2, 255, -26},  {2, 0, 255, -16}, {2, 1, 255, -35}, {2, 2, 255, 314}, {2, 0, 1, 0},
        {0, 0, 0, 0},      {1, 1, 100, 119}, {0, 1, 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_correctionMatrix[c.out][c.in][c.i], c.value) << c.out << "," << c.in << " entry " << c.i;
}

// The raw curves begin at a negative constant, so index 0 is left out of the range loop and only
// its byte form is held to 0. From index 1 on, the floats themselves must lie within 0 to 255.
TEST(ColourCorrection, CurvesStartAtTheirConstantAndStayWithinTheLevels) {
    BuildColourCorrection();
    EXPECT_FLOAT_EQ(g_outputCurves[0][0], -0.0148f);
    EXPECT_FLOAT_EQ(g_outputCurves[1][0], -0.0029f);
    EXPECT_FLOAT_EQ(g_outputCurves[2][0], -0.0495f);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(OutputCurveByte(c, 0), 0) << c;
        for (int i = 1; i < 256; ++i) {
            EXPECT_GE(g_outputCurves[c][i], 0.0f) << c << " " << i;
            EXPECT_LE(g_outputCurves[c][i], 255.0f) << c << " " << i;
        }
    }
    // p(16 / 255) x 255 for green, single precision throughout.
    EXPECT_NEAR(g_outputCurves[1][16], 19.2476f, 0.001f);
    EXPECT_EQ(OutputCurveByte(1, 16), 19);
    // A channel above 2 or an index above 255 yields 0 instead of a read past the tables.
    EXPECT_EQ(OutputCurveByte(3, 0), 0);
    EXPECT_EQ(OutputCurveByte(0, 256), 0);
}

struct PixelCase {
    const char* name;
    Bytes in;
    Bytes out;
};

// With identity tone tables the output is the clipped matrix sum. White's red row gives 364 - 67 -
// 41 = 256, which clips to 255. For {100, 50, 20} green must be 51; had its row read the already
// written red 127 instead of 100, it would come out as 49. The size is in bytes, and a remainder
// short of a whole pixel is not touched.
TEST(ColourCorrection, EachChannelIsItsRowOfTheIncomingPixelThenItsToneTable) {
    BuildColourCorrection();
    g_toneTables.red = Identity();
    g_toneTables.green = Identity();
    g_toneTables.blue = Identity();
    const PixelCase plain[] = {
        {"white clips high", {255, 255, 255}, {255, 255, 255}},
        {"every row reads the pixel as it came in", {100, 50, 20}, {127, 51, 11}},
        {"negative sums clip to 0", {0, 200, 0}, {0, 239, 0}},
        {"black stays black", {0, 0, 0}, {0, 0, 0}},
        {"two pixels, and a byte after the last pixel stays", {100, 50, 20, 0, 200, 0, 77}, {127, 51, 11, 0, 239, 0, 77}},
    };
    for (const auto& c : plain) {
        Bytes line = c.in;
        ApplyColourCorrection(line.data(), static_cast<uint32_t>(line.size()));
        EXPECT_EQ(line, c.out) << c.name;
    }

    // Different tables per channel show that lookup follows the matrix and clip: 127, 51, 11
    // become 255 - 127 = 128, 51 / 2 = 25 and 11 + 100 = 111.
    for (int i = 0; i < 256; ++i) {
        g_toneTables.red[i] = static_cast<uint8_t>(255 - i);
        g_toneTables.green[i] = static_cast<uint8_t>(i / 2);
        g_toneTables.blue[i] = static_cast<uint8_t>(i < 155 ? i + 100 : 255);
    }
    Bytes line = {100, 50, 20};
    ApplyColourCorrection(line.data(), 3);
    EXPECT_EQ(line, (Bytes{128, 25, 111}));
    // A zero size and a null line must both return without changing anything.
    ApplyColourCorrection(line.data(), 0);
    ApplyColourCorrection(nullptr, 3);
    EXPECT_EQ(line, (Bytes{128, 25, 111}));
    g_toneTables.red = Identity();
    g_toneTables.green = Identity();
    g_toneTables.blue = Identity();
}

// Gives each channel its own formula, so swapped tables show up in the results. Blue stops at 255
// from index 155 on, which keeps the cast from wrapping.
ColourBalanceTables Distinct() {
    ColourBalanceTables t{};
    for (int i = 0; i < 256; ++i) {
        t.red[i] = static_cast<uint8_t>(255 - i);
        t.green[i] = static_cast<uint8_t>(i / 2);
        t.blue[i] = static_cast<uint8_t>(i < 155 ? i + 100 : 255);
    }
    return t;
}

// The same bytes go through each order. The first byte, 10, becomes 255 - 10 = 245 through red in
// R G B order, but 10 + 100 = 110 through blue in B G R order; the middle byte uses green in both.
// The count argument is in pixels here, not bytes as in ApplyColourCorrection.
TEST(ColourBalance, PixelOrderDecidesWhichTableEachByteUses) {
    const ColourBalanceTables t = Distinct();
    struct Case {
        const char* name;
        uint16_t order;
        Bytes out;
    };
    const Case cases[] = {
        {"scanner lines, R G B", kPixelOrderRgb, {245, 10, 130, 0, 100, 100}},
        {"bitmaps, B G R", kPixelOrderBgr, {110, 10, 225, 255, 100, 255}},
        {"any other order is R G B", 7, {245, 10, 130, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        Bytes pixels = {10, 20, 30, 255, 200, 0};
        ApplyColourBalance(pixels.data(), 2, t, c.order);
        EXPECT_EQ(pixels, c.out) << c.name;
    }
    Bytes untouched = {1, 2, 3};
    ApplyColourBalance(untouched.data(), 0, t, kPixelOrderRgb);
    ApplyColourBalance(nullptr, 5, t, kPixelOrderRgb);
    EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
}

// The file is three 256-byte tables in the order red, green, blue, with no header. Any other size
// returns 0 and resets the tables to identity, so values from an earlier file do not survive a
// refusal.
TEST(ColourBalance, OnlyAFileOfExactly768BytesReplacesTheTables) {
    Bytes file(768);
    for (size_t i = 0; i < 256; ++i) {
        file[i] = static_cast<uint8_t>(255 - i);
        file[256 + i] = static_cast<uint8_t>(i / 2);
        file[512 + i] = static_cast<uint8_t>(i < 155 ? i + 100 : 255);
    }
    ColourBalanceTables tables{};
    EXPECT_EQ(ParseColourBalanceFile(file.data(), file.size(), tables), 1);
    const ColourBalanceTables expected = Distinct();
    EXPECT_EQ(tables.red, expected.red);
    EXPECT_EQ(tables.green, expected.green);
    EXPECT_EQ(tables.blue, expected.blue);

    struct Case {
        const char* name;
        size_t size;
    };
    const Case refused[] = {{"missing", 0}, {"one byte short", 767}, {"one table only", 256}, {"one byte long", 769}};
    // The buffer is larger than the largest refused size, so 769 stays within it, and its first
    // 768 bytes are a valid file: only the size can cause the refusal.
    Bytes longer = file;
    longer.resize(1024, 0x33);
    for (const auto& c : refused) {
        ColourBalanceTables stale = Distinct();
        EXPECT_EQ(ParseColourBalanceFile(c.size ? longer.data() : nullptr, c.size, stale), 0) << c.name;
        EXPECT_EQ(stale.red, Identity()) << c.name;
        EXPECT_EQ(stale.green, Identity()) << c.name;
        EXPECT_EQ(stale.blue, Identity()) << c.name;
    }
}

// Outside batch mode the index is ignored; in batch mode it is appended without padding, and index
// 0 is written too.
TEST(ColourBalance, FileNameCarriesTheBatchIndexInBatchMode) {
    EXPECT_EQ(ColourBalanceFileName(false, 0), "COLORB.DAT");
    EXPECT_EQ(ColourBalanceFileName(false, 5), "COLORB.DAT");
    EXPECT_EQ(ColourBalanceFileName(true, 0), "COLORB0.DAT");
    EXPECT_EQ(ColourBalanceFileName(true, 12), "COLORB12.DAT");
}

TEST(ColourBalance, IdentityTablesMapEveryValueToItself) {
    ColourBalanceTables t = Distinct();
    SetIdentityColourBalance(t);
    Bytes pixels = {0, 128, 255, 1, 2, 3};
    ApplyColourBalance(pixels.data(), 2, t, kPixelOrderBgr);
    EXPECT_EQ(pixels, (Bytes{0, 128, 255, 1, 2, 3}));
}

}  // namespace

namespace {

// The preview module sends these tables; Output Matching sends the same curves as bytes.
TEST(ColourCorrection, CurveTablesAreTheOutputMatchingBytes) {
    BuildColourCorrection();
    const std::array<ToneTable, 3> tables = OutputCurveTables();
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(tables[c][i], OutputCurveByte(c, i)) << c << " " << i;
    // Fixed values back up the comparison above, which would still pass if both functions were
    // wrong in the same way.
    EXPECT_EQ(tables[0][0], 0);
    EXPECT_EQ(tables[1][16], 19);
}

}  // namespace
