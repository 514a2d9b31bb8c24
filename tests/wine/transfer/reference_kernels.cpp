/*
 * Computes the expected samples in plain integer arithmetic, one sample at a time. A Lines image
 * is changed where it lies or enlarged into a new one by Widen and Interpolate; DibOf turns it
 * into a padded bottom-up Dib, which the Dib functions then change. SmoothLines, SharpenLines and
 * DibBlur feed on neighbours they have already written, so their loop order is part of the result,
 * while Convolve and DibSharpen read from a copy. Rounding counts too: nested averages must stay
 * in their given order to match to the last bit.
 */
#include "transfer/reference_kernels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace refk {
namespace {

int Clamp(int v) { return std::clamp(v, 0, 255); }
// Rounds down, so Avg(3, 4) is 3 and averaging in two steps can differ from one division by 4.
int Avg(int u, int v) { return (u + v) >> 1; }

// Sample `x` of channel `c` on a line of `channels` interleaved channels.
struct Channel {
    uint8_t* line;
    uint32_t channels, c;
    uint8_t& operator[](uint32_t x) const { return line[size_t{x} * channels + c]; }
};

// For 1-bit data this counts every bit of the line, including any unused ones in its last byte.
uint32_t Pixels(const Lines& l) { return l.channels ? l.lineBytes / l.channels : l.lineBytes * 8; }

// Bit 0 is the top bit of byte 0. The copy is needed because the loop overwrites bits it still has
// to read. With 10 bits, bit 0 takes old bit 9, and the low 6 bits of the second byte keep their
// values.
void ReverseBits(uint8_t* line, uint32_t bits) {
    Bytes copy(line, line + (bits + 7) / 8);
    auto bit = [&](uint32_t i) { return (copy[i / 8] >> (7 - i % 8)) & 1; };
    for (uint32_t i = 0; i < bits; ++i) {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (i % 8));
        line[i / 8] = static_cast<uint8_t>(bit(bits - 1 - i) ? line[i / 8] | mask : line[i / 8] & ~mask);
    }
}

// Swaps whole pixels from both ends inwards, so the channel order within a pixel is kept and the
// middle pixel of an odd width stays put.
void ReversePixels(uint8_t* line, uint32_t pixels, uint32_t channels) {
    for (uint32_t a = 0, b = pixels - 1; a < b; ++a, --b)
        for (uint32_t c = 0; c < channels; ++c) std::swap(line[a * channels + c], line[b * channels + c]);
}

}  // namespace

void Invert(Bytes& bytes) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
}

void FlipLines(Lines& l) {
    for (uint32_t i = 0; i < l.count(); ++i) {
        if (l.channels == 0) {
            ReverseBits(l.line(i), l.lineBytes * 8);
        } else {
            ReversePixels(l.line(i), Pixels(l), l.channels);
        }
    }
}

// A pixel gets all its applications before the next one starts, so it sees a finished left
// neighbour and an untouched right one. One application turns 10, 40, 10 into 25, 25, 17: (10 +
// 40) / 2, then (40 + 10 + 25) / 3, then (10 + 25) / 2. Lines under two pixels stay as they are,
// since an end pixel needs a neighbour.
void SmoothLines(Lines& l, uint32_t applications) {
    const uint32_t n = Pixels(l);
    for (uint32_t i = 0; i < l.count() && n >= 2; ++i) {
        for (uint32_t t = 0; t < n; ++t) {
            for (uint32_t c = 0; c < l.channels; ++c) {
                const Channel p{l.line(i), l.channels, c};
                for (uint32_t a = 0; a < applications; ++a) {
                    if (t == 0) {
                        p[t] = static_cast<uint8_t>(Avg(p[0], p[1]));
                    } else if (t == n - 1) {
                        p[t] = static_cast<uint8_t>(Avg(p[t], p[t - 1]));
                    } else {
                        p[t] = static_cast<uint8_t>((p[t] + p[t + 1] + p[t - 1]) / 3);
                    }
                }
            }
        }
    }
}

