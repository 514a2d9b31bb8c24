#include "imaging/interpolation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "shared/scan_settings.h"

namespace {

constexpr uint32_t kMaxFactor = 8;

// The f x f block of one input pixel is worked out on a grid of (f + 1) x (f + 1) points: the
// block itself plus the column and row just outside it, where the pixel to the right (Q), the one
// below (R), the one below right (S) and their means QS and RS sit. Rows are kGrid apart.
constexpr uint32_t kGrid = kMaxFactor + 1;
constexpr uint8_t At(uint32_t r, uint32_t c) { return static_cast<uint8_t>(r * kGrid + c); }

enum class CellKind : uint8_t {
    Mean,     // one point: floor of the mean of two
    Third,    // two points a third and two thirds of the way, truncated toward the first
    Quarter,  // two points a quarter and half of the way (floor), never below 0
};

struct CellOp {
    CellKind kind;
    uint8_t first, second;  // destination points (second unused for Mean)
    uint8_t from, to;       // source points
};

struct CellProgram {
    std::array<CellOp, 80> ops{};
    uint32_t count = 0;
    constexpr void Mean(uint8_t dst, uint8_t a, uint8_t b) { ops[count++] = {CellKind::Mean, dst, dst, a, b}; }
    constexpr void Third(uint8_t d0, uint8_t d1, uint8_t a, uint8_t b) { ops[count++] = {CellKind::Third, d0, d1, a, b}; }
    constexpr void Quarter(uint8_t d0, uint8_t d1, uint8_t a, uint8_t b) { ops[count++] = {CellKind::Quarter, d0, d1, a, b}; }
};

// Every factor starts from P, Q, R, S at the corners and the five means between them.
constexpr CellProgram Prelude(uint32_t f) {
    CellProgram p;
    const uint32_t h = f / 2;
    p.Mean(At(0, h), At(0, 0), At(0, f));  // PQ
    p.Mean(At(h, 0), At(0, 0), At(f, 0));  // PR
    p.Mean(At(h, h), At(0, 0), At(f, f));  // PS (the falling diagonal)
    p.Mean(At(h, f), At(0, f), At(f, f));  // QS
    p.Mean(At(f, h), At(f, 0), At(f, f));  // RS
    return p;
}

// Factors 2 and 4: repeated halving of each square into its top, left and diagonal midpoints.
constexpr CellProgram HalvingProgram(uint32_t f) {
    CellProgram p = Prelude(f);
    for (uint32_t side = f / 2; side >= 2; side /= 2) {
        const uint32_t h = side / 2;
        for (uint32_t r = 0; r < f; r += side)
            for (uint32_t c = 0; c < f; c += side) {
                p.Mean(At(r, c + h), At(r, c), At(r, c + side));
                p.Mean(At(r + h, c), At(r, c), At(r + side, c));
                p.Mean(At(r + h, c + h), At(r, c), At(r + side, c + side));
            }
    }
    return p;
}

constexpr CellProgram SixProgram() {
    CellProgram p = Prelude(6);
    p.Third(At(0, 1), At(0, 2), At(0, 0), At(0, 3));
    p.Third(At(0, 4), At(0, 5), At(0, 3), At(0, 6));
    p.Third(At(3, 1), At(3, 2), At(3, 0), At(3, 3));
    p.Third(At(3, 4), At(3, 5), At(3, 3), At(3, 6));
    p.Third(At(1, 0), At(2, 0), At(0, 0), At(3, 0));
    for (uint32_t k = 1; k <= 5; ++k) p.Third(At(1, k), At(2, k), At(0, k), At(3, k));
    p.Third(At(4, 0), At(5, 0), At(3, 0), At(6, 0));
    p.Third(At(4, 3), At(5, 3), At(3, 3), At(6, 3));
    p.Third(At(4, 1), At(4, 2), At(4, 0), At(4, 3));
    p.Third(At(5, 1), At(5, 2), At(5, 0), At(5, 3));
    p.Third(At(4, 4), At(5, 5), At(3, 3), At(6, 6));
    p.Mean(At(4, 5), At(3, 5), At(5, 5));
    p.Mean(At(5, 4), At(5, 3), At(5, 5));
    return p;
}

constexpr CellProgram EightProgram() {
    CellProgram p = Prelude(8);
    const auto horizontal = [&p](uint32_t r, uint32_t c, uint32_t span) {
        p.Mean(At(r, c), At(r, c - span), At(r, c + span));
    };
    const auto vertical = [&p](uint32_t r, uint32_t c, uint32_t span) {
        p.Mean(At(r, c), At(r - span, c), At(r + span, c));
    };
    const auto diagonal = [&p](uint32_t r, uint32_t c, uint32_t span) {
        p.Mean(At(r, c), At(r - span, c - span), At(r + span, c + span));
    };
    for (uint32_t r : {0u, 4u}) for (uint32_t c : {2u, 6u}) horizontal(r, c, 2);
    for (uint32_t c : {0u, 4u}) for (uint32_t r : {2u, 6u}) vertical(r, c, 2);
    for (uint32_t r : {2u, 6u}) for (uint32_t c : {2u, 6u}) diagonal(r, c, 2);
    for (uint32_t r : {0u, 4u}) for (uint32_t c : {1u, 3u, 5u, 7u}) horizontal(r, c, 1);
    for (uint32_t c : {0u, 4u}) for (uint32_t r : {1u, 3u, 5u, 7u}) vertical(r, c, 1);
    for (uint32_t r : {1u, 3u, 5u, 7u}) {
        // the cells just inside each diagonal mean of step two
        const uint32_t c = (r == 1 || r == 5) ? 1u : 3u;
        diagonal(r, c, 1);
        diagonal(r, c + 4, 1);
    }
    for (uint32_t r : {2u, 6u}) for (uint32_t c : {1u, 3u, 5u}) horizontal(r, c, 1);
    for (uint32_t c : {2u, 6u}) for (uint32_t r : {1u, 3u, 5u}) vertical(r, c, 1);
    vertical(1, 3, 1);
    vertical(3, 1, 1);
    vertical(3, 5, 1);
    vertical(5, 3, 1);
    p.Mean(At(2, 7), At(0, 7), At(4, 7));
    p.Mean(At(1, 7), At(0, 7), At(2, 7));
    p.Mean(At(7, 2), At(7, 0), At(7, 4));
    p.Mean(At(7, 1), At(7, 0), At(7, 2));
    p.Quarter(At(5, 7), At(6, 7), At(4, 7), At(7, 7));
    p.Quarter(At(7, 5), At(7, 6), At(7, 4), At(7, 7));
    return p;
}

constexpr CellProgram kTwo = HalvingProgram(2);
constexpr CellProgram kFour = HalvingProgram(4);
constexpr CellProgram kSix = SixProgram();
constexpr CellProgram kEight = EightProgram();

// Every cell of the block is written exactly once by each program.
constexpr bool CoversBlockOnce(const CellProgram& p, uint32_t f) {
    std::array<uint32_t, kGrid * kGrid> writes{};
    writes[At(0, 0)] = 1;
    for (uint32_t i = 0; i < p.count; ++i) {
        ++writes[p.ops[i].first];
        if (p.ops[i].kind != CellKind::Mean) ++writes[p.ops[i].second];
    }
    for (uint32_t r = 0; r < f; ++r)
        for (uint32_t c = 0; c < f; ++c)
            if (writes[At(r, c)] != 1) return false;
    return true;
}
static_assert(CoversBlockOnce(kTwo, 2) && CoversBlockOnce(kFour, 4));
static_assert(CoversBlockOnce(kSix, 6) && CoversBlockOnce(kEight, 8));

// Interpolates one group: F output rows from upper line U and lower line L of `pixels` pixels of
// C bytes each. The work runs on blocks of kBlockPixels pixels at a time, one grid point of the
// whole block after another (a plane of 16-bit values per point), so that every cell rule is one
// loop over the block that the compiler turns into vector code; the program is unrolled at
// compile time, which leaves no dispatch inside the loops. Values stay within 0..255 throughout
// (a mean or a third lies between its two points; a quarter is pinned at 0), so 16 bits hold them
// and every rule gives exactly what the integer rules give.
constexpr uint32_t kBlockPixels = 64;

template <uint32_t C>
struct Planes {
    static constexpr uint32_t kElements = kBlockPixels * C;
    alignas(16) int16_t at[kGrid * kGrid][kElements];
};

template <CellOp Op, uint32_t C>
inline void ApplyCell(Planes<C>& g, uint32_t n) {
    const int16_t* u = g.at[Op.from];
    const int16_t* v = g.at[Op.to];
    int16_t* d0 = g.at[Op.first];
    if constexpr (Op.kind == CellKind::Mean) {
        for (uint32_t i = 0; i < n; ++i) d0[i] = static_cast<int16_t>((u[i] + v[i]) >> 1);
    } else if constexpr (Op.kind == CellKind::Third) {
        int16_t* d1 = g.at[Op.second];
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t t = (v[i] - u[i]) / 3;  // truncated toward the first point
            d0[i] = static_cast<int16_t>(u[i] + t);
            d1[i] = static_cast<int16_t>(u[i] + 2 * t);
        }
    } else {
        int16_t* d1 = g.at[Op.second];
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t d = (v[i] - u[i]) >> 2;  // floor of the quarter
            d0[i] = static_cast<int16_t>(std::max(u[i] + d, 0));
            d1[i] = static_cast<int16_t>(std::max(u[i] + 2 * d, 0));
        }
    }
}

