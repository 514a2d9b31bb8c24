/*
 * The tests build packed bitmaps in memory, run row operations on them and compare the resulting
 * bytes. MakeDib sizes a block, has its header written, gets a view of its pixel rows and copies
 * the given rows in; the operations then change the block through that view, and RowOf copies a
 * row back out, padding included. Rows are numbered in memory order, so row 0 is the bottom line
 * of the image. The in-place filters depend on running from row 0 upwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acquire/native_transfer.h"
#include "files/bmp_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A packed bitmap of the given kind whose rows (memory order) are `rows`.
struct Dib {
    // The view points into this buffer. Moving a Dib keeps the pointer good because a moved vector
    // hands over its storage; a copied Dib would still view the original's bytes.
    Bytes block;
    DibView view{};
};

// lineBytes counts the pixel bytes without padding, while each entry of rows may be up to the
// padded rowBytes long; a longer one would run into the next row. The checks are EXPECT because
// ASSERT can't be used in a function that returns a value.
Dib MakeDib(ImageKind kind, uint32_t lineBytes, const std::vector<Bytes>& rows) {
    Dib d;
    d.block.resize(NativeDibBytes(kind, lineBytes, static_cast<uint32_t>(rows.size())));
    EXPECT_TRUE(WriteNativeDibHeader(d.block, kind, lineBytes, static_cast<uint32_t>(rows.size())));
    EXPECT_TRUE(DibViewOf(d.block, d.view));
    for (size_t r = 0; r < rows.size(); ++r) {
        std::copy(rows[r].begin(), rows[r].end(), d.view.rows + r * d.view.rowBytes);
    }
    return d;
}

Bytes RowOf(const Dib& d, uint32_t row) {
    const uint8_t* r = d.view.rows + size_t{row} * d.view.rowBytes;
    return Bytes(r, r + d.view.rowBytes);
}

TEST(NativeDib, GreyHundredLinesOf250PixelsTakesHeaderPaletteAndPaddedRows) {
    // 250 bytes round up to 252, the next multiple of four, and the palette takes 256 entries of 4
    // bytes, so the rows start at 40 + 1024 = 1064.
    EXPECT_EQ(NativeDibBytes(ImageKind::kGrey, 250, 100), 40u + 1024 + 100 * 252);
    Bytes block(NativeDibBytes(ImageKind::kGrey, 250, 100), 0);
    ASSERT_TRUE(WriteNativeDibHeader(block, ImageKind::kGrey, 250, 100));
    DibView v{};
    ASSERT_TRUE(DibViewOf(block, v));
    EXPECT_EQ(v.width, 250u);
    EXPECT_EQ(v.height, 100u);
    EXPECT_EQ(v.rowBytes, 252u);
    EXPECT_EQ(GetField(block, dib::kClrUsed), 256u);
    EXPECT_EQ(v.rows, block.data() + 1064);
    Bytes first(250, 7);
    PlaceDibRow(v, ImageKind::kGrey, 0, first.data(), 250);
    EXPECT_EQ(block[block.size() - 252], 7);  // the first line is the last row of the block
    // The last row starts 252 bytes before the end, so this is its byte 249, the last pixel; bytes
    // 250 and 251 are padding.
    EXPECT_EQ(block[block.size() - 3], 7);
    EXPECT_EQ(block[block.size() - 1], 0);    // padding stays zero
    Bytes tooSmall(block.size() - 1);
    EXPECT_FALSE(WriteNativeDibHeader(tooSmall, ImageKind::kGrey, 250, 100));
}

TEST(NativeDib, ColourPixelsAreStoredBlueGreenRed) {
    Dib d = MakeDib(ImageKind::kColour, 6, {Bytes(8, 0)});
    const Bytes line = {10, 20, 30, 40, 50, 60};
    PlaceDibRow(d.view, ImageKind::kColour, 0, line.data(), 6);
    EXPECT_EQ(RowOf(d, 0), (Bytes{30, 20, 10, 60, 50, 40, 0, 0}));
}

struct FilterCase {
    const char* name;
    ImageKind kind;
    uint32_t lineBytes;
    std::vector<Bytes> rows;    // memory order
    void (*filter)(const DibView&, uint32_t);
    std::vector<Bytes> expect;  // after the filter ran over rows 0, 1, ...
};

void Invert(const DibView& v, uint32_t r) { InvertDibRow(v, r); }
void Mirror(const DibView& v, uint32_t r) { MirrorDibRow(v, r); }
void Blur(const DibView& v, uint32_t r) { BlurDibRow(v, r); }
void Emboss(const DibView& v, uint32_t r) { EmbossDibRow(v, r); }

TEST(BitmapFilters, RowKernelsGiveTheirResultsAndLeavePaddingAlone) {
    // Emboss gives the sample minus its neighbour plus 128: 100 - 30 + 128 = 198, and 0 - 255 +
    // 128 = -127 is clamped to 0. Blur divides without rounding, so 80 / 9 gives 8.
    const FilterCase cases[] = {
        {"invert takes padding too", ImageKind::kGrey, 3, {{1, 2, 3, 0}}, Invert, {{254, 253, 252, 255}}},
        {"mirror grey keeps padding", ImageKind::kGrey, 3, {{1, 2, 3, 0}}, Mirror, {{3, 2, 1, 0}}},
        {"mirror colour by pixels", ImageKind::kColour, 6, {{1, 2, 3, 4, 5, 6, 0, 0}}, Mirror,
         {{4, 5, 6, 1, 2, 3, 0, 0}}},
        {"mirror line art by bits", ImageKind::kBilevel, 1, {{0x80, 0, 0, 0}}, Mirror, {{0x01, 0, 0, 0}}},
        {"blur on 1 bit changes nothing", ImageKind::kBilevel, 1, {{0xF0, 0, 0, 0}, {0x0F, 0, 0, 0}}, Blur,
         {{0xF0, 0, 0, 0}, {0x0F, 0, 0, 0}}},
        // x0: (9 x 8 of itself and the right neighbour 0) / 9 = 72 / 9; x1 sees the blurred 8.
        {"blur in place, edges count as the sample", ImageKind::kGrey, 3, {{9, 0, 0, 0}}, Blur, {{8, 0, 0, 0}}},
        // Row 0: (6 x 90 + 90 + 90 + 0) / 9 = 80; row 1 sees that 80 below it: 80 / 9.
        {"blur uses the already blurred row below", ImageKind::kGrey, 1, {{90, 0, 0, 0}, {0, 0, 0, 0}}, Blur,
         {{80, 0, 0, 0}, {8, 0, 0, 0}}},
        // Neighbour two rows on and two pixels right; outside the image the result is 128.
        {"emboss", ImageKind::kGrey, 3, {{100, 50, 50, 0}, {0, 0, 0, 0}, {9, 9, 30, 0}}, Emboss,
         {{198, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}}},
        {"emboss clamps", ImageKind::kGrey, 3, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}}, Emboss,
         {{0, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dib d = MakeDib(c.kind, c.lineBytes, c.rows);
        // Ascending order is part of the expected results: blur reads the finished row before it,
        // while emboss reads two rows ahead, which must still be unfiltered.
        for (uint32_t r = 0; r < d.view.height; ++r) c.filter(d.view, r);
        for (uint32_t r = 0; r < d.view.height; ++r) EXPECT_EQ(RowOf(d, r), c.expect[r]) << "row " << r;
    }
}

// One pass, rows from the bottom up as the transfer runs them.
void SharpenPass(const DibView& v) {
    // One object is handed to all rows of a pass, so a row can still use the original of its
    // predecessor after that was overwritten. Each image needs its own.
    SharpenRowsKept kept(v);
    for (uint32_t r = 0; r < v.height; ++r) SharpenDibRow(v, kept, r);
}

TEST(BitmapFilters, SharpenReadsTheRowsAsTheyWereAndKeepsTheBorder) {
    // Row 1 reads row 0 as it was, although row 0 ran first; 5 x 50 - (10 + 30 + 70 + 90) = 50.
    Dib d = MakeDib(ImageKind::kGrey, 3, {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}});
    // The kernel takes five times the sample minus its four diagonal neighbours; samples directly
    // beside, above or below don't count.
    SharpenPass(d.view);
    EXPECT_EQ(RowOf(d, 0), (Bytes{10, 20, 30, 0}));
    EXPECT_EQ(RowOf(d, 1), (Bytes{40, 50, 60, 0}));
    EXPECT_EQ(RowOf(d, 2), (Bytes{70, 80, 90, 0}));
    Dib e = MakeDib(ImageKind::kGrey, 3, {{0, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0}});
    SharpenPass(e.view);
    // 5 x 100 = 500 is clamped to 255.
    EXPECT_EQ(RowOf(e, 1), (Bytes{0, 255, 0, 0}));
    Dib f = MakeDib(ImageKind::kColour, 9, {Bytes(12, 0), {0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0}, Bytes(12, 0)});
    SharpenPass(f.view);
    EXPECT_EQ(RowOf(f, 1), (Bytes{0, 0, 0, 50, 100, 150, 0, 0, 0, 0, 0, 0}));
    // Row 2 reads row 1 as it was: 5 x 30 - 40 = 110 (its sharpened 200 - 30 = 170 would give 0).
    Dib g = MakeDib(ImageKind::kGrey, 4, {Bytes(4, 0), {0, 0, 40, 0}, {0, 30, 0, 0}, Bytes(4, 0)});
    SharpenPass(g.view);
    EXPECT_EQ(RowOf(g, 1), (Bytes{0, 0, 170, 0}));
    EXPECT_EQ(RowOf(g, 2), (Bytes{0, 110, 0, 0}));
}

TEST(DibView, RefusesBlocksTheirHeaderDoesNotFit) {
    Bytes block(NativeDibBytes(ImageKind::kColour, 6, 2), 0);
    ASSERT_TRUE(WriteNativeDibHeader(block, ImageKind::kColour, 6, 2));
    DibView v{};
    EXPECT_TRUE(DibViewOf(block, v));
    // Two rows of 8 bytes after the 40-byte header need 56 bytes; the header still describes them
    // when only 55 are left.
    block.pop_back();
    EXPECT_FALSE(DibViewOf(block, v));
}

}  // namespace