// The end pixels stay unchanged. With threshold 20, a 100 between two 95s becomes 300 - 190 = 110,
// a change of 10; a second application would give 140, a change of 30, and is dropped.
void SharpenLines(Lines& l, int threshold, uint32_t applications) {
    const uint32_t n = Pixels(l);
    for (uint32_t i = 0; i < l.count(); ++i) {
        for (uint32_t t = 1; t + 1 < n; ++t) {
            for (uint32_t a = 0; a < applications; ++a) {
                for (uint32_t c = 0; c < l.channels; ++c) {
                    const Channel p{l.line(i), l.channels, c};
                    const int v = Clamp(3 * p[t] - p[t + 1] - p[t - 1]);
                    // Leaves only the channel loop: channels already written in this application
                    // keep their new values, and the next application starts again at channel 0.
                    if (std::abs(v - p[t]) >= threshold) break;  // this and the later channels stay
                    p[t] = static_cast<uint8_t>(v);
                }
            }
        }
    }
}

// Flat areas become 128. A block of one line has no line below to compare with, so it is embossed
// against the pixel to the right instead. No block looks into the next one, so the same image
// split differently gives a different result.
void EmbossBlocks(Lines& l, const std::vector<uint32_t>& blocks) {
    const uint32_t n = Pixels(l);
    uint32_t first = 0;
    for (uint32_t count : blocks) {
        if (count == 1) {
            for (uint32_t c = 0; c < l.channels; ++c) {
                const Channel p{l.line(first), l.channels, c};
                for (uint32_t x = 0; x + 1 < n; ++x) p[x] = static_cast<uint8_t>(Clamp(p[x] - p[x + 1] + 128));
                p[n - 1] = 128;
            }
        } else {
            // Running downwards lets this work in place: line i + 1 still holds its original bytes
            // when line i reads it.
            for (uint32_t i = first; i + 1 < first + count; ++i)
                for (uint32_t b = 0; b < l.lineBytes; ++b)
                    l.line(i)[b] = static_cast<uint8_t>(Clamp(l.line(i)[b] - l.line(i + 1)[b] + 128));
            // The last line has no successor in its block and repeats the embossed line above it.
            std::copy_n(l.line(first + count - 2), l.lineBytes, l.line(first + count - 1));
        }
        first += count;
    }
}

void Convolve(Lines& l, const std::vector<uint32_t>& blocks, int d, int e, int m) {
    const uint32_t n = Pixels(l);
    // Dividing by the sum of the nine weights keeps flat areas: d 1, e 2, m 4 gives 16, and an
    // all-100 area sums to 1600 and stays 100. The weights must not add up to 0.
    const int divisor = 4 * d + 4 * e + m;
    const Lines source = l;
    uint32_t first = 0;
    for (uint32_t count : blocks) {
        for (uint32_t i = first; i < first + count; ++i) {
            // At the edge of a block the line itself stands in for the missing neighbour, even if
            // the image goes on there.
            const uint32_t up = i == first ? i : i - 1, down = i + 1 == first + count ? i : i + 1;
            auto at = [&](uint32_t line, uint32_t x, uint32_t c) {
                return int{source.data[size_t{line} * l.lineBytes + size_t{x} * l.channels + c]};
            };
            for (uint32_t c = 0; c < l.channels; ++c) {
                for (uint32_t x = 1; x + 1 < n; ++x) {
                    const int sum = d * (at(up, x - 1, c) + at(up, x + 1, c) + at(down, x - 1, c) + at(down, x + 1, c)) +
                                    e * (at(i, x - 1, c) + at(i, x + 1, c) + at(up, x, c) + at(down, x, c)) +
                                    m * at(i, x, c);
                    l.line(i)[size_t{x} * l.channels + c] = static_cast<uint8_t>(Clamp(sum / divisor));
                }
            }
        }
        first += count;
    }
}

Dib DibOf(const Lines& l, uint32_t widthPixels) {
    const uint32_t bits = l.channels ? 8 * l.channels : 1;
    // Rounds the row up to whole 32-bit units: 5 colour pixels are 120 bits, so (120 + 31) / 32 *
    // 4 gives 16 bytes, 15 of them used.
    Dib d{{}, widthPixels, l.count(), (bits * widthPixels + 31) / 32 * 4, l.channels};
    d.rows.assign(size_t{d.rowBytes} * d.height, 0);
    for (uint32_t i = 0; i < d.height; ++i) {
        uint8_t* row = d.rows.data() + size_t{d.height - 1 - i} * d.rowBytes;
        const uint8_t* line = l.data.data() + size_t{i} * l.lineBytes;
        // Swaps the first and third byte of each colour pixel: bytes 3, 4, 5 come from 5, 4, 3.
        // Padding stays 0, and a line must fit in rowBytes.
        for (uint32_t b = 0; b < l.lineBytes; ++b) row[b] = line[l.channels == 3 ? b / 3 * 3 + 2 - b % 3 : b];
    }
    return d;
}