template <const CellProgram& P, uint32_t C, size_t... I>
inline void RunProgram(Planes<C>& g, uint32_t n, std::index_sequence<I...>) {
    (ApplyCell<P.ops[I], C>(g, n), ...);
}

// Writes row r of a block: the F cells of each pixel side by side. The cells are first narrowed to
// bytes, then interleaved; colour pixels go as 4-byte stores of which the fourth byte is written
// over by the next cell (or by the row's last pixel, which always follows the block).
template <uint32_t F, uint32_t C>
inline void WriteRow(const Planes<C>& g, uint32_t r, uint32_t n, uint8_t* row) {
    alignas(16) uint8_t cells[F][Planes<C>::kElements + 1];
    for (uint32_t k = 0; k < F; ++k)
        for (uint32_t i = 0; i < n; ++i) cells[k][i] = static_cast<uint8_t>(g.at[At(r, k)][i]);
    for (uint32_t k = 0; k < F; ++k) cells[k][n] = 0;  // the spare fourth byte of the last store
    if constexpr (C == 1) {
        for (uint32_t x = 0; x < n; ++x)
            for (uint32_t k = 0; k < F; ++k) row[x * F + k] = cells[k][x];
    } else {
        for (uint32_t x = 0; x < n / C; ++x)
            for (uint32_t k = 0; k < F; ++k) std::memcpy(row + (x * F + k) * C, &cells[k][x * C], 4);
    }
}

