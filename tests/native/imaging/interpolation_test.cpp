/*
 * Checks the enlargement of scan lines by 2, 4, 6 and 8 against slow reference code that follows
 * the rules cell by cell or bit by bit. For grey and colour, ReferenceCells fills the cells of one
 * pixel, ReferenceGroup joins them into the rows of one pair of lines, and ReferenceTransfer
 * strings the pairs together. Call runs the real function on a freshly sized buffer. The state
 * shared between calls is the CarriedLine, the last input line, which becomes the upper line of
 * the next call's first pair; tests therefore start with a fresh one or release the process-wide
 * one. Other tests cover line art, refused calls, large sizes and DoubleLinesAcross.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "acquire/acquisition.h"
#include "imaging/interpolation.h"
#include "shared/scan_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Factors 2, 4, 6 and 8 become codes 1, 2, 3 and 4. Code 0 also means x2 but is never produced
// here.
uint16_t CodeOf(uint32_t f) { return static_cast<uint16_t>(f == 2 ? 1 : f / 2); }

int Mean(int u, int v) { return (u + v) / 2; }  // both non-negative: the floor

// The f x f cells of one pixel, cell by cell as the rules state them, on a 9 x 9 sheet whose
// last used row and column hold the points outside the block.
using Sheet = std::array<std::array<int, 9>, 9>;
// P and Q are neighbouring samples of the upper line, R and S those below them. The first index of
// the sheet is the row, the second the column. Only the first f rows and columns are output; those
// at index f hold Q, R, S and their means as end points for the steps between.
Sheet ReferenceCells(int f, int P, int Q, int R, int S) {
    Sheet m{};
    // Every mean is rounded down before it is used again, so a cell depends on the path taken to
    // it. With P = 0, Q = 1 and S = 3, PQ is 0 and PS is 1, and their mean is 0, whereas (2P + Q +
    // S) / 4 would give 1.
    const int PQ = Mean(P, Q), PR = Mean(P, R), PS = Mean(P, S), QS = Mean(Q, S), RS = Mean(R, S);
    if (f == 2) {
        m[0][0] = P, m[0][1] = PQ, m[1][0] = PR, m[1][1] = PS;
    } else if (f == 4) {
        m[0] = {P, Mean(P, PQ), PQ, Mean(PQ, Q)};
        m[1] = {Mean(P, PR), Mean(P, PS), Mean(PQ, PS), Mean(PQ, QS)};
        m[2] = {PR, Mean(PR, PS), PS, Mean(PS, QS)};
        m[3] = {Mean(PR, R), Mean(PR, RS), Mean(PS, RS), Mean(PS, S)};
    } else if (f == 6) {
        // Puts the points at one and two thirds of the way from u to v into two cells. From 10 to
        // 5 the step is -5 / 3 = -1, giving 9 and 8; a step rounded down to -2 would give 8 and 6.
        auto thirds = [&m](int r1, int c1, int r2, int c2, int u, int v) {
            const int t = (v - u) / 3;  // C++ division truncates toward zero, as required
            m[r1][c1] = u + t;
            m[r2][c2] = u + 2 * t;
        };
        m[0][0] = P, m[0][3] = PQ, m[3][0] = PR, m[3][3] = PS;
        m[0][6] = Q, m[3][6] = QS, m[6][0] = R, m[6][3] = RS, m[6][6] = S;
        thirds(0, 1, 0, 2, P, PQ);
        thirds(0, 4, 0, 5, PQ, Q);
        thirds(3, 1, 3, 2, PR, PS);
        thirds(3, 4, 3, 5, PS, QS);
        thirds(1, 0, 2, 0, P, PR);
        // Fills rows 1 and 2 downwards from row 0 to row 3, so the thirds across those two rows
        // must already be in place.
        for (int k = 1; k <= 5; ++k) thirds(1, k, 2, k, m[0][k], m[3][k]);
        thirds(4, 0, 5, 0, PR, R);
        thirds(4, 3, 5, 3, PS, RS);
        // Rows 4 and 5 are filled across from column 0 to column 3, which the two calls before
        // have just set for these rows.
        thirds(4, 1, 4, 2, m[4][0], m[4][3]);
        thirds(5, 1, 5, 2, m[5][0], m[5][3]);
        // The lower right quarter is built from its diagonal, PS to S. The two cells off the
        // diagonal follow as means of a finished neighbour and the diagonal's second point, (5,5).
        thirds(4, 4, 5, 5, PS, S);
        m[4][5] = Mean(m[3][5], m[5][5]);
        m[5][4] = Mean(m[5][3], m[5][5]);
    } else {
        m[0][0] = P, m[0][4] = PQ, m[4][0] = PR, m[4][4] = PS;
        m[0][8] = Q, m[4][8] = QS, m[8][0] = R, m[8][4] = RS, m[8][8] = S;
        // From here the grid is refined from a spacing of 4 to 2 and then to 1. Each step reads
        // cells set by earlier ones, and a cell read too soon would still hold the sheet's initial
        // 0.
        m[0][2] = Mean(m[0][0], m[0][4]);
        m[0][6] = Mean(m[0][4], m[0][8]);
        m[4][2] = Mean(m[4][0], m[4][4]);
        m[4][6] = Mean(m[4][4], m[4][8]);
        m[2][0] = Mean(m[0][0], m[4][0]);
        m[6][0] = Mean(m[4][0], m[8][0]);
        m[2][4] = Mean(m[0][4], m[4][4]);
        m[6][4] = Mean(m[4][4], m[8][4]);
        // The middle of each 4 x 4 quarter is the mean of its upper left and lower right corners
        // only; the other two corners have no part in it.
        m[2][2] = Mean(m[0][0], m[4][4]);
        m[2][6] = Mean(m[0][4], m[4][8]);
        m[6][2] = Mean(m[4][0], m[8][4]);
        m[6][6] = Mean(m[4][4], m[8][8]);
        for (int r : {0, 4})
            for (int c = 1; c < 8; c += 2) m[r][c] = Mean(m[r][c - 1], m[r][c + 1]);
        for (int c : {0, 4})
            for (int r = 1; r < 8; r += 2) m[r][c] = Mean(m[r - 1][c], m[r + 1][c]);
        m[1][1] = Mean(m[0][0], m[2][2]);
        m[3][3] = Mean(m[2][2], m[4][4]);
        m[1][5] = Mean(m[0][4], m[2][6]);
        m[3][7] = Mean(m[2][6], m[4][8]);
        m[5][1] = Mean(m[4][0], m[6][2]);
        m[7][3] = Mean(m[6][2], m[8][4]);
        m[5][5] = Mean(m[4][4], m[6][6]);
        m[7][7] = Mean(m[6][6], m[8][8]);
        // Column 7 is left out because its right neighbour in column 8 is set only in rows 0, 4
        // and 8. In rows 2 and 6 it would be averaged with 0.
        for (int r : {2, 6})
            for (int c : {1, 3, 5}) m[r][c] = Mean(m[r][c - 1], m[r][c + 1]);
        // Row 7 is left out for the same reason: row 8 has no values in columns 2 and 6.
        for (int c : {2, 6})
            for (int r : {1, 3, 5}) m[r][c] = Mean(m[r - 1][c], m[r + 1][c]);
        m[1][3] = Mean(m[0][3], m[2][3]);
        m[3][1] = Mean(m[2][1], m[4][1]);
        m[3][5] = Mean(m[2][5], m[4][5]);
        m[5][3] = Mean(m[4][3], m[6][3]);
        // Column 7 is filled from above and below instead. The next line needs this cell, just as
        // (7,1) needs (7,2).
        m[2][7] = Mean(m[0][7], m[4][7]);
        m[1][7] = Mean(m[0][7], m[2][7]);
        m[7][2] = Mean(m[7][0], m[7][4]);
        m[7][1] = Mean(m[7][0], m[7][2]);
        auto quarters = [&m](int r1, int c1, int r2, int c2, int u, int v) {
            int d = v - u;
            // Plain division would truncate a negative difference toward zero. From 1 to 0 the
            // difference is -1 and the floor of its quarter is -(4 / 4) = -1, not 0.
            d = d >= 0 ? d / 4 : -((-d + 3) / 4);  // floor of the quarter
            // Two floored steps can overshoot: from 1 to 0 they give 0 and then -1, which is
            // raised to 0. No upper limit is needed, since for a rising pair two steps cover at
            // most half the difference.
            m[r1][c1] = std::max(u + d, 0);
            m[r2][c2] = std::max(u + 2 * d, 0);
        };
        quarters(5, 7, 6, 7, m[4][7], m[7][7]);
        quarters(7, 5, 7, 6, m[7][4], m[7][7]);
    }
    return m;
}

// f rows from one upper and one lower line of `pixels` pixels of `channels` bytes.
std::vector<Bytes> ReferenceGroup(int f, int channels, const Bytes& upper, const Bytes& lower) {
    const size_t pixels = upper.size() / channels;
    std::vector<Bytes> rows(f, Bytes(upper.size() * f));
    for (size_t x = 0; x < pixels; ++x)
        for (int ch = 0; ch < channels; ++ch) {
            // Q and S are taken `channels` bytes further on, so each colour is interpolated with
            // the same colour of the next pixel.
            const size_t i = x * channels + ch;
            const bool last = x + 1 == pixels;
            // The last pixel has no right neighbour. The condition keeps the reads at i + channels
            // inside the line, and the empty sheet is not used: all f x f cells take the upper
            // value.
            const Sheet m = last ? Sheet{}
                                 : ReferenceCells(f, upper[i], upper[i + channels], lower[i], lower[i + channels]);
            for (int r = 0; r < f; ++r)
                for (int k = 0; k < f; ++k)
                    rows[r][(x * f + k) * channels + ch] = static_cast<uint8_t>(last ? upper[i] : m[r][k]);
        }
    return rows;
}

// The rows a whole transfer must give: input line j paired with the line before it, the first
// line with itself.
Bytes ReferenceTransfer(int f, int channels, const std::vector<Bytes>& lines) {
    // Lines A, B and C give the pairs (A, A), (A, B) and (B, C), so n lines give f x n rows and
    // the last line appears only as a lower line.
    Bytes out;
    for (size_t j = 0; j < lines.size(); ++j)
        for (const Bytes& row : ReferenceGroup(f, channels, lines[j == 0 ? 0 : j - 1], lines[j]))
            out.insert(out.end(), row.begin(), row.end());
    return out;
}

std::vector<Bytes> RandomLines(size_t count, size_t bytes, uint32_t seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so a failing case gives the
    // same bytes on every run.
    std::mt19937 gen(seed);
    std::vector<Bytes> lines(count, Bytes(bytes));
    for (Bytes& l : lines)
        for (uint8_t& b : l) b = static_cast<uint8_t>(gen());
    return lines;
}

Bytes Concat(const std::vector<Bytes>& lines, size_t from, size_t count) {
    Bytes out;
    for (size_t i = from; i < from + count; ++i) out.insert(out.end(), lines[i].begin(), lines[i].end());
    return out;
}

// Runs one call and returns its output (empty when refused).
Bytes Call(CarriedLine& carried, uint32_t f, uint16_t scanMode, uint16_t kind, const Bytes& in,
          uint16_t pixels, uint16_t lines) {
    // Filled with 0xA5 so that a byte the call fails to write is unlikely to match the expected
    // row, as a zero might.
    Bytes out(InterpolatedOutputBytes(CodeOf(f), kind, scanMode, pixels, lines), 0xA5);
    if (!InterpolateLines(carried, CodeOf(f), scanMode, kind, in, out, pixels, lines)) return {};
    return out;
}

Bytes Row(const Bytes& out, size_t rowBytes, size_t row) {
    return Bytes(out.begin() + row * rowBytes, out.begin() + (row + 1) * rowBytes);
}

TEST(InterpolationGrey, TwoLinesTimesTwoGiveTheWorkedRowsAndHoldTheSecondLine) {
    CarriedLine carried;
    const Bytes in = {68, 32, 130, 60, 253, 230, 241, 194};
    const Bytes out = Call(carried, 2, kModeGrey, kInterpolateEightBit, in, 4, 2);
    ASSERT_EQ(out.size(), 4u * 8u);
    const Bytes top = {68, 50, 32, 81, 130, 95, 60, 60};
    EXPECT_EQ(Row(out, 8, 0), top);
    EXPECT_EQ(Row(out, 8, 1), top);
    // Row 2 is the upper row of the second pair. At x2 that row is made from the upper line alone,
    // so it repeats the first two.
    EXPECT_EQ(Row(out, 8, 2), top);
    // The lower row of the pair: 160 = (68 + 253) / 2 is straight down and 149 = (68 + 230) / 2 is
    // the diagonal, both rounded down. The last pixel keeps the upper line's 60.
    EXPECT_EQ(Row(out, 8, 3), (Bytes{160, 149, 131, 136, 185, 162, 60, 60}));
    EXPECT_EQ(carried.bytes, (Bytes{253, 230, 241, 194}));
}

struct LineArtCase {
    uint32_t f;
    Bytes widened;
};

TEST(InterpolationLineArt, EveryBitBecomesFBitsOnFIdenticalRows) {
    // Widened forms of 0x44, whose bits 1 and 5 are set, counted from the left. At x6 they become
    // bits 6 to 11 and 30 to 35, which cross byte borders: 03 F0, then 03 F0 again.
    const std::vector<LineArtCase> cases = {
        {2, {0x30, 0x30}},
        {4, {0x0F, 0x00, 0x0F, 0x00}},
        {6, {0x03, 0xF0, 0x00, 0x03, 0xF0, 0x00}},
        {8, {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00}},
    };
    for (const LineArtCase& c : cases) {
        SCOPED_TRACE(c.f);
        CarriedLine carried;
        // Two lines: 0x44 and 0x80; the second checks the rows land in line order.
        const Bytes out = Call(carried, c.f, kModeLineArt, kInterpolateOneBit, {0x44, 0x80}, 8, 2);
        // Eight pixels are one input byte, so a row has f bytes, and two lines give 2 x f rows.
        ASSERT_EQ(out.size(), 2u * c.f * c.f);
        for (uint32_t r = 0; r < c.f; ++r) EXPECT_EQ(Row(out, c.f, r), c.widened);
        // 0x80 has only its first bit set, so the first f bits of the row are set: 0xC0 at x2, and
        // 0xFC followed by zeros at x6.
        Bytes high(c.f, 0x00);
        for (uint32_t bit = 0; bit < c.f; ++bit) high[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        for (uint32_t r = c.f; r < 2 * c.f; ++r) EXPECT_EQ(Row(out, c.f, r), high);
        EXPECT_TRUE(carried.bytes.empty());  // 1-bit data carries nothing
    }
}

TEST(InterpolationLineArt, UnusedLowBitsOfTheLastByteAreWidenedToo) {
    CarriedLine carried;
    // 3 pixels, but the byte's low bits are set: they are widened like pixels.
    const Bytes out = Call(carried, 2, kModeLineArt, kInterpolateOneBit, {0x0F}, 3, 1);
    // Three pixels at x2 would fit into six bits, but the row has two bytes: its length follows
    // the input bytes, not the pixels.
    EXPECT_EQ(Row(out, 2, 0), (Bytes{0x00, 0xFF}));
}

// Line art widened bit by bit as the rule states it: bit b of the line becomes bits f b .. f b + f - 1.
Bytes ReferenceWidened(const Bytes& line, uint32_t f) {
    Bytes out(line.size() * f, 0);
    // Bits are numbered from the left, with bit 0 the highest bit of byte 0.
    for (size_t b = 0; b < line.size() * 8; ++b)
        if ((line[b / 8] >> (7 - b % 8)) & 1)
            for (uint32_t j = 0; j < f; ++j) {
                const size_t o = b * f + j;
                out[o / 8] = static_cast<uint8_t>(out[o / 8] | (0x80 >> (o % 8)));
            }
    return out;
}

TEST(InterpolationLineArt, RandomLinesOfEveryLengthAndOffsetMatchTheBitRule) {
    // The widening works on 16 input bytes at a time: lengths around and across that, and buffers
    // at every offset from an aligned address, as exactly sized windows for the sanitizers.
    std::vector<uint16_t> lengths;
    for (uint16_t n = 1; n <= 40; ++n) lengths.push_back(n);
    for (uint16_t n : {47, 48, 49, 63, 64, 65, 100, 637}) lengths.push_back(n);
    uint32_t seed = 500;
    for (uint32_t f : {2u, 4u, 6u, 8u})
        for (uint16_t bytes : lengths) {
            const uint16_t lineCount = static_cast<uint16_t>(1 + seed % 3);
            const auto lines = RandomLines(lineCount, bytes, seed++);
            Bytes expected;
            for (const Bytes& line : lines) {
                const Bytes wide = ReferenceWidened(line, f);
                for (uint32_t r = 0; r < f; ++r) expected.insert(expected.end(), wide.begin(), wide.end());
            }
            const Bytes joined = Concat(lines, 0, lineCount);
            // The seed has already moved on by one here. The 48 lengths therefore take every
            // factor through all 16 offsets three times.
            const size_t offset = seed % 16;
            SCOPED_TRACE(::testing::Message() << "f=" << f << " bytes=" << bytes << " offset=" << offset);
            std::vector<uint8_t> in(joined.size() + offset);
            std::copy(joined.begin(), joined.end(), in.begin() + static_cast<std::ptrdiff_t>(offset));
            std::vector<uint8_t> out(expected.size() + offset, 0xA5);
            CarriedLine carried;
            ASSERT_EQ(InterpolateLines(carried, CodeOf(f), kModeLineArt, kInterpolateOneBit, std::span(in).subspan(offset),
                                       std::span(out).subspan(offset), static_cast<uint16_t>(bytes * 8), lineCount),
                      1);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + static_cast<std::ptrdiff_t>(offset)));
            // The window ends where the buffer ends, so a write past the end leaves the allocation
            // and is a matter for the sanitizers. A write before the window lands in these bytes
            // and shows here.
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(offset),
                                    [](uint8_t b) { return b == 0xA5; }));
        }
}

TEST(InterpolationSixAndEight, ThirdsTruncateTowardTheFirstPoint) {
    CarriedLine carried;
    // One line [10, 0]: pixel 0 has P = R = 10, Q = S = 0.
    const Bytes out = Call(carried, 6, kModeGrey, kInterpolateEightBit, {10, 0}, 2, 1);
    // The half-way point is (10 + 0) / 2 = 5. Both halves fall by 5, and -5 / 3 truncates to -1,
    // giving 10, 9, 8 and then 5, 4, 3.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{10, 9, 8, 5, 4, 3}));
}

TEST(InterpolationSixAndEight, EightUsesFloorQuartersNeverBelowZeroNearTheLowerRightCorner) {
    CarriedLine carried;
    // Group 1 pairs [2, 2] over [2, 0]: P = Q = R = 2, S = 0, so (7,4) = 1 and (7,7) = 0.
    const Bytes out = Call(carried, 8, kModeGrey, kInterpolateEightBit, {2, 2, 2, 0}, 2, 2);
    // Rows are 2 x 8 = 16 bytes wide and each pair of lines gives 8 rows, so this is the last row
    // of the second pair.
    const Bytes row7 = Row(out, 16, 8 + 7);
    EXPECT_EQ(row7[4], 1);
    // From (7,4) = 1 to (7,7) = 0 the floored quarter is -1. That gives 0 here and -1, raised to
    // 0, in the next cell. Truncation would leave both at 1.
    EXPECT_EQ(row7[5], 0);
    EXPECT_EQ(row7[6], 0);
    EXPECT_EQ(row7[7], 0);
}

// `channels` is the number of bytes per pixel the reference code uses and has to agree with the
// scan mode: 1 for grey, 3 for colour.
struct FactorCase {
    uint32_t f;
    uint16_t scanMode;
    int channels;
};
const std::vector<FactorCase> kFactorCases = {
    {2, kModeGrey, 1}, {4, kModeGrey, 1}, {6, kModeGrey, 1}, {8, kModeGrey, 1},
    {2, kModeColour, 3}, {4, kModeColour, 3}, {6, kModeColour, 3}, {8, kModeColour, 3},
};

TEST(InterpolationCells, EveryFactorMatchesTheCellRulesInGreyAndColour) {
    for (const FactorCase& c : kFactorCases) {
        SCOPED_TRACE(::testing::Message() << "f=" << c.f << " channels=" << c.channels);
        const uint16_t pixels = 7;
        const auto lines = RandomLines(5, pixels * c.channels, c.f * 31 + c.channels);
        CarriedLine carried;
        const Bytes out = Call(carried, c.f, c.scanMode, kInterpolateEightBit, Concat(lines, 0, 5), pixels, 5);
        EXPECT_EQ(out, ReferenceTransfer(c.f, c.channels, lines));
        // After a multi-line call the carry is the last input line as it came in, not an enlarged
        // row.
        EXPECT_EQ(carried.bytes, lines.back());
    }
}

TEST(InterpolationCells, ExtremeValuesStayInRange) {
    // Alternating 0 and 255 drive every difference to its limit.
    for (const FactorCase& c : kFactorCases) {
        SCOPED_TRACE(::testing::Message() << "f=" << c.f << " channels=" << c.channels);
        std::vector<Bytes> lines(3, Bytes(6 * c.channels));
        // A checkerboard over pixels and lines, with all channels of a pixel alike. In every pair
        // of different lines P equals S, and Q equals R at the opposite extreme.
        for (size_t j = 0; j < lines.size(); ++j)
            for (size_t i = 0; i < lines[j].size(); ++i) lines[j][i] = ((i / c.channels + j) % 2) ? 255 : 0;
        CarriedLine carried;
        const Bytes out = Call(carried, c.f, c.scanMode, kInterpolateEightBit, Concat(lines, 0, 3), 6, 3);
        EXPECT_EQ(out, ReferenceTransfer(c.f, c.channels, lines));
    }
}

TEST(InterpolationCells, ColourScanModeForcesColourWhateverTheDataKind) {
    // Twelve bytes per line are four pixels of three bytes, the layout the scan mode asks for
    // although the call names the one-bit kind.
    const auto lines = RandomLines(2, 3 * 4, 7);
    CarriedLine carried;
    const Bytes out = Call(carried, 4, kModeColour, kInterpolateOneBit, Concat(lines, 0, 2), 4, 2);
    EXPECT_EQ(out, ReferenceTransfer(4, 3, lines));
}

TEST(InterpolationCells, LastPixelIsAFlatBlockEvenWhereTheLowerLineDiffers) {
    for (uint32_t f : {2u, 4u, 6u, 8u}) {
        SCOPED_TRACE(f);
        CarriedLine carried;
        // The second pair has 40 above 250 at its last pixel. The 250 must not show anywhere in
        // that pixel's block, not even in its lowest row.
        const Bytes out = Call(carried, f, kModeGrey, kInterpolateEightBit, {0, 40, 200, 250}, 2, 2);
        for (uint32_t r = 0; r < 2 * f; ++r)
            for (uint32_t k = f; k < 2 * f; ++k) EXPECT_EQ(out[r * 2 * f + k], 40) << r << "," << k;
    }
}

TEST(InterpolationCarry, OneLineFirstCallInterpolatesTheLineWithItselfAndBecomesTheCarriedLine) {
    for (uint32_t f : {2u, 4u, 6u, 8u}) {
        SCOPED_TRACE(f);
        CarriedLine carried;
        const Bytes line = {68, 32, 130, 60};
        const Bytes out = Call(carried, f, kModeGrey, kInterpolateEightBit, line, 4, 1);
        ASSERT_EQ(out.size(), f * f * 4u);
        const auto expected = ReferenceGroup(f, 1, line, line);
        for (uint32_t r = 0; r < f; ++r) EXPECT_EQ(Row(out, f * 4, r), expected[r]) << r;
        // Up to x6 the rows are all alike; the x8 quarter cells of the lower right differ.
        if (f <= 6)
            for (uint32_t r = 1; r < f; ++r) EXPECT_EQ(Row(out, f * 4, r), Row(out, f * 4, 0)) << r;
        EXPECT_EQ(carried.bytes, line);
    }
}

TEST(InterpolationCarry, LaterOneLineCallPairsTheLineWithTheCarriedLine) {
    // A one-line block in the middle of a transfer must not skip the line waiting in the carry.
    CarriedLine carried;
    const Bytes a = {10, 200, 30}, b = {250, 0, 90};
    ASSERT_FALSE(Call(carried, 2, kModeGrey, kInterpolateEightBit, a, 3, 1).empty());
    const Bytes out = Call(carried, 2, kModeGrey, kInterpolateEightBit, b, 3, 1);
    // The upper row comes from `a` alone: 10, 105, 200, 115, 30, 30. The lower row mixes both
    // lines: 130, 5, 100, 145, 30, 30.
    const auto expected = ReferenceGroup(2, 1, a, b);
    EXPECT_EQ(Row(out, 6, 0), expected[0]);
    EXPECT_EQ(Row(out, 6, 1), expected[1]);
    EXPECT_EQ(carried.bytes, b);
}

TEST(InterpolationCarry, ChangedLineWidthReseedsTheCarriedLineWithTheNewFirstLine) {
    CarriedLine carried;
    // Leaves a carried line of four bytes, which cannot be paired with the three-byte lines that
    // follow. The next call must then act as at the start of a transfer, with the pairs (0, 0) and
    // (0, 1).
    ASSERT_FALSE(Call(carried, 2, kModeGrey, kInterpolateEightBit, {1, 2, 3, 4}, 4, 1).empty());
    const auto lines = RandomLines(2, 3, 11);
    const Bytes out = Call(carried, 2, kModeGrey, kInterpolateEightBit, Concat(lines, 0, 2), 3, 2);
    EXPECT_EQ(out, ReferenceTransfer(2, 1, lines));
}

TEST(InterpolationCarry, ReleasedCarryStartsTheNextTransferWithItsOwnFirstLine) {
    // The process-wide carry of the drivers: releasing it makes line 0 pair with itself again.
    const auto lines = RandomLines(2, 5, 3);
    Bytes out(InterpolatedOutputBytes(1, kInterpolateEightBit, 0, 5, 1));
    // This overload takes neither factor nor scan mode, so both are set through the process-wide
    // settings.
    g_settings.dpiScale = interp::kDefault;  // treated as x2
    g_settings.scanMode = kModeGrey;
    // The carry outlives a single test, so it is released first to be rid of any earlier line, and
    // again at the end so that later tests start empty.
    ReleaseCarriedLine();
    ASSERT_EQ(InterpolateLines(kInterpolateEightBit, lines[0], out, 5, 1), 1);
    ReleaseCarriedLine();
    ASSERT_EQ(InterpolateLines(kInterpolateEightBit, lines[1], out, 5, 1), 1);
    // The first x2 row depends on the upper line alone, so it is enough to tell which line was
    // paired: a carry still in place would give the row of lines[0].
    EXPECT_EQ(Row(out, 10, 0), ReferenceGroup(2, 1, lines[1], lines[1])[0]);
    ReleaseCarriedLine();
}

TEST(InterpolationTransfer, NLinesInAnyBlocksGiveFTimesNLinesSameAsOneBlock) {
    // Each split adds up to the 12 lines of the transfer. Single lines stand at the start, in the
    // middle and throughout.
    const std::vector<std::vector<uint16_t>> splits = {
        {12}, {1, 11}, {2, 1, 1, 3, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {5, 7}};
    for (const FactorCase& c : kFactorCases) {
        const uint16_t pixels = 9;
        const auto lines = RandomLines(12, pixels * c.channels, c.f + 100 * c.channels);
        const Bytes expected = ReferenceTransfer(c.f, c.channels, lines);
        for (const auto& split : splits) {
            SCOPED_TRACE(::testing::Message() << "f=" << c.f << " ch=" << c.channels << " blocks=" << split.size());
            // One carry serves all blocks of a split and is new for the next split. It is what
            // joins the last line of a block to the first line of the following one.
            CarriedLine carried;
            Bytes all;
            size_t from = 0, rows = 0;
            for (uint16_t n : split) {
                const Bytes out = Call(carried, c.f, c.scanMode, kInterpolateEightBit, Concat(lines, from, n), pixels, n);
                ASSERT_EQ(out.size(), size_t{c.f} * n * c.f * pixels * c.channels);
                rows += out.size() / (c.f * pixels * c.channels);
                all.insert(all.end(), out.begin(), out.end());
                from += n;
            }
            EXPECT_EQ(rows, c.f * lines.size());
            EXPECT_EQ(all, expected);
            // The first f rows come from line 0 alone.
            const auto own = ReferenceGroup(c.f, c.channels, lines[0], lines[0]);
            for (uint32_t r = 0; r < c.f; ++r) EXPECT_EQ(Row(all, c.f * pixels * c.channels, r), own[r]);
        }
    }
}

TEST(InterpolationCells, RandomLinesOfEveryLengthAndOffsetMatchTheCellRules) {
    // The kernel works on blocks of many pixels at once: widths around and across the block size
    // (1 pixel, odd widths, one pixel either side of a block boundary) and buffers that start at
    // every offset from an aligned address must all give the cell rules' rows, the last pixel too.
    std::vector<uint16_t> widths;
    for (uint16_t w = 1; w <= 20; ++w) widths.push_back(w);
    for (uint16_t w : {31, 32, 33, 63, 64, 65, 66, 127, 128, 129, 130, 191, 193, 257, 1001}) widths.push_back(w);
    uint32_t seed = 1;
    for (const FactorCase& c : kFactorCases)
        for (uint16_t pixels : widths) {
            const uint16_t lineCount = 3;
            const auto lines = RandomLines(lineCount, size_t{pixels} * c.channels, seed++);
            const Bytes expected = ReferenceTransfer(c.f, c.channels, lines);
            const Bytes joined = Concat(lines, 0, lineCount);
            // There are 35 widths, so the offsets shift by three from one factor case to the next,
            // and a given width meets a different offset in each of the eight cases.
            const size_t offset = seed % 16;
            SCOPED_TRACE(::testing::Message() << "f=" << c.f << " channels=" << c.channels << " pixels=" << pixels
                                              << " offset=" << offset);
            // Exactly sized windows into larger buffers, so that the sanitizers catch any access
            // past either end of the input or the output.
            std::vector<uint8_t> in(joined.size() + offset);
            std::copy(joined.begin(), joined.end(), in.begin() + static_cast<std::ptrdiff_t>(offset));
            std::vector<uint8_t> out(expected.size() + offset, 0xA5);
            CarriedLine carried;
            ASSERT_EQ(InterpolateLines(carried, CodeOf(c.f), c.scanMode, kInterpolateEightBit,
                                       std::span(in).subspan(offset), std::span(out).subspan(offset), pixels,
                                       lineCount),
                      1);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + static_cast<std::ptrdiff_t>(offset)));
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(offset),
                                    [](uint8_t b) { return b == 0xA5; }));
        }
}

TEST(InterpolationAcross, DoublingALineIsTheFirstRowOfTimesTwoWithItself) {
    // Lines into output lines wider than the doubled line: the bytes past it stay untouched.
    uint32_t seed = 900;
    for (uint32_t colour : {0u, 1u})
        for (uint16_t pixels : {1, 2, 15, 16, 17, 18, 33, 100, 1001}) {
            SCOPED_TRACE(::testing::Message() << "colour=" << colour << " pixels=" << pixels);
            const int channels = colour ? 3 : 1;
            const size_t lineBytes = size_t{pixels} * channels;
            const uint16_t lineCount = 3;
            const auto lines = RandomLines(lineCount, lineBytes, seed++);
            // Five spare bytes per output line set the line distance apart from the doubled width,
            // so a function that packed its lines tightly would fail.
            const size_t outLine = 2 * lineBytes + 5;
            Bytes out(outLine * lineCount, 0xA5);
            ASSERT_EQ(DoubleLinesAcross(Concat(lines, 0, lineCount), out, colour, pixels, lineCount, outLine), 1);
            for (uint16_t j = 0; j < lineCount; ++j) {
                const Bytes row = ReferenceGroup(2, channels, lines[j], lines[j])[0];
                EXPECT_TRUE(std::equal(row.begin(), row.end(), out.begin() + static_cast<std::ptrdiff_t>(j * outLine))) << j;
                EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(j * outLine + 2 * lineBytes),
                                out.begin() + static_cast<std::ptrdiff_t>((j + 1) * outLine)),
                          Bytes(5, 0xA5));
            }
        }
    // Refusals write nothing: zero sizes, output lines shorter than the doubled line, short buffers.
    const Bytes in(12, 7);
    Bytes out(48, 0xA5);
    // Each call breaks one rule and keeps the others. In the third, 12 grey pixels double to 24
    // bytes and do not fit into lines of 23; in the last, the 12 input bytes are enough and only
    // the output is short.
    EXPECT_EQ(DoubleLinesAcross(in, out, 0, 0, 1, 24), 0);
    EXPECT_EQ(DoubleLinesAcross(in, out, 0, 12, 0, 24), 0);
    EXPECT_EQ(DoubleLinesAcross(in, out, 0, 12, 1, 23), 0);
    EXPECT_EQ(DoubleLinesAcross(in, out, 1, 4, 2, 24), 0);  // two colour lines need 24 input bytes
    EXPECT_EQ(DoubleLinesAcross(in, out, 0, 6, 2, 25), 0);  // two output lines need 50 bytes
    EXPECT_EQ(out, Bytes(48, 0xA5));
}

struct RefusalCase {
    const char* name;
    uint16_t code;
    uint16_t pixels;
    uint16_t lines;
    size_t inBytes;
    size_t outBytes;
};

TEST(InterpolationRefusals, BadCallsWriteNothingAndKeepTheCarry) {
    // Eight input bytes are exactly two grey lines of four pixels, so three lines need 12. At x2
    // the output needs 2 x 2 rows of 8 bytes, 32 in all, and at x8 16 rows of 32 bytes, 512 in
    // all.
    const std::vector<RefusalCase> cases = {
        {"standard-list code", 5, 4, 2, 8, 4096},
        {"unknown code", 9, 4, 2, 8, 4096},
        {"zero pixels", 1, 0, 2, 8, 4096},
        {"zero lines", 1, 4, 0, 8, 4096},
        {"input shorter than the lines", 1, 4, 3, 8, 4096},
        {"output one byte short", 1, 4, 2, 8, 2 * 2 * 2 * 4 - 1},
        {"x8 output one byte short", 4, 4, 2, 8, 8 * 2 * 32 - 1},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The carry has the width of the lines in most cases, so a call that went ahead would use
        // and replace it. Finding it unchanged shows that the checks come before any state is
        // touched.
        CarriedLine carried{{9, 9, 9, 9}};
        const Bytes in(c.inBytes, 50);
        Bytes out(c.outBytes, 0xA5);
        EXPECT_EQ(InterpolateLines(carried, c.code, kModeGrey, kInterpolateEightBit, in, out, c.pixels, c.lines), 0);
        EXPECT_EQ(out, Bytes(c.outBytes, 0xA5));
        EXPECT_EQ(carried.bytes, (Bytes{9, 9, 9, 9}));
    }
}

TEST(InterpolationSizes, WideSizesDoNotWrap) {
    // 8 x 16800 rows of 8 x 127998-byte colour lines: far beyond 32 bits.
    EXPECT_EQ(InterpolatedOutputBytes(4, kInterpolateEightBit, kModeColour, 42666, 16800), 137623449600ull);
    // 65535 one-bit pixels fill 8191 bytes and seven more bits, which rounds up to 8192.
    EXPECT_EQ(InterpolationInputLineBytes(kInterpolateOneBit, kModeLineArt, 65535), 8192u);
    EXPECT_EQ(InterpolationInputLineBytes(kInterpolateEightBit, kModeColour, 65535), 196605u);
    // A line longer than 16 bits of bytes is still one line, and a short buffer is refused.
    CarriedLine carried;
    // The input is exactly one full line of 65535 x 3 bytes, so only the one-byte output can cause
    // the refusal. In 16 bits the line length would shrink to 65533.
    const Bytes in(196605, 1);
    Bytes out(1);
    EXPECT_EQ(InterpolateLines(carried, 1, kModeColour, kInterpolateEightBit, in, out, 65535, 1), 0);
    EXPECT_TRUE(carried.bytes.empty());
}

TEST(InterpolationSizes, FactorsOfTheCodes) {
    // Codes 0 and 1 both mean x2. Codes 5 and 6 give 0, the mark of a code without a factor, and a
    // call with code 5 is refused.
    const std::vector<std::pair<uint16_t, uint32_t>> cases = {{0, 2}, {1, 2}, {2, 4}, {3, 6}, {4, 8}, {5, 0}, {6, 0}};
    for (const auto& [code, f] : cases) EXPECT_EQ(InterpolationFactor(code), f) << code;
}

}  // namespace