// Covers the padding as well, so zero padding bytes become 255.
void DibInvert(Dib& d) { Invert(d.rows); }

// Mirrors only the width pixels, so padding stays at the end of the row, whereas FlipLines turns
// the full line.
void DibMirror(Dib& d) {
    for (uint32_t r = 0; r < d.height; ++r) {
        uint8_t* row = d.rows.data() + size_t{r} * d.rowBytes;
        if (d.channels == 0) {
            ReverseBits(row, d.width);
        } else {
            ReversePixels(row, d.width, d.channels);
        }
    }
}

namespace {
// Sample (row, x, c) of a byte bitmap, or `fallback` outside the image.
int Sample(const Dib& d, int64_t row, int64_t x, uint32_t c, int fallback) {
    // Signed 64-bit coordinates let -1 arrive as a negative number instead of a huge unsigned one.
    if (row < 0 || x < 0 || row >= d.height || x >= d.width) return fallback;
    return d.rows[size_t(row) * d.rowBytes + size_t(x) * d.channels + c];
}
uint8_t& At(Dib& d, uint32_t row, uint32_t x, uint32_t c) { return d.rows[size_t{row} * d.rowBytes + size_t{x} * d.channels + c]; }
}  // namespace

// Works in place, so the earlier row and the left neighbour are already blurred. Neighbours
// outside the image count as the pixel itself and the divisor stays 9: a corner of 90 with three
// neighbours of 0 gives 6 * 90 / 9 = 60.
void DibBlur(Dib& d, uint32_t passes) {
    if (d.channels == 0) return;
    for (uint32_t pass = 0; pass < passes; ++pass)
        for (uint32_t r = 0; r < d.height; ++r)
            for (uint32_t x = 0; x < d.width; ++x)
                for (uint32_t c = 0; c < d.channels; ++c) {
                    const int self = At(d, r, x, c);
                    int sum = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) sum += Sample(d, int64_t{r} + dy, int64_t{x} + dx, c, self);
                    At(d, r, x, c) = static_cast<uint8_t>(sum / 9);
                }
}

// Five times the centre less the four diagonal neighbours, which leaves flat areas unchanged. The
// outermost rows and columns are skipped, so the fallback of 0 is not used.
void DibSharpen(Dib& d, uint32_t passes) {
    if (d.channels == 0) return;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const Dib source = d;
        for (uint32_t r = 1; r + 1 < d.height; ++r)
            for (uint32_t x = 1; x + 1 < d.width; ++x)
                for (uint32_t c = 0; c < d.channels; ++c) {
                    const int v = 5 * Sample(source, r, x, c, 0) - Sample(source, r - 1, x - 1, c, 0) -
                                  Sample(source, r - 1, x + 1, c, 0) - Sample(source, r + 1, x - 1, c, 0) -
                                  Sample(source, r + 1, x + 1, c, 0);
                    At(d, r, x, c) = static_cast<uint8_t>(Clamp(v));
                }
    }
}

// Compares with the pixel two rows and two columns further on, which the loop has not reached yet,
// so no copy is needed. The last two rows and columns have no such pixel and become 128.
void DibEmboss(Dib& d) {
    if (d.channels == 0) return;
    for (uint32_t r = 0; r < d.height; ++r)
        for (uint32_t x = 0; x < d.width; ++x)
            for (uint32_t c = 0; c < d.channels; ++c) {
                const int self = At(d, r, x, c);
                At(d, r, x, c) = static_cast<uint8_t>(Clamp(self - Sample(d, int64_t{r} + 2, int64_t{x} + 2, c, self) + 128));
            }
}