// One block of n elements (n = the full block size for all blocks but the line's last, so that
// full blocks run with a fixed trip count).
template <uint32_t F, const CellProgram& P, uint32_t C>
inline void InterpolateBlock(Planes<C>& g, const uint8_t* u, const uint8_t* l, uint8_t* block,
                             uint32_t n, size_t outLineBytes) {
    for (uint32_t i = 0; i < n; ++i) {
        g.at[At(0, 0)][i] = u[i];
        g.at[At(0, F)][i] = u[i + C];
        g.at[At(F, 0)][i] = l[i];
        g.at[At(F, F)][i] = l[i + C];
    }
    RunProgram<P, C>(g, n, std::make_index_sequence<P.count>{});
    for (uint32_t r = 0; r < F; ++r) WriteRow<F, C>(g, r, n, block + r * outLineBytes);
}

template <uint32_t F, const CellProgram& P, uint32_t C>
void InterpolateGroup(const uint8_t* upper, const uint8_t* lower, uint8_t* out, uint32_t pixels,
                      size_t outLineBytes) {
    constexpr uint32_t kFull = Planes<C>::kElements;
    Planes<C> g;
    const uint32_t body = (pixels - 1) * C;  // every pixel but the last has a right neighbour
    uint32_t start = 0;
    for (; start + kFull <= body; start += kFull)
        InterpolateBlock<F, P, C>(g, upper + start, lower + start, out + size_t{start} * F, kFull, outLineBytes);
    if (start < body)
        InterpolateBlock<F, P, C>(g, upper + start, lower + start, out + size_t{start} * F, body - start,
                                  outLineBytes);
    // The last pixel has no right neighbour: its block is flat in the upper line's value.
    const size_t last = body;
    for (uint32_t r = 0; r < F; ++r) {
        uint8_t* cell = out + r * outLineBytes + last * F;
        for (uint32_t k = 0; k < F; ++k)
            for (uint32_t ch = 0; ch < C; ++ch) cell[k * C + ch] = upper[last + ch];
    }
}

using GroupKernel = void (*)(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, size_t);

template <uint32_t C>
constexpr GroupKernel KernelFor(uint32_t f) {
    switch (f) {
    case 2: return &InterpolateGroup<2, kTwo, C>;
    case 4: return &InterpolateGroup<4, kFour, C>;
    case 6: return &InterpolateGroup<6, kSix, C>;
    default: return &InterpolateGroup<8, kEight, C>;
    }
}

