/*
 * Checks how a preview scan is planned and how its result becomes a bitmap. A scanner reply goes
 * through PlanPreview, and the PreviewPlan it fills drives the rest: block reads, buffer sizes,
 * the bitmap headers and the placing of rows. Each test that uses a plan therefore asserts that
 * planning succeeded before it reads a field. The set-window and tone-table tests stand apart and
 * look at command blocks byte by byte. No state is shared, so the tests run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "prescan/preview_bitmap.h"
#include "prescan/preview_plan.h"

namespace {

// One reply and the plan expected from it. Width and height are those of the finished bitmap,
// after any halving, and rowBytes is width x 3 rounded up to a multiple of 4: 306 pixels take 918
// bytes and so 920, while 612 pixels take 1836 and need no padding.
struct PlanCase {
    const char* name;
    ImageStatusReply reply;
    bool halved;
    LineSequence sequence;
    uint32_t width, height, rowBytes;
};

TEST(PreviewPlan, SequenceAndBitmapFollowTheBaseLineRate) {
    const PlanCase cases[] = {
        {"whole bed at 1200", {918, 504, 1200, 0, 8, 16}, false, {36, 1200, 0, 8, 16}, 306, 504, 920},
        {"no delays (0xFFFF) keeps its rate for the assembly", {918, 504, 0xFFFF, 0, 8, 16}, false,
         {36, 0xFFFF, 0, 8, 16}, 306, 504, 920},
        {"50 is the current mechanism", {918, 504, 50, 0, 8, 16}, false, {36, 50, 0, 8, 16}, 306, 504, 920},
        // Scanned at 36 dpi but delivered at 72: assembled as 72 against 75, kept at 36 per inch.
        {"40 runs as 72 against 75", {1836, 1008, 40, 0, 8, 16}, true, {72, 75, 0, 8, 16}, 306, 504, 920},
        {"49 likewise", {1836, 1008, 49, 0, 8, 16}, true, {72, 75, 0, 8, 16}, 306, 504, 920},
        {"odd sizes keep their last pixel and line", {9, 5, 0, 0, 0, 0}, true, {72, 75, 0, 0, 0}, 2, 3, 8},
        {"612 x 1008 at the current rate", {1836, 1008, 1200, 0, 8, 16}, false, {36, 1200, 0, 8, 16}, 612, 1008, 1836},
    };
    for (const auto& c : cases) {
        PreviewPlan plan{};
        ASSERT_EQ(PlanPreview(c.reply, plan), 1) << c.name;
        EXPECT_EQ(plan.halved, c.halved) << c.name;
        EXPECT_EQ(plan.sequence.scanResolution, c.sequence.scanResolution) << c.name;
        EXPECT_EQ(plan.sequence.baseLineRate, c.sequence.baseLineRate) << c.name;
        EXPECT_EQ(plan.sequence.delayBlue, c.sequence.delayBlue) << c.name;
        // Counts scanned pixels, before halving: the 1836-byte lines of the 40 case give 612 here
        // although the bitmap is 306 wide.
        EXPECT_EQ(plan.pixels, c.reply.bytesPerLine / 3) << c.name;
        EXPECT_EQ(plan.width, c.width) << c.name;
        EXPECT_EQ(plan.height, c.height) << c.name;
        EXPECT_EQ(plan.bitmap.rowBytes, c.rowBytes) << c.name;
        EXPECT_EQ(plan.bitmap.offBits, 54u) << c.name;
        EXPECT_EQ(plan.imageBytes, c.rowBytes * c.height) << c.name;
        EXPECT_EQ(plan.bitmap.fileSize, c.rowBytes * c.height + 54) << c.name;
    }
}

// Red, green and blue must not be delayed in an order that puts blue before either of the others;
// equal delays are accepted, as a later test shows. A line of 2 bytes is refused because 2 / 3
// leaves no pixel.
TEST(PreviewPlan, ScansThatCannotBeMadeAreRefused) {
    const struct {
        const char* name;
        ImageStatusReply reply;
    } cases[] = {
        {"no lines", {918, 0, 1200, 0, 8, 16}},
        {"no whole pixel", {2, 504, 1200, 0, 8, 16}},
        {"blue ahead of red", {918, 504, 1200, 16, 8, 0}},
        {"blue ahead of green", {918, 504, 40, 0, 9, 8}},
    };
    for (const auto& c : cases) {
        PreviewPlan plan{};
        // A marker no case would produce, so that a write to the line count before the refusal
        // shows up.
        plan.lines = 77;
        EXPECT_EQ(PlanPreview(c.reply, plan), 0) << c.name;
        EXPECT_EQ(plan.lines, 77) << c.name << ": a refused plan is not written";
    }
}

// Independent model of the line order: a channel d steps late has delivered ceil(a (s - d) / b)
// lines after s steps (a <= b); within a step blue comes last. Raw lines up to and including the
// blue line of image line j.
uint32_t RawThroughBlue(const LineSequence& q, uint32_t j) {
    // Signed and wide, because s - d is negative for a channel that has not started yet.
    const int64_t a = q.scanResolution, b = q.baseLineRate;
    // Adding b - 1 rounds the division up. At 72 against 75, 24 steps give 24 lines and 25 steps
    // still give 24, so now and then a step delivers nothing.
    const auto fired = [&](int64_t s, int64_t d) { return a * (s - d) <= 0 ? 0 : (a * (s - d) + b - 1) / b; };
    // Blue has delivered nothing at step delayBlue. As a <= b, each further step adds at most one
    // line, so the loop stops on the very step that brings blue line j.
    int64_t s = q.delayBlue;
    while (fired(s, q.delayBlue) < j + 1) ++s;
    // Blue comes last in its step, so the red and green lines of that step are already in and
    // count too. For 72 against 75 with delays 0/8/16 and j = 0, s is 17 and the sum is 17 + 9 + 1
    // = 27.
    return static_cast<uint32_t>(fired(s, q.delayRed) + fired(s, q.delayGreen) + fired(s, q.delayBlue));
}

TEST(PreviewPlan, ReadsAndBuffersTakeTheRawLinesTheAssemblyNeeds) {
    const struct {
        const char* name;
        ImageStatusReply reply;
        bool beyondThreeAPerLine;  // the whole scan needs more than lines x 3 + 3 raw lines
    } cases[] = {
        {"1200, delays 0/8/16", {918, 504, 1200, 0, 8, 16}, false},
        {"50, delays 0/128/255", {918, 504, 50, 0, 128, 255}, true},
        {"40 (72 against 75), delays 0/8/16", {1836, 1008, 40, 0, 8, 16}, true},
        {"40, delays 0/128/255", {1836, 1008, 40, 0, 128, 255}, true},
        {"40, equal delays", {1836, 1008, 40, 255, 255, 255}, false},
    };
    for (const auto& c : cases) {
        PreviewPlan plan{};
        ASSERT_EQ(PlanPreview(c.reply, plan), 1) << c.name;
        uint32_t most = 0;
        uint32_t before = 0;
        for (uint32_t done = 0; done < plan.lines;) {
            const uint32_t lines = PreviewBlockLines(done, plan.lines);
            // A block of no lines would keep this loop from ending, hence the assert.
            ASSERT_GT(lines, 0u) << c.name;
            const uint32_t through = RawThroughBlue(plan.sequence, done + lines - 1);
            // The model counts from the start of the scan, so the previous total is taken off to
            // get this block's own share. The first block also carries the red and green lines
            // that run ahead of blue.
            most = std::max(most, through - before);
            before = through;
            done += lines;
        }
        EXPECT_EQ(plan.blockRawLines, most) << c.name;
        // After the loop `before` holds the raw lines of the whole scan.
        EXPECT_EQ(before > 3u * plan.lines + 3, c.beyondThreeAPerLine) << c.name << ": " << before << " raw lines";
        // 64 KB segments of whole lines hold the longest block.
        const uint32_t wholeLines = plan.rawBufferBytes / preview::kGranule * (preview::kGranule / plan.pixels);
        // A raw line is one channel, one byte per pixel, and may not straddle two segments: with
        // 306 pixels a 64 KB segment holds 214 lines and its last 52 bytes stay unused.
        EXPECT_GE(wholeLines, plan.blockRawLines) << c.name;
        EXPECT_EQ(plan.rawBufferBytes % preview::kGranule, 0u) << c.name;
        // The output is sized for the scan as delivered, three bytes per scanned pixel, even when
        // the bitmap is halved afterwards.
        EXPECT_GE(plan.outputBufferBytes, 3u * plan.pixels * plan.lines) << c.name;
        EXPECT_EQ(plan.outputBufferBytes % preview::kGranule, 0u) << c.name;
        // The red and green lines that run ahead of blue fit the holding area.
        const LineSequence& q = plan.sequence;
        // Counted in steps, which bounds the lines since a step brings at most one per channel.
        // Delays 0/8/16 give 16 + 1 + 8 = 25 lines.
        const uint32_t ahead = uint32_t{q.delayBlue} + 1 + (q.delayBlue - q.delayGreen);
        EXPECT_GE(plan.holdingBytes, std::max<uint32_t>(ahead * plan.pixels, preview::kHoldingAreaBytes)) << c.name;
    }
}

TEST(PreviewPlan, BlocksCoverTheScanOnce) {
    uint32_t total = 0;
    for (uint32_t done = 0; done < 1008;) {
        const uint32_t lines = PreviewBlockLines(done, 1008);
        ASSERT_GT(lines, 0u);
        ASSERT_LE(lines, preview::kBlockLines);
        done += lines;
        total += lines;
    }
    EXPECT_EQ(total, 1008u);
    // A finished scan asks for nothing more, which is how a reading loop can tell the end.
    EXPECT_EQ(PreviewBlockLines(1008, 1008), 0u);
}

TEST(PreviewWindow, WholeBedColourAtPreviewResolutionWithFilmBitsOnlyForFilm) {
    const struct {
        const char* name;
        uint32_t film;
        uint16_t source;
        uint8_t sourceByte, speed;
    } cases[] = {
        {"reflective", 0x00010003, 0, 0, 0x01},
        {"positive film, kind 3", 0x00000003, 1, 1, 0x31},
        {"negative film, kind 3, negative", 0x00010003, 2, 2, 0xB1},
        {"feeder is not a preview source", 0x00010003, 3, 0, 0x01},
        {"positive film, kind 2", 0x00000002, 1, 1, 0x21},
    };
    for (const auto& c : cases) {
        Block w{};
        // Prefilled with a value none of the checks expect, so a field left unwritten fails,
        // including those that must be 0.
        w.bytes.fill(0xEE);
        FillPreviewWindow(w, c.film, c.source);
        namespace s = cmd::set_window;
        EXPECT_EQ(w.u16(s::kLeft), 0) << c.name;
        EXPECT_EQ(w.u16(s::kTop), 0) << c.name;
        // Scaled by 36 / 1200, the two far edges give 306 and 504, the pixels and lines of the
        // whole-bed replies above.
        EXPECT_EQ(w.u16(s::kRight), 10200) << c.name;
        EXPECT_EQ(w.u16(s::kBottom), 16800) << c.name;
        EXPECT_EQ(w.u8(s::kSource), c.sourceByte) << c.name;
        EXPECT_EQ(w.u8(s::kOne), 0) << c.name;
        EXPECT_EQ(w.u8(s::kComposition), 3) << c.name;
        // For film the kind goes into the high half of the byte and the negative flag into the top
        // bit: kind 3 gives 0x30 + 0x01 = 0x31, and 0xB1 when negative. Other sources ignore the
        // film value, even when it is set.
        EXPECT_EQ(w.u8(s::kSpeed), c.speed) << c.name;
        EXPECT_EQ(w.u16(s::kResolution), 36) << c.name;
        EXPECT_EQ(w.u8(s::kBitsPerPixel), 24) << c.name;
    }
}

TEST(PreviewToneTables, RedTwiceThenGreenAndBlueWidenedWithColourKind) {
    std::array<ToneTable, 3> curves{};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 256; ++i) curves[c][i] = static_cast<uint8_t>(std::min<uint32_t>(255, i + 10 * c));
    // A steep first step in red, 0 to 7, makes the values in between visible; green and blue keep
    // their plain ramps starting at 10 and 20.
    curves[0][0] = 0;
    curves[0][1] = 7;
    ToneBlock block{};
    FillPreviewToneTables(block, curves);
    EXPECT_EQ(block.u8(cmd::send_tone_tables::kKind), 8);
    const uint8_t* tables = block.data() + cmd::send_tone_tables::kFirstCount;
    const uint8_t firstOf[4] = {0, 0, 10, 20};
    for (size_t k = 0; k < 4; ++k) {
        // Each table is a 16-bit count followed by its entries, so entry e sits at t[2 + e].
        const uint8_t* t = tables + k * cmd::send_tone_tables::kTableStride;
        EXPECT_EQ(LoadLe16(t), 1024) << k;
        EXPECT_EQ(t[2], firstOf[k]) << k;
        // Four entries per curve point leave the last three without a next point to head for; the
        // end must hold at 255.
        EXPECT_EQ(t[2 + 1023], 255) << k;
    }
    // t(0) = 0, t(1) = 7 widen to 0, 1, 3, 5, 7 in both red tables.
    for (size_t k = 0; k < 2; ++k) {
        const uint8_t* t = tables + k * cmd::send_tone_tables::kTableStride + 2;
        const uint8_t rising[] = {0, 1, 3, 5, 7};
        for (size_t e = 0; e < 5; ++e) EXPECT_EQ(t[e], rising[e]) << k << " entry " << e;
    }
}

TEST(PreviewBitmap, HeadersOfA612By1008Preview) {
    PreviewPlan plan{};
    ASSERT_EQ(PlanPreview({1836, 1008, 1200, 0, 8, 16}, plan), 1);
    // Larger than the headers, so the returned 54 is the number of bytes written and not the size
    // of the span.
    std::array<uint8_t, 60> h{};
    ASSERT_EQ(EncodePreviewHeaders(plan, h), 54u);
    const auto u32 = [&](size_t at) { return LoadLe32(h.data() + at); };
    const auto u16 = [&](size_t at) { return LoadLe16(h.data() + at); };
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(u32(2), 1836u * 1008 + 54);
    EXPECT_EQ(u32(6), 0u);  // both reserved words
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 612u);
    // A positive height marks a bitmap stored bottom row first, the order in which
    // PlacePreviewRows lays out the rows.
    EXPECT_EQ(u32(22), 1008u);
    EXPECT_EQ(u16(26), 1);
    EXPECT_EQ(u16(28), 24);
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32(at), 0u) << "compression, sizes, resolutions, colours at " << at;
    // One byte too few for both headers is refused with 0.
    EXPECT_EQ(EncodePreviewHeaders(plan, std::span<uint8_t>(h).first(53)), 0u);
}

using Bytes = std::vector<uint8_t>;

// RGB scan lines of `pixels` pixels: pixel (x, line) channel c holds base + 10 x line + 3 x x + c.
Bytes Lines(uint32_t pixels, uint32_t lines, uint8_t base) {
    Bytes out;
    for (uint32_t l = 0; l < lines; ++l)
        for (uint32_t x = 0; x < pixels; ++x)
            for (uint32_t c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(base + 10 * l + 3 * x + c));
    return out;
}

TEST(PreviewBitmap, RowsGoBottomUpInBgrAndUndeliveredRowsStayBlack) {
    PreviewPlan plan{};
    ASSERT_EQ(PlanPreview({6, 3, 1200, 0, 0, 0}, plan), 1);  // 2 pixels x 3 lines, rows of 8 bytes
    const Bytes lines = Lines(2, 3, 100);
    Bytes image(plan.imageBytes, 0);
    // The line count decides what is placed, not the size of the data: all three lines are in the
    // buffer, yet only two count as delivered.
    ASSERT_EQ(PlacePreviewRows(plan, lines, 2, image), 1);  // the third line never came
    const Bytes expected = {
        0,   0,   0,   0,   0,   0,   0, 0,   // bottom row: scanned line 2, not delivered
        112, 111, 110, 115, 114, 113, 0, 0,   // line 1
        102, 101, 100, 105, 104, 103, 0, 0,   // top row: line 0
    };
    EXPECT_EQ(image, expected);
    EXPECT_EQ(PlacePreviewRows(plan, Bytes(lines.begin(), lines.end() - 1), 3, image), 0) << "fewer bytes than lines";
    Bytes small(plan.imageBytes - 1);
    EXPECT_EQ(PlacePreviewRows(plan, lines, 3, small), 0);
}

TEST(PreviewBitmap, DoubledScansAverageEachTwoByTwoIntoOnePixel) {
    PreviewPlan plan{};
    ASSERT_EQ(PlanPreview({9, 3, 40, 0, 0, 0}, plan), 1);  // 3 pixels x 3 lines -> 2 x 2
    ASSERT_TRUE(plan.halved);
    Bytes lines = Lines(3, 3, 50);
    lines[0] = 51;  // pixel (0, 0) red: the 2 x 2 sum 51 + 53 + 60 + 63 = 227 gives 57 (56.75)
    // Not zero, so the expected zeros at the row ends prove that the padding of a filled row is
    // written.
    Bytes image(plan.imageBytes, 0xCC);
    ASSERT_EQ(PlacePreviewRows(plan, lines, 3, image), 1);
    // Top row: lines 0 and 1; bottom row: line 2 alone. The last column: pixel 2 alone.
    const Bytes expected = {
        74, 73, 72, 78, 77, 76, 0, 0,   // pixels 0 and 1 of line 2 (red 71.5 gives 72), pixel 2
        59, 58, 57, 63, 62, 61, 0, 0,   // 2 x 2 means, then pixel 2 of lines 0 and 1
    };
    // Blocks cut off at the edge are averaged over the pixels they have: red of pixel 2 is (56 +
    // 66) / 2 = 61 in the top row, and 76 unchanged in the bottom one.
    EXPECT_EQ(image, expected);
}

TEST(PreviewBitmap, DoubledScanEndedEarlyFillsOnlyTheRowsItReached) {
    PreviewPlan plan{};
    ASSERT_EQ(PlanPreview({12, 8, 40, 0, 0, 0}, plan), 1);  // 4 x 8 scanned -> 2 x 4
    const Bytes lines = Lines(4, 8, 0);
    Bytes image(plan.imageBytes, 0);
    ASSERT_EQ(PlacePreviewRows(plan, lines, 3, image), 1);  // rows 0 (lines 0, 1) and 1 (line 2 alone)
    // Four rows stored bottom up put row r at (3 - r) x rowBytes; the + 2 below picks red, the
    // third byte of a BGR pixel.
    const uint32_t row = plan.bitmap.rowBytes;
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 2 * row), Bytes(2 * row, 0)) << "rows 2 and 3 stay black";
    // The mean is 21.5, and halves round up.
    EXPECT_EQ(image[2 * row + 2], 22) << "row 1 is line 2 alone: red (20 + 23) / 2";
    EXPECT_EQ(image[3 * row + 2], 7) << "row 0: red (0 + 3 + 10 + 13) / 4 of lines 0 and 1";
}

}  // namespace