// For example 10, 20 becomes 10, 15, 20, 20.
Lines Widen(const Lines& l) {
    const uint32_t n = Pixels(l), ch = l.channels;
    Lines out{Bytes(l.data.size() * 2), l.lineBytes * 2, ch};
    for (uint32_t i = 0; i < l.count(); ++i) {
        const uint8_t* in = l.data.data() + size_t{i} * l.lineBytes;
        uint8_t* o = out.line(i);
        for (uint32_t x = 0; x < n; ++x)
            for (uint32_t c = 0; c < ch; ++c) {
                const uint8_t p = in[x * ch + c], next = in[std::min(x + 1, n - 1) * ch + c];
                o[2 * x * ch + c] = p;
                o[(2 * x + 1) * ch + c] = static_cast<uint8_t>(Avg(p, next));
            }
    }
    return out;
}

namespace {

using Cell = std::array<std::array<int, 9>, 9>;
// The step is cut towards zero, so direction matters: from 10 to 20 gives 13, 16, but from 20 to
// 10 gives 17, 14.
std::pair<int, int> Third(int u, int v) {
    const int t = (v - u) / 3;
    return {u + t, u + 2 * t};
}
// The shift rounds down, unlike the division in Third: from 20 to 10 the step is -3. From 1 to 0
// it is -1 and the second value would be -1, hence the floor at 0.
std::pair<int, int> Quarter(int u, int v) {
    const int q = (v - u) >> 2;
    return {std::max(u + q, 0), std::max(u + 2 * q, 0)};
}
void Set(Cell& c, int r0, int k0, int r1, int k1, std::pair<int, int> v) {
    c[r0][k0] = v.first;
    c[r1][k1] = v.second;
}

// The f x f cells of one input pixel from P Q (upper line) and R S (lower line).
Cell Cells(uint32_t f, int P, int Q, int R, int S) {
    Cell c{};
    // The centre value PS uses only the P-S diagonal; Q and R do not enter it.
    const int PQ = Avg(P, Q), PR = Avg(P, R), PS = Avg(P, S), QS = Avg(Q, S), RS = Avg(R, S);
    if (f == 2) {
        c[0][0] = P, c[0][1] = PQ, c[1][0] = PR, c[1][1] = PS;
    } else if (f == 4) {
        const int rows[4][4] = {{P, Avg(P, PQ), PQ, Avg(PQ, Q)},
                                {Avg(P, PR), Avg(P, PS), Avg(PQ, PS), Avg(PQ, QS)},
                                {PR, Avg(PR, PS), PS, Avg(PS, QS)},
                                {Avg(PR, R), Avg(PR, RS), Avg(PS, RS), Avg(PS, S)}};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) c[r][k] = rows[r][k];
    } else if (f == 6) {
        // Known values sit at 0, 3 and 6. Index 6 lies outside the 6 x 6 cells the caller reads
        // and only serves as an end point.
        c[0][6] = Q, c[3][6] = QS, c[6][0] = R, c[6][3] = RS, c[6][6] = S;
        c[0][0] = P, c[0][3] = PQ, c[3][0] = PR, c[3][3] = PS;
        Set(c, 0, 1, 0, 2, Third(P, PQ));
        Set(c, 0, 4, 0, 5, Third(PQ, Q));
        Set(c, 3, 1, 3, 2, Third(PR, PS));
        Set(c, 3, 4, 3, 5, Third(PS, QS));
        Set(c, 1, 0, 2, 0, Third(P, PR));
        // Needs rows 0 and 3 complete, since each column is filled between them.
        for (int k : {1, 2}) Set(c, 1, k, 2, k, Third(c[0][k], c[3][k]));
        Set(c, 1, 3, 2, 3, Third(PQ, PS));
        for (int k : {4, 5}) Set(c, 1, k, 2, k, Third(c[0][k], c[3][k]));
        Set(c, 4, 0, 5, 0, Third(PR, R));
        Set(c, 4, 3, 5, 3, Third(PS, RS));
        Set(c, 4, 1, 4, 2, Third(c[4][0], c[4][3]));
        Set(c, 5, 1, 5, 2, Third(c[5][0], c[5][3]));
        Set(c, 4, 4, 5, 5, Third(PS, S));
        c[4][5] = Avg(c[3][5], c[5][5]);
        c[5][4] = Avg(c[5][3], c[5][5]);
    } else {
        // The same scheme with known values at 0, 4 and 8, halved repeatedly; each step reads
        // cells set by the ones before it.
        c[0][8] = Q, c[4][8] = QS, c[8][0] = R, c[8][4] = RS, c[8][8] = S;
        c[0][0] = P, c[0][4] = PQ, c[4][0] = PR, c[4][4] = PS;
        for (int r : {0, 4}) {
            c[r][2] = Avg(c[r][0], c[r][4]);
            c[r][6] = Avg(c[r][4], c[r][8]);
        }
        for (int k : {0, 4}) {
            c[2][k] = Avg(c[0][k], c[4][k]);
            c[6][k] = Avg(c[4][k], c[8][k]);
        }
        c[2][2] = Avg(c[0][0], c[4][4]), c[2][6] = Avg(c[0][4], c[4][8]);
        c[6][2] = Avg(c[4][0], c[8][4]), c[6][6] = Avg(c[4][4], c[8][8]);
        for (int r : {0, 4})
            for (int k : {1, 3, 5, 7}) c[r][k] = Avg(c[r][k - 1], c[r][k + 1]);
        for (int k : {0, 4})
            for (int r : {1, 3, 5, 7}) c[r][k] = Avg(c[r - 1][k], c[r + 1][k]);
        // Each entry is a target cell and its upper left source; the other source lies two down
        // and two right. {3, 7, 2, 6} averages c[2][6] and c[4][8].
        const int diag[8][4] = {{1, 1, 0, 0}, {3, 3, 2, 2}, {1, 5, 0, 4}, {3, 7, 2, 6},
                                {5, 1, 4, 0}, {7, 3, 6, 2}, {5, 5, 4, 4}, {7, 7, 6, 6}};
        for (const auto& g : diag) c[g[0]][g[1]] = Avg(c[g[2]][g[3]], c[g[2] + 2][g[3] + 2]);
        // Stops at 5 because c[2][8] and c[6][8] are never filled; the cells in row and column 7
        // are derived separately below.
        for (int r : {2, 6})
            for (int k : {1, 3, 5}) c[r][k] = Avg(c[r][k - 1], c[r][k + 1]);
        for (int k : {2, 6})
            for (int r : {1, 3, 5}) c[r][k] = Avg(c[r - 1][k], c[r + 1][k]);
        c[1][3] = Avg(c[0][3], c[2][3]), c[3][1] = Avg(c[2][1], c[4][1]);
        c[3][5] = Avg(c[2][5], c[4][5]), c[5][3] = Avg(c[4][3], c[6][3]);
        c[2][7] = Avg(c[0][7], c[4][7]), c[1][7] = Avg(c[0][7], c[2][7]);
        c[7][2] = Avg(c[7][0], c[7][4]), c[7][1] = Avg(c[7][0], c[7][2]);
        Set(c, 5, 7, 6, 7, Quarter(c[4][7], c[7][7]));
        Set(c, 7, 5, 7, 6, Quarter(c[7][4], c[7][7]));
    }
    return c;
}

}  // namespace