// Each input bit widened to f bits, most significant first: f output bytes per input byte.
using WideningTable = std::array<std::array<uint8_t, kMaxFactor>, 256>;
constexpr WideningTable MakeWidening(uint32_t f) {
    WideningTable t{};
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t bit = 0; bit < 8; ++bit)
            if (v & (0x80u >> bit))
                for (uint32_t j = 0; j < f; ++j) {
                    const uint32_t o = bit * f + j;
                    t[v][o / 8] = static_cast<uint8_t>(t[v][o / 8] | (0x80u >> (o % 8)));
                }
    return t;
}
constexpr std::array<WideningTable, 4> kWidening{MakeWidening(2), MakeWidening(4), MakeWidening(6),
                                                 MakeWidening(8)};

void WidenOneBitLines(uint32_t f, const uint8_t* in, uint8_t* out, size_t lineBytes,
                      uint32_t lineCount) {
    const WideningTable& table = kWidening[f / 2 - 1];
    const size_t outLineBytes = lineBytes * f;
    for (uint32_t line = 0; line < lineCount; ++line) {
        const uint8_t* src = in + line * lineBytes;
        uint8_t* first = out + static_cast<size_t>(line) * f * outLineBytes;
        for (size_t i = 0; i < lineBytes; ++i) std::memcpy(first + i * f, table[src[i]].data(), f);
        for (uint32_t copy = 1; copy < f; ++copy) std::memcpy(first + copy * outLineBytes, first, outLineBytes);
    }
}


}  // namespace

uint32_t InterpolationFactor(uint16_t code) {
    constexpr std::array<uint32_t, 5> kFactors{2, 2, 4, 6, 8};
    return code < kFactors.size() ? kFactors[code] : 0;
}

uint32_t InterpolationInputLineBytes(uint16_t dataKind, uint16_t scanMode, uint16_t pixelsPerLine) {
    if (scanMode == kModeColour) return 3u * pixelsPerLine;
    if (dataKind == kInterpolateOneBit) return (pixelsPerLine + 7u) / 8u;
    return pixelsPerLine;
}

uint64_t InterpolatedOutputBytes(uint16_t code, uint16_t dataKind, uint16_t scanMode,
                                 uint16_t pixelsPerLine, uint16_t lineCount) {
    const uint64_t f = InterpolationFactor(code);
    return f * f * lineCount * InterpolationInputLineBytes(dataKind, scanMode, pixelsPerLine);
}

int InterpolateLines(CarriedLine& carried, uint16_t code, uint16_t scanMode, uint16_t dataKind,
                     std::span<const uint8_t> input, std::span<uint8_t> output,
                     uint16_t pixelsPerLine, uint16_t lineCount) {
    const uint32_t f = InterpolationFactor(code);
    const bool colour = scanMode == kModeColour;
    if (f == 0 || pixelsPerLine == 0 || lineCount == 0) return 0;
    if (!colour && dataKind != kInterpolateOneBit && dataKind != kInterpolateEightBit) return 0;
    const size_t lineBytes = InterpolationInputLineBytes(dataKind, scanMode, pixelsPerLine);
    if (input.size() / lineBytes < lineCount) return 0;
    if (output.size() < InterpolatedOutputBytes(code, dataKind, scanMode, pixelsPerLine, lineCount))
        return 0;

    if (!colour && dataKind == kInterpolateOneBit) {
        WidenOneBitLines(f, input.data(), output.data(), lineBytes, lineCount);
        return 1;
    }

    // A new transfer, or lines of another length: the block's first line stands in for the line
    // before it. Allocated before anything is written so that a failure leaves no partial output.
    if (carried.bytes.size() != lineBytes) {
        try {
            carried.bytes.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(lineBytes));
        } catch (const std::bad_alloc&) {
            carried.bytes.clear();
            return 0;
        }
    }

    const size_t outLineBytes = lineBytes * f;
    const GroupKernel group = colour ? KernelFor<3>(f) : KernelFor<1>(f);
    for (uint32_t j = 0; j < lineCount; ++j) {
        const uint8_t* upper = j == 0 ? carried.bytes.data() : input.data() + (j - 1) * lineBytes;
        const uint8_t* lower = input.data() + j * lineBytes;
        group(upper, lower, output.data() + static_cast<size_t>(j) * f * outLineBytes, pixelsPerLine,
              outLineBytes);
    }
    // The block's last line is the upper line of the next block's first group.
    std::memcpy(carried.bytes.data(), input.data() + (lineCount - 1) * lineBytes, lineBytes);
    return 1;
}