Lines Interpolate(const Lines& l, uint32_t f) {
    const uint32_t n = Pixels(l), ch = l.channels, outBytes = f * l.lineBytes;
    Lines out{Bytes(size_t{f} * f * l.data.size()), outBytes, ch};
    for (uint32_t j = 0; j < l.count(); ++j) {
        // Each group starts at the previous line, so the last input line enters only as the lower
        // side.
        const uint8_t* U = l.data.data() + size_t{j ? j - 1 : 0} * l.lineBytes;
        const uint8_t* L = l.data.data() + size_t{j} * l.lineBytes;
        for (uint32_t x = 0; x < n; ++x)
            for (uint32_t c = 0; c < ch; ++c) {
                const int P = U[x * ch + c];
                const bool last = x + 1 == n;
                // The last pixel has no right neighbour, so its whole f x f block repeats the
                // upper line's value without vertical blending.
                const Cell cell = last ? Cell{} : Cells(f, P, U[(x + 1) * ch + c], L[x * ch + c], L[(x + 1) * ch + c]);
                for (uint32_t r = 0; r < f; ++r)
                    for (uint32_t k = 0; k < f; ++k)
                        out.line(j * f + r)[(f * x + k) * ch + c] = static_cast<uint8_t>(last ? P : cell[r][k]);
            }
    }
    return out;
}

}  // namespace refk
