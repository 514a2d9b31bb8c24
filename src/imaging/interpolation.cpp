#include "imaging/interpolation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "imaging/sse2_lanes.h"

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

// Rows 1 and 2 are thirds between rows 0 and 3, column by column (cells (1,k) and (2,k) come from
// (0,k) and (3,k) for every k), and nothing else reads them: the kernel makes them from the output
// rows 0 and 3, already interleaved, so this program leaves them out.
constexpr CellProgram SixProgram() {
    CellProgram p = Prelude(6);
    p.Third(At(0, 1), At(0, 2), At(0, 0), At(0, 3));
    p.Third(At(0, 4), At(0, 5), At(0, 3), At(0, 6));
    p.Third(At(3, 1), At(3, 2), At(3, 0), At(3, 3));
    p.Third(At(3, 4), At(3, 5), At(3, 3), At(3, 6));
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

// Every cell of the block is written exactly once by each program (x6: but rows 1 and 2, made
// from rows 0 and 3 afterwards, and never read before).
constexpr bool CoversBlockOnce(const CellProgram& p, uint32_t f, uint32_t rowsLeftOut = 0) {
    std::array<uint32_t, kGrid * kGrid> writes{};
    writes[At(0, 0)] = 1;
    for (uint32_t i = 0; i < p.count; ++i) {
        ++writes[p.ops[i].first];
        if (p.ops[i].kind != CellKind::Mean) ++writes[p.ops[i].second];
    }
    for (uint32_t r = 0; r < f; ++r)
        for (uint32_t c = 0; c < f; ++c)
            if (writes[At(r, c)] != ((rowsLeftOut >> r) & 1 ? 0u : 1u)) return false;
    for (uint32_t i = 0; i < p.count; ++i)
        for (const uint8_t from : {p.ops[i].from, p.ops[i].to})
            if (from / kGrid < f && from % kGrid < f && (rowsLeftOut >> (from / kGrid)) & 1) return false;
    return true;
}
constexpr uint32_t kSixRowsLeftOut = (1u << 1) | (1u << 2);
static_assert(CoversBlockOnce(kTwo, 2) && CoversBlockOnce(kFour, 4));
static_assert(CoversBlockOnce(kSix, 6, kSixRowsLeftOut) && CoversBlockOnce(kEight, 8));

// The kernels run on chunks of 16 pixels of one channel, one byte lane a pixel: every grid point
// of the cell rules is one vector over the chunk, and the program is unrolled at compile time, so
// no rule is dispatched per pixel. Values are kept complemented (255 - v): pavgb rounds the mean
// up, and on complemented bytes that is the floor of the true mean, so every mean is one
// instruction. Thirds truncate toward zero, which is symmetric, so they run on complemented
// values unchanged (in 16 bits: a multiply by 0x5556 takes a third, plus one for negative
// differences); quarters take the floor and are pinned at 0, so they run on true values.
constexpr uint32_t kLanes = 16;

struct Grid {
    __m128i at[kGrid * kGrid];
    __m128i& operator[](uint32_t i) { return at[i]; }
    const __m128i& operator[](uint32_t i) const { return at[i]; }
};

[[gnu::always_inline]] inline void Thirds(__m128i u, __m128i v, __m128i& first, __m128i& second) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i third = _mm_set1_epi16(0x5556);
    __m128i a[2], b[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i u16 = h ? _mm_unpackhi_epi8(u, zero) : _mm_unpacklo_epi8(u, zero);
        const __m128i v16 = h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
        const __m128i d = _mm_sub_epi16(v16, u16);
        const __m128i t = _mm_sub_epi16(_mm_mulhi_epi16(d, third), _mm_srai_epi16(d, 15));
        a[h] = _mm_add_epi16(u16, t);
        b[h] = _mm_add_epi16(a[h], t);
    }
    first = _mm_packus_epi16(a[0], a[1]);
    second = _mm_packus_epi16(b[0], b[1]);
}

[[gnu::always_inline]] inline void Quarters(__m128i u, __m128i v, __m128i& first, __m128i& second) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a[2], b[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i u16 = h ? _mm_unpackhi_epi8(lanes::Not(u), zero) : _mm_unpacklo_epi8(lanes::Not(u), zero);
        const __m128i v16 = h ? _mm_unpackhi_epi8(lanes::Not(v), zero) : _mm_unpacklo_epi8(lanes::Not(v), zero);
        const __m128i d = _mm_srai_epi16(_mm_sub_epi16(v16, u16), 2);
        a[h] = _mm_add_epi16(u16, d);
        b[h] = _mm_add_epi16(a[h], d);
    }
    // packus pins values below 0 at 0
    first = lanes::Not(_mm_packus_epi16(a[0], a[1]));
    second = lanes::Not(_mm_packus_epi16(b[0], b[1]));
}

template <CellOp Op>
[[gnu::always_inline]] inline void ApplyCell(Grid& g) {
    if constexpr (Op.kind == CellKind::Mean)
        g[Op.first] = _mm_avg_epu8(g[Op.from], g[Op.to]);
    else if constexpr (Op.kind == CellKind::Third)
        Thirds(g[Op.from], g[Op.to], g[Op.first], g[Op.second]);
    else
        Quarters(g[Op.from], g[Op.to], g[Op.first], g[Op.second]);
}

// The program run row by row: before each output row, the operations its cells need that have not
// run yet, then the row's store, so that each cell is made shortly before it is stored and few grid
// points are live at once (the whole grid does not fit the 16 vector registers of x86-64, let alone
// the 8 of 32-bit x86, and every point kept too long is a spill).
struct Step {
    bool row;       // true: store output row `index`; false: run operation `index` of the program
    uint8_t index;
};

struct RowSchedule {
    std::array<Step, 100> steps{};
    uint32_t count = 0;
    std::array<uint32_t, kMaxFactor> rowEnd{};  // steps up to and including the store of row r
};

constexpr RowSchedule ScheduleByRows(const CellProgram& p, uint32_t f, uint32_t rowsLeftOut) {
    RowSchedule s;
    std::array<int, kGrid * kGrid> producer{};
    for (int& v : producer) v = -1;
    for (uint32_t i = 0; i < p.count; ++i) {
        producer[p.ops[i].first] = static_cast<int>(i);
        producer[p.ops[i].second] = static_cast<int>(i);
    }
    std::array<bool, 80> done{};
    const auto need = [&](auto& self, uint8_t point) -> void {
        const int i = producer[point];
        if (i < 0 || done[static_cast<size_t>(i)]) return;  // a corner, or made already
        const CellOp& op = p.ops[static_cast<size_t>(i)];
        self(self, op.from);
        self(self, op.to);
        done[static_cast<size_t>(i)] = true;
        s.steps[s.count++] = {false, static_cast<uint8_t>(i)};
    };
    for (uint32_t r = 0; r < f; ++r) {
        if (!((rowsLeftOut >> r) & 1)) {
            for (uint32_t c = 0; c < f; ++c) need(need, At(r, c));
            s.steps[s.count++] = {true, static_cast<uint8_t>(r)};
        }
        s.rowEnd[r] = s.count;
    }
    return s;
}

template <uint32_t F, const CellProgram& P>
constexpr RowSchedule kRowOrder = ScheduleByRows(P, F, F == 6 ? kSixRowsLeftOut : 0u);

// Loads the corners of 16 pixels from 17 bytes of the upper and of the lower line (one channel).
template <uint32_t F>
[[gnu::always_inline]] inline void LoadCorners(const uint8_t* u, const uint8_t* l, Grid& g) {
    g[At(0, 0)] = lanes::Not(lanes::Load(u));
    g[At(0, F)] = lanes::Not(lanes::Load(u + 1));
    g[At(F, 0)] = lanes::Not(lanes::Load(l));
    g[At(F, F)] = lanes::Not(lanes::Load(l + 1));
}

// Stores W words per pixel for 8 pixels: w[0..W-1] hold, for each pixel, its W words in order.
template <uint32_t W>
[[gnu::always_inline]] inline void EmitWords(const __m128i* w, uint8_t* out) {
    using lanes::Store;
    if constexpr (W == 1) {
        Store(out, w[0]);
    } else if constexpr (W == 2) {
        Store(out, _mm_unpacklo_epi16(w[0], w[1]));
        Store(out + 16, _mm_unpackhi_epi16(w[0], w[1]));
    } else if constexpr (W == 4) {
        for (int h = 0; h < 2; ++h) {
            const __m128i d0 = h ? _mm_unpackhi_epi16(w[0], w[1]) : _mm_unpacklo_epi16(w[0], w[1]);
            const __m128i d1 = h ? _mm_unpackhi_epi16(w[2], w[3]) : _mm_unpacklo_epi16(w[2], w[3]);
            Store(out + 32 * h, _mm_unpacklo_epi32(d0, d1));
            Store(out + 32 * h + 16, _mm_unpackhi_epi32(d0, d1));
        }
    } else if constexpr (W == 3) {
        __m128i o[3];
        lanes::Interleave3Words(w[0], w[1], w[2], o);
        for (int v = 0; v < 3; ++v) Store(out + 16 * v, o[v]);
    } else if constexpr (W == 6) {
        for (int h = 0; h < 2; ++h) {
            __m128i d[3], o[3];
            for (int j = 0; j < 3; ++j)
                d[j] = h ? _mm_unpackhi_epi16(w[2 * j], w[2 * j + 1]) : _mm_unpacklo_epi16(w[2 * j], w[2 * j + 1]);
            lanes::Interleave3Dwords(d[0], d[1], d[2], o);
            for (int v = 0; v < 3; ++v) Store(out + 48 * h + 16 * v, o[v]);
        }
    } else if constexpr (W == 9) {
        // 9 = 3 x 3: each pixel's words c, 3 + c, 6 + c first, then the three results
        __m128i u[3][3];
        for (int c = 0; c < 3; ++c) lanes::Interleave3Words(w[c], w[3 + c], w[6 + c], u[c]);
        for (int v = 0; v < 3; ++v) {
            __m128i o[3];
            lanes::Interleave3Words(u[0][v], u[1][v], u[2][v], o);
            for (int k = 0; k < 3; ++k) Store(out + 48 * v + 16 * k, o[k]);
        }
    } else if constexpr (W == 18) {
        // Pairs of words are double words, nine a lane (4 lanes a half): two 4 x 4 transposes give
        // each lane's first eight as two vectors a, b; the output is then a0 b0 n0 a1 b1 n1 ... in
        // double words, n the ninth, so every vector after the first two is offset by one more.
        for (int h = 0; h < 2; ++h) {
            __m128i d[9];
            for (int j = 0; j < 9; ++j)
                d[j] = h ? _mm_unpackhi_epi16(w[2 * j], w[2 * j + 1]) : _mm_unpacklo_epi16(w[2 * j], w[2 * j + 1]);
            __m128i a[4], b[4];
            for (int t = 0; t < 2; ++t) {
                const __m128i* m = d + 4 * t;
                __m128i* o = t ? b : a;
                const __m128i l0 = _mm_unpacklo_epi32(m[0], m[1]), l1 = _mm_unpacklo_epi32(m[2], m[3]);
                const __m128i h0 = _mm_unpackhi_epi32(m[0], m[1]), h1 = _mm_unpackhi_epi32(m[2], m[3]);
                o[0] = _mm_unpacklo_epi64(l0, l1);
                o[1] = _mm_unpackhi_epi64(l0, l1);
                o[2] = _mm_unpacklo_epi64(h0, h1);
                o[3] = _mm_unpackhi_epi64(h0, h1);
            }
            const __m128i n = d[8];
            const auto ps = [](__m128i v) { return _mm_castsi128_ps(v); };
            const auto si = [](__m128 v) { return _mm_castps_si128(v); };
            uint8_t* base = out + 144 * h;
            Store(base, a[0]);
            Store(base + 16, b[0]);
            Store(base + 32, si(_mm_move_ss(ps(_mm_slli_si128(a[1], 4)), ps(n))));
            Store(base + 48, si(_mm_move_ss(ps(_mm_slli_si128(b[1], 4)), ps(_mm_srli_si128(a[1], 12)))));
            Store(base + 64, _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_srli_si128(b[1], 12), _mm_srli_si128(n, 4)), a[2]));
            Store(base + 80, lanes::Pick32<_MM_SHUFFLE(1, 0, 3, 2)>(a[2], b[2]));
            Store(base + 96, lanes::Pick32<_MM_SHUFFLE(1, 0, 3, 2)>(b[2], _mm_unpacklo_epi32(_mm_srli_si128(n, 8), a[3])));
            Store(base + 112, _mm_or_si128(_mm_srli_si128(a[3], 4), _mm_slli_si128(b[3], 12)));
            Store(base + 128, _mm_or_si128(_mm_srli_si128(b[3], 4), _mm_and_si128(n, _mm_set_epi32(-1, 0, 0, 0))));
        }
    } else {
        static_assert(W == 12);
        for (int h = 0; h < 2; ++h) {
            __m128i d[6];
            for (int j = 0; j < 6; ++j)
                d[j] = h ? _mm_unpackhi_epi16(w[2 * j], w[2 * j + 1]) : _mm_unpacklo_epi16(w[2 * j], w[2 * j + 1]);
            for (int q = 0; q < 2; ++q) {
                __m128i e[3], o[3];
                for (int j = 0; j < 3; ++j)
                    e[j] = q ? _mm_unpackhi_epi32(d[2 * j], d[2 * j + 1]) : _mm_unpacklo_epi32(d[2 * j], d[2 * j + 1]);
                lanes::Interleave3Qwords(e[0], e[1], e[2], o);
                for (int v = 0; v < 3; ++v) Store(out + 96 * h + 48 * q + 16 * v, o[v]);
            }
        }
    }
}

// Row r of a chunk of 16 pixels: for each pixel its F cells of C bytes side by side (16 F C bytes).
template <uint32_t F, uint32_t C>
[[gnu::always_inline]] inline void WriteChunkRow(const Grid* g, uint32_t r, uint8_t* out) {
    __m128i bytes[F * C];  // per pixel in output order: cell k, channel c
    for (uint32_t k = 0; k < F; ++k)
        for (uint32_t c = 0; c < C; ++c) bytes[k * C + c] = lanes::Not(g[c][At(r, k)]);
    constexpr uint32_t kWords = F * C / 2;
    for (int h = 0; h < 2; ++h) {
        __m128i w[kWords];
        for (uint32_t i = 0; i < kWords; ++i)
            w[i] = h ? _mm_unpackhi_epi8(bytes[2 * i], bytes[2 * i + 1]) : _mm_unpacklo_epi8(bytes[2 * i], bytes[2 * i + 1]);
        EmitWords<kWords>(w, out + h * 8 * F * C);
    }
}

// The F rows of one chunk; `upper`/`lower` point at the chunk's first pixel in each channel plane.
// Rows below F write only the first rows (the stretch across of the first row alone).
// x6 runs in 16 bits: a third is then a subtraction, a multiply and four additions on 8 lanes,
// where bytes would need unpacking and packing around every one. A chunk of 16 pixels is split
// into its even and its odd pixels (masks and shifts, no unpacking), one grid each, on true values
// (means as add and shift); a pair of neighbouring pixels then gives 12 C output bytes of a row,
// so a row is an interleave of 6 C words per lane (pixel pair) with no byte interleave.
template <CellOp Op>
[[gnu::always_inline]] inline void ApplyCell16(Grid& g) {
    if constexpr (Op.kind == CellKind::Mean) {
        g[Op.first] = _mm_srli_epi16(_mm_add_epi16(g[Op.from], g[Op.to]), 1);
    } else {
        static_assert(Op.kind == CellKind::Third);
        // (v - u) / 3 truncated toward zero: the high half of d x 0x5556, plus one when d < 0
        const __m128i d = _mm_sub_epi16(g[Op.to], g[Op.from]);
        const __m128i t = _mm_sub_epi16(_mm_mulhi_epi16(d, _mm_set1_epi16(0x5556)), _mm_srai_epi16(d, 15));
        g[Op.first] = _mm_add_epi16(g[Op.from], t);
        g[Op.second] = _mm_add_epi16(g[Op.first], t);
    }
}

// Row r of 16 pixels from the grids g[2 c + s] (channel c, s = 0 even pixels, 1 odd pixels).
template <uint32_t C>
[[gnu::always_inline]] inline void WriteSixRow(const Grid* g, uint32_t r, uint8_t* out) {
    constexpr uint32_t kPairBytes = 12 * C;  // a pixel pair's bytes of the row
    const auto byte = [&](uint32_t j) {
        const uint32_t s = j / (6 * C), within = j % (6 * C);
        return g[2 * (within % C) + s][At(r, within / C)];
    };
    __m128i w[kPairBytes / 2];
    for (uint32_t m = 0; m < kPairBytes / 2; ++m) w[m] = _mm_or_si128(byte(2 * m), _mm_slli_epi16(byte(2 * m + 1), 8));
    EmitWords<kPairBytes / 2>(w, out);
}

template <uint32_t C, Step S>
[[gnu::always_inline]] inline void RunSixStep(Grid* g, uint8_t* out, size_t outLineBytes) {
    if constexpr (S.row)
        WriteSixRow<C>(g, S.index, out + S.index * outLineBytes);
    else
        for (uint32_t i = 0; i < 2 * C; ++i) ApplyCell16<kSix.ops[S.index]>(g[i]);
}

template <uint32_t C, size_t... I>
[[gnu::always_inline]] inline void RunSixRows(Grid* g, uint8_t* out, size_t outLineBytes, std::index_sequence<I...>) {
    (RunSixStep<C, kRowOrder<6, kSix>.steps[I]>(g, out, outLineBytes), ...);
}

template <uint32_t C>
[[gnu::always_inline]] inline void SixCorners(const uint8_t* upper, const uint8_t* lower, size_t x0, Grid& even,
                                              Grid& odd) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i u = lanes::Load(upper + x0), u1 = lanes::Load(upper + x0 + 1);
    const __m128i l = lanes::Load(lower + x0), l1 = lanes::Load(lower + x0 + 1);
    even[At(0, 0)] = _mm_and_si128(u, low);
    even[At(0, 6)] = odd[At(0, 0)] = _mm_srli_epi16(u, 8);
    even[At(6, 0)] = _mm_and_si128(l, low);
    even[At(6, 6)] = odd[At(6, 0)] = _mm_srli_epi16(l, 8);
    odd[At(0, 6)] = _mm_srli_epi16(u1, 8);
    odd[At(6, 6)] = _mm_srli_epi16(l1, 8);
}

// Colour: the six grids (three channels, two sets) do not fit the registers together, so each runs
// alone and leaves the cells of its stored rows in `cells`, already placed in the low or the high
// byte of the word they go into; a row is then one OR per word and the interleave.
template <uint32_t Set, uint32_t Channel, Step S>
[[gnu::always_inline]] inline void RunColourSixStep(Grid& g, __m128i (*cells)[18]) {
    if constexpr (S.row) {
        constexpr uint32_t kSlot = S.index == 0 ? 0 : S.index - 2;  // rows 0, 3, 4, 5
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t j = 3 * k + Channel;  // the byte's place among the pixel's 18
            const __m128i v = g[At(S.index, k)];
            cells[2 * kSlot + Set][j] = j % 2 ? _mm_slli_epi16(v, 8) : v;
        }
    } else {
        ApplyCell16<kSix.ops[S.index]>(g);
    }
}

template <uint32_t Set, uint32_t Channel, size_t... I>
[[gnu::always_inline]] inline void RunColourSix(const uint8_t* upper, const uint8_t* lower, size_t x0,
                                                __m128i (*cells)[18], std::index_sequence<I...>) {
    Grid g[2];
    SixCorners<3>(upper, lower, x0, g[0], g[1]);
    (RunColourSixStep<Set, Channel, kRowOrder<6, kSix>.steps[I]>(g[Set], cells), ...);
}

template <uint32_t Set, size_t... Channel>
[[gnu::always_inline]] inline void RunColourSixSet(const std::array<const uint8_t*, 3>& upper,
                                                   const std::array<const uint8_t*, 3>& lower, size_t x0,
                                                   __m128i (*cells)[18], std::index_sequence<Channel...>) {
    constexpr auto kSteps = std::make_index_sequence<kRowOrder<6, kSix>.count>{};
    (RunColourSix<Set, Channel>(upper[Channel], lower[Channel], x0, cells, kSteps), ...);
}

template <uint32_t C>
[[gnu::always_inline]] inline void SixChunk(const std::array<const uint8_t*, C>& upper,
                                            const std::array<const uint8_t*, C>& lower, size_t x0, uint8_t* out,
                                            size_t outLineBytes) {
    constexpr auto kSteps = std::make_index_sequence<kRowOrder<6, kSix>.count>{};
    if constexpr (C == 1) {
        Grid g[2];
        SixCorners<1>(upper[0], lower[0], x0, g[0], g[1]);
        RunSixRows<1>(g, out, outLineBytes, kSteps);
    } else {
        __m128i cells[8][18];  // [2 x row slot + set][byte of the pixel]
        RunColourSixSet<0>(upper, lower, x0, cells, std::make_index_sequence<3>{});
        RunColourSixSet<1>(upper, lower, x0, cells, std::make_index_sequence<3>{});
        for (uint32_t slot = 0; slot < 4; ++slot) {
            __m128i w[18];  // pixel pair: the even pixel's 18 bytes, then the odd one's
            for (uint32_t m = 0; m < 18; ++m) {
                const uint32_t set = m / 9, j = 2 * (m % 9);
                w[m] = _mm_or_si128(cells[2 * slot + set][j], cells[2 * slot + set][j + 1]);
            }
            const uint32_t r = slot == 0 ? 0 : slot + 2;
            EmitWords<18>(w, out + r * outLineBytes);
        }
    }
}

template <uint32_t F, const CellProgram& P, uint32_t C, Step S>
[[gnu::always_inline]] inline void RunStep(Grid* g, uint8_t* out, size_t outLineBytes) {
    if constexpr (S.row)
        WriteChunkRow<F, C>(g, S.index, out + S.index * outLineBytes);
    else
        for (uint32_t c = 0; c < C; ++c) ApplyCell<P.ops[S.index]>(g[c]);
}

template <const CellProgram& P, size_t... I>
[[gnu::always_inline]] inline void RunProgram(Grid& g, std::index_sequence<I...>) {
    (ApplyCell<P.ops[I]>(g), ...);
}

template <uint32_t F, const CellProgram& P, uint32_t C, size_t... I>
[[gnu::always_inline]] inline void RunRows(Grid* g, uint8_t* out, size_t outLineBytes, std::index_sequence<I...>) {
    (RunStep<F, P, C, kRowOrder<F, P>.steps[I]>(g, out, outLineBytes), ...);
}

template <uint32_t F, const CellProgram& P, uint32_t C, uint32_t Rows = F>
[[gnu::always_inline]] inline void InterpolateChunk(const std::array<const uint8_t*, C>& upper, const std::array<const uint8_t*, C>& lower,
                             size_t x0, uint8_t* out, size_t outLineBytes) {
    if constexpr (F == 6) {
        static_assert(Rows == F);
        SixChunk<C>(upper, lower, x0, out, outLineBytes);
        // rows 1 and 2: the thirds between the output bytes of rows 0 and 3
        for (uint32_t v = 0; v < F * C; ++v) {
            __m128i first, second;
            Thirds(lanes::Load(out + 16 * v), lanes::Load(out + 3 * outLineBytes + 16 * v), first, second);
            lanes::Store(out + outLineBytes + 16 * v, first);
            lanes::Store(out + 2 * outLineBytes + 16 * v, second);
        }
    } else if constexpr (F == 8 && C == 3) {
        // Three grids of x8 do not fit the registers in any order; they come out fastest made one
        // channel after the other in the program's own order, and the rows after them.
        Grid g[C];
        for (uint32_t c = 0; c < C; ++c) {
            LoadCorners<F>(upper[c] + x0, lower[c] + x0, g[c]);
            RunProgram<P>(g[c], std::make_index_sequence<P.count>{});
        }
        for (uint32_t r = 0; r < Rows; ++r) WriteChunkRow<F, C>(g, r, out + r * outLineBytes);
    } else {
        Grid g[C];
        for (uint32_t c = 0; c < C; ++c) LoadCorners<F>(upper[c] + x0, lower[c] + x0, g[c]);
        RunRows<F, P, C>(g, out, outLineBytes, std::make_index_sequence<kRowOrder<F, P>.rowEnd[Rows - 1]>{});
    }
}

// One group: F output rows from the upper and the lower line, given as C planes of `pixels`
// bytes each (for grey the lines themselves). Chunks cover every pixel with a right neighbour;
// a last partial chunk is run again over the line's last 16 such pixels, or, on lines shorter
// than a chunk, on copies padded to a whole chunk. `last` is the line's last pixel (C bytes).
template <uint32_t F, const CellProgram& P, uint32_t C, uint32_t Rows = F>
void InterpolateGroup(const std::array<const uint8_t*, C>& upper, const std::array<const uint8_t*, C>& lower,
                      const uint8_t* last, uint8_t* out, uint32_t pixels, size_t outLineBytes) {
    constexpr size_t kChunkOut = size_t{kLanes} * F * C;
    const size_t body = pixels - 1u;  // every pixel but the last has a right neighbour
    size_t x0 = 0;
    for (; x0 + kLanes <= body; x0 += kLanes) InterpolateChunk<F, P, C, Rows>(upper, lower, x0, out + x0 * F * C, outLineBytes);
    if (x0 < body) {
        if (body >= kLanes) {
            x0 = body - kLanes;
            InterpolateChunk<F, P, C, Rows>(upper, lower, x0, out + x0 * F * C, outLineBytes);
        } else {
            alignas(16) std::array<std::array<uint8_t, 2 * kLanes>, C> u{}, l{};
            std::array<const uint8_t*, C> up{}, lo{};
            for (uint32_t c = 0; c < C; ++c) {
                std::memcpy(u[c].data(), upper[c], pixels);
                std::memcpy(l[c].data(), lower[c], pixels);
                up[c] = u[c].data();
                lo[c] = l[c].data();
            }
            alignas(16) std::array<uint8_t, Rows * kChunkOut> rows;
            InterpolateChunk<F, P, C, Rows>(up, lo, 0, rows.data(), kChunkOut);
            for (uint32_t r = 0; r < Rows; ++r) std::memcpy(out + r * outLineBytes, rows.data() + r * kChunkOut, body * F * C);
        }
    }
    // The last pixel has no right neighbour: its block is flat in the upper line's value.
    for (uint32_t r = 0; r < Rows; ++r) {
        uint8_t* cell = out + r * outLineBytes + body * F * C;
        for (uint32_t k = 0; k < F; ++k) std::memcpy(cell + k * C, last, C);
    }
}

using GreyKernel = void (*)(const std::array<const uint8_t*, 1>&, const std::array<const uint8_t*, 1>&,
                            const uint8_t*, uint8_t*, uint32_t, size_t);
using ColourKernel = void (*)(const std::array<const uint8_t*, 3>&, const std::array<const uint8_t*, 3>&,
                              const uint8_t*, uint8_t*, uint32_t, size_t);

template <uint32_t C, class Kernel>
constexpr Kernel KernelFor(uint32_t f) {
    switch (f) {
    case 2: return &InterpolateGroup<2, kTwo, C>;
    case 4: return &InterpolateGroup<4, kFour, C>;
    case 6: return &InterpolateGroup<6, kSix, C>;
    default: return &InterpolateGroup<8, kEight, C>;
    }
}

// Colour x2 and x4 on expanded lines. A line expanded F times (every pixel F times over, values
// complemented) holds, read from the pixel's first copy shifted by j pixels, P for the copies k with
// k + j < F and Q for the others; the lower line likewise R and S. For these two factors every row
// of the cell rules is a tree of means of such shifted reads with one shape for every column of
// the block (the mean of a point with itself being the point), so each output row is a few pavgb
// of unaligned loads, written in place with no interleave: x2 row 0 = mean(S0, S1), row 1 =
// mean(S0, T1) (S upper, T lower, by their shift); x4 rows = mean(mean(S0, S2), mean(S1, S3)),
// mean(mean(S0, S2), mean(S1, T3)), mean(mean(S0, T2), mean(S1, T3)), mean(mean(S0, T2),
// mean(T1, T3)). The last pixel's block, which must stay flat, is written afterwards. Each line is
// expanded once and serves as lower and then as upper line.
template <uint32_t F>
constexpr size_t ExpandedBytes(uint32_t pixels) {
    return size_t{3} * F * pixels + 3 * F + kLanes;  // room for the shifted reads of the last block
}

// 16 pixels (48 bytes) F times over, complemented, by double words: four pixels are three of them,
// a = r0 g0 b0 r1, b = g1 b1 r2 g2, c = b2 r3 g3 b3, and the four pixels F times over are 3 F
// double words made of a, b and c by shifts and masks. The chunk's four quads are first split into
// vectors of their a, b and c (lane q: quad q), and the results of the quads interleaved at the end.
template <uint32_t F>
[[gnu::always_inline]] inline void ExpandChunk(const uint8_t* rgb, uint8_t* out) {
    const __m128i x = lanes::Not(lanes::Load(rgb)), y = lanes::Not(lanes::Load(rgb + 16));
    const __m128i z = lanes::Not(lanes::Load(rgb + 32));
    const __m128i xy = lanes::Pick32<_MM_SHUFFLE(1, 0, 2, 1)>(x, y);  // x1 x2 y0 y1
    const __m128i yz = lanes::Pick32<_MM_SHUFFLE(2, 1, 3, 2)>(y, z);  // y2 y3 z1 z2
    const __m128i a = lanes::Pick32<_MM_SHUFFLE(2, 0, 3, 0)>(x, yz);  // x0 x3 y2 z1
    const __m128i b = lanes::Pick32<_MM_SHUFFLE(3, 1, 2, 0)>(xy, yz); // x1 y0 y3 z2
    const __m128i c = lanes::Pick32<_MM_SHUFFLE(3, 0, 3, 1)>(xy, z);  // x2 y1 z0 z3
    const __m128i low3 = _mm_set1_epi32(0x00FFFFFF);
    if constexpr (F == 2) {
        // r0 g0 b0 r0 | g0 b0 r1 g1 | b1 r1 g1 b1 | r2 g2 b2 r2 | g2 b2 r3 g3 | b3 r3 g3 b3
        const __m128i o[6] = {
            _mm_or_si128(_mm_and_si128(a, low3), _mm_slli_epi32(a, 24)),
            _mm_or_si128(_mm_srli_epi32(a, 8), _mm_slli_epi32(b, 24)),
            _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0xFF), _mm_or_si128(_mm_srli_epi32(a, 16), _mm_slli_epi32(b, 16))),
                         _mm_and_si128(_mm_srli_epi32(b, 8), _mm_set1_epi32(0xFF))),
            _mm_or_si128(_mm_and_si128(_mm_or_si128(_mm_srli_epi32(b, 16), _mm_slli_epi32(c, 16)), low3),
                         _mm_andnot_si128(low3, _mm_slli_epi32(b, 8))),
            _mm_or_si128(_mm_srli_epi32(b, 24), _mm_slli_epi32(c, 8)),
            _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0xFF), c), _mm_srli_epi32(c, 24)),
        };
        // each quad's six double words in turn: pairs of them are quad words, three to a quad
        for (int h = 0; h < 2; ++h) {
            __m128i e[3], v[3];
            for (int j = 0; j < 3; ++j)
                e[j] = h ? _mm_unpackhi_epi32(o[2 * j], o[2 * j + 1]) : _mm_unpacklo_epi32(o[2 * j], o[2 * j + 1]);
            lanes::Interleave3Qwords(e[0], e[1], e[2], v);
            for (int k = 0; k < 3; ++k) lanes::Store(out + 48 * h + 16 * k, v[k]);
        }
    } else {
        static_assert(F == 4);
        // the words of each pair of pixels, (r0 g0)(b0 r1)(g1 b1), and from them each pixel's own
        // three words (r g)(b r)(g b), which twice over make it four times over
        const __m128i lowWord = _mm_set1_epi32(0xFFFF), lowByte = _mm_set1_epi16(0x00FF);
        const __m128i i0 = _mm_or_si128(_mm_and_si128(a, lowWord), _mm_andnot_si128(lowWord, b));
        const __m128i i1 = _mm_or_si128(_mm_srli_epi32(a, 16), _mm_slli_epi32(c, 16));
        const __m128i i2 = _mm_or_si128(_mm_and_si128(b, lowWord), _mm_andnot_si128(lowWord, c));
        const __m128i first[3] = {i0, _mm_or_si128(_mm_and_si128(i1, lowByte), _mm_slli_epi16(i0, 8)),
                                  _mm_or_si128(_mm_srli_epi16(i0, 8), _mm_slli_epi16(i1, 8))};
        const __m128i second[3] = {_mm_or_si128(_mm_srli_epi16(i1, 8), _mm_slli_epi16(i2, 8)),
                                   _mm_or_si128(_mm_srli_epi16(i2, 8), _mm_andnot_si128(lowByte, i1)), i2};
        __m128i w[12];
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t i = 0; i < 3; ++i) {
                w[3 * k + i] = first[i];
                w[6 + 3 * k + i] = second[i];
            }
        EmitWords<12>(w, out);
    }
}

// The pixels from `x` on, one by one, and the zero pad the shifted reads of the last block reach.
template <uint32_t F>
void ExpandTail(const uint8_t* rgb, size_t x, uint32_t pixels, uint8_t* out) {
    for (; x < pixels; ++x)
        for (uint32_t k = 0; k < F; ++k)
            for (uint32_t c = 0; c < 3; ++c) out[3 * (F * x + k) + c] = static_cast<uint8_t>(~rgb[3 * x + c]);
    std::memset(out + 3 * F * size_t{pixels}, 0, ExpandedBytes<F>(pixels) - 3 * F * size_t{pixels});
}

template <uint32_t F>
void ExpandLine(const uint8_t* rgb, uint32_t pixels, uint8_t* out) {
    size_t x = 0;
    for (; x + kLanes <= pixels; x += kLanes) ExpandChunk<F>(rgb + 3 * x, out + 3 * F * x);
    ExpandTail<F>(rgb, x, pixels, out);
}

template <uint32_t F>
inline void ExpandedRows(const uint8_t* eu, const uint8_t* el, size_t o, __m128i rows[F]) {
    const auto s = [eu, o](uint32_t j) { return lanes::Load(eu + o + 3 * j); };
    const auto t = [el, o](uint32_t j) { return lanes::Load(el + o + 3 * j); };
    if constexpr (F == 2) {
        const __m128i s0 = s(0);
        rows[0] = _mm_avg_epu8(s0, s(1));
        rows[1] = _mm_avg_epu8(s0, t(1));
    } else {
        const __m128i s0 = s(0), s1 = s(1), t3 = t(3);
        const __m128i upper = _mm_avg_epu8(s0, s(2)), lower = _mm_avg_epu8(s0, t(2));
        const __m128i middle = _mm_avg_epu8(s1, t3);
        rows[0] = _mm_avg_epu8(upper, _mm_avg_epu8(s1, s(3)));
        rows[1] = _mm_avg_epu8(upper, middle);
        rows[2] = _mm_avg_epu8(lower, middle);
        rows[3] = _mm_avg_epu8(lower, _mm_avg_epu8(t(1), t3));
    }
    for (uint32_t r = 0; r < F; ++r) rows[r] = lanes::Not(rows[r]);
}

// One group from the expanded upper line `eu`; the lower line is expanded into `el` on the way,
// chunk by chunk. For x2 the rows follow a chunk behind, so that they read expanded bytes that are
// in the cache but no longer in flight to it; x4 writes its rows after the whole line.
template <uint32_t F>
void InterpolateExpandedGroup(const uint8_t* eu, const uint8_t* lowerRgb, uint8_t* el, const uint8_t* last,
                              uint8_t* out, uint32_t pixels, size_t outLineBytes) {
    const size_t body = size_t{3} * F * (pixels - 1u);  // the row bytes of every pixel but the last
    constexpr size_t kReach = kLanes + 3 * (F - 1);     // bytes a row vector reads from its start
    const auto put = [&](size_t o) {
        __m128i rows[F];
        ExpandedRows<F>(eu, el, o, rows);
        for (uint32_t r = 0; r < F; ++r) lanes::Store(out + r * outLineBytes + o, rows[r]);
    };
    size_t o = 0, x = 0;
    for (; x + kLanes <= pixels; x += kLanes) {
        ExpandChunk<F>(lowerRgb + 3 * x, el + 3 * F * x);
        if constexpr (F == 2) {  // x4 gained nothing from it (four rows to keep pointers to)
            const size_t ready = 3 * F * x;  // expanded before this chunk
            const size_t stop = std::min(body, ready + kLanes > kReach ? ready + kLanes - kReach : 0);
            for (; o + kLanes <= stop; o += kLanes) put(o);
        }
    }
    ExpandTail<F>(lowerRgb, x, pixels, el);
    for (; o + kLanes <= body; o += kLanes) put(o);
    if (o < body) {
        if (body >= kLanes) {
            put(body - kLanes);
        } else {
            __m128i rows[F];
            ExpandedRows<F>(eu, el, 0, rows);
            for (uint32_t r = 0; r < F; ++r) {
                alignas(16) uint8_t bytes[kLanes];
                lanes::Store(bytes, rows[r]);
                std::memcpy(out + r * outLineBytes, bytes, body);
            }
        }
    }
    for (uint32_t r = 0; r < F; ++r)
        for (uint32_t k = 0; k < F; ++k) std::memcpy(out + r * outLineBytes + body + 3 * k, last, 3);
}

template <uint32_t F>
void InterpolateColourExpanded(const uint8_t* carried, const uint8_t* input, uint8_t* output, uint32_t pixels,
                               uint32_t lineCount, uint8_t* expanded) {
    const size_t lineBytes = size_t{3} * pixels;
    const size_t outLineBytes = lineBytes * F;
    const size_t slot = ExpandedBytes<F>(pixels);
    ExpandLine<F>(carried, pixels, expanded);
    for (uint32_t j = 0; j < lineCount; ++j) {
        const uint8_t* upper = j == 0 ? carried : input + (j - 1) * lineBytes;
        const uint8_t* eu = expanded + (j % 2) * slot;
        uint8_t* el = expanded + ((j + 1) % 2) * slot;
        InterpolateExpandedGroup<F>(eu, input + j * lineBytes, el, upper + lineBytes - 3,
                                    output + size_t{j} * F * outLineBytes, pixels, outLineBytes);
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

// x6 line art: an input byte gives 6 output bytes, output byte j made of bit a_j repeated (mask
// A_j) and bit b_j repeated (mask B_j). The pattern repeats every 6 bytes, so the three vectors
// over 8 input bytes (48 output bytes) start in it at 0, 16 and 32: phases 0, 4 and 2. Per phase:
// bit a, bit b, mask A, mask B.
struct alignas(16) SixBitsVector : std::array<uint8_t, 16> {};
constexpr std::array<std::array<SixBitsVector, 4>, 3> kSixBits = [] {
    constexpr std::array<std::array<uint8_t, 6>, 4> kPattern{{
        {0x80, 0x40, 0x20, 0x08, 0x04, 0x02},
        {0x40, 0x20, 0x10, 0x04, 0x02, 0x01},
        {0xFC, 0xF0, 0xC0, 0xFC, 0xF0, 0xC0},
        {0x03, 0x0F, 0x3F, 0x03, 0x0F, 0x3F},
    }};
    std::array<std::array<SixBitsVector, 4>, 3> t{};
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t i = 0; i < 16; ++i) t[v][p][i] = kPattern[p][(16 * v + i) % 6];
    return t;
}();

// 16 input bytes widened to F vectors of output bytes.
template <uint32_t F>
inline void WidenChunk(const uint8_t* in, __m128i* out) {
    const __m128i v = lanes::Load(in);
    if constexpr (F == 2) {
        // Each byte into a word whose first byte holds its high nibble and whose second its low
        // one (b x 0x1001 >> 4), then each nibble's bits doubled in place.
        const __m128i zero = _mm_setzero_si128();
        for (int h = 0; h < 2; ++h) {
            __m128i x = h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
            x = _mm_srli_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(0x1001)), 4);
            x = _mm_and_si128(_mm_or_si128(x, _mm_slli_epi16(x, 2)), _mm_set1_epi16(0x3333));
            x = _mm_and_si128(_mm_or_si128(x, _mm_slli_epi16(x, 1)), _mm_set1_epi16(0x5555));
            out[h] = _mm_or_si128(x, _mm_slli_epi16(x, 1));
        }
    } else if constexpr (F == 4) {
        // Each byte four times, then output byte j takes bits 7 - 2j and 6 - 2j as nibbles.
        const __m128i high = _mm_set1_epi32(0x02082080), low = _mm_set1_epi32(0x01041040);
        const __m128i twice[2] = {_mm_unpacklo_epi8(v, v), _mm_unpackhi_epi8(v, v)};
        for (int i = 0; i < 4; ++i) {
            const __m128i x = i & 1 ? _mm_unpackhi_epi16(twice[i / 2], twice[i / 2]) : _mm_unpacklo_epi16(twice[i / 2], twice[i / 2]);
            const __m128i h = _mm_cmpeq_epi8(_mm_and_si128(x, high), high);
            const __m128i l = _mm_cmpeq_epi8(_mm_and_si128(x, low), low);
            out[i] = _mm_or_si128(_mm_and_si128(h, _mm_set1_epi8(static_cast<char>(0xF0))),
                                  _mm_and_si128(l, _mm_set1_epi8(0x0F)));
        }
    } else if constexpr (F == 8) {
        // Each byte eight times, then output byte j is 0xFF where bit 7 - j is set.
        const __m128i bits = _mm_set1_epi64x(static_cast<long long>(0x0102040810204080ull));
        const __m128i twice[2] = {_mm_unpacklo_epi8(v, v), _mm_unpackhi_epi8(v, v)};
        for (int i = 0; i < 4; ++i) {
            const __m128i four = i & 1 ? _mm_unpackhi_epi16(twice[i / 2], twice[i / 2]) : _mm_unpacklo_epi16(twice[i / 2], twice[i / 2]);
            for (int j = 0; j < 2; ++j) {
                const __m128i x = j ? _mm_unpackhi_epi32(four, four) : _mm_unpacklo_epi32(four, four);
                out[2 * i + j] = _mm_cmpeq_epi8(_mm_and_si128(x, bits), bits);
            }
        }
    } else {
        static_assert(F == 6);
        // Each byte six times (its word three times over); output byte j of an input byte then
        // takes the bits of two input bits, by the masks of kSixBits.
        __m128i six[6];
        for (int h = 0; h < 2; ++h) {
            const __m128i twice = h ? _mm_unpackhi_epi8(v, v) : _mm_unpacklo_epi8(v, v);
            lanes::Interleave3Words(twice, twice, twice, six + 3 * h);
        }
        for (uint32_t k = 0; k < 6; ++k) {
            const auto& m = kSixBits[k % 3];
            const __m128i a = lanes::LoadAligned(m[0].data()), b = lanes::LoadAligned(m[1].data());
            const __m128i ha = _mm_cmpeq_epi8(_mm_and_si128(six[k], a), a);
            const __m128i hb = _mm_cmpeq_epi8(_mm_and_si128(six[k], b), b);
            out[k] = _mm_or_si128(_mm_and_si128(ha, lanes::LoadAligned(m[2].data())),
                                  _mm_and_si128(hb, lanes::LoadAligned(m[3].data())));
        }
    }
}

// Every line widened once and stored into its f rows.
template <uint32_t F>
void WidenOneBitLines(const uint8_t* in, uint8_t* out, size_t lineBytes, uint32_t lineCount) {
    const WideningTable& table = kWidening[F / 2 - 1];
    const size_t outLineBytes = lineBytes * F;
    for (uint32_t line = 0; line < lineCount; ++line) {
        const uint8_t* src = in + line * lineBytes;
        uint8_t* first = out + static_cast<size_t>(line) * F * outLineBytes;
        // 16 bytes at a time; a line whose length is not a multiple of 16 ends in a chunk that
        // overlaps the one before it, and a line shorter than 16 bytes goes byte by byte.
        const auto chunk = [&](size_t i) {
            __m128i wide[F];
            WidenChunk<F>(src + i, wide);
            for (uint32_t r = 0; r < F; ++r)
                for (uint32_t k = 0; k < F; ++k) lanes::Store(first + r * outLineBytes + i * F + 16 * k, wide[k]);
        };
        if (lineBytes >= kLanes) {
            size_t i = 0;
            for (; i + kLanes <= lineBytes; i += kLanes) chunk(i);
            if (i < lineBytes) chunk(lineBytes - kLanes);
            continue;
        }
        for (size_t i = 0; i < lineBytes; ++i)
            for (uint32_t r = 0; r < F; ++r) std::memcpy(first + r * outLineBytes + i * F, table[src[i]].data(), F);
    }
}

void WidenOneBit(uint32_t f, const uint8_t* in, uint8_t* out, size_t lineBytes, uint32_t lineCount) {
    switch (f) {
    case 2: return WidenOneBitLines<2>(in, out, lineBytes, lineCount);
    case 4: return WidenOneBitLines<4>(in, out, lineBytes, lineCount);
    case 6: return WidenOneBitLines<6>(in, out, lineBytes, lineCount);
    default: return WidenOneBitLines<8>(in, out, lineBytes, lineCount);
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
        WidenOneBit(f, input.data(), output.data(), lineBytes, lineCount);
        return 1;
    }

    // Colour x2 and x4 work on two expanded lines, the other factors on two lines' channel
    // planes; each input line is expanded or split once. Both the working space (left
    // uninitialised: every byte read is written first) and a new carried line are had before
    // anything is written, so that a failure leaves no partial output.
    const bool expandedColour = colour && (f == 2 || f == 4);
    std::unique_ptr<uint8_t[]> planes;
    try {
        if (expandedColour)
            planes = std::make_unique_for_overwrite<uint8_t[]>(
                2 * (f == 2 ? ExpandedBytes<2>(pixelsPerLine) : ExpandedBytes<4>(pixelsPerLine)));
        else if (colour)
            planes = std::make_unique_for_overwrite<uint8_t[]>(2 * lineBytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (carried.bytes.size() != lineBytes) {
        // A new transfer, or lines of another length: the block's first line stands in for the
        // line before it.
        try {
            carried.bytes.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(lineBytes));
        } catch (const std::bad_alloc&) {
            carried.bytes.clear();
            return 0;
        }
    }

    const size_t outLineBytes = lineBytes * f;
    const auto lineAt = [&](uint32_t j) { return input.data() + j * lineBytes; };
    if (!colour) {
        const GreyKernel group = KernelFor<1, GreyKernel>(f);
        for (uint32_t j = 0; j < lineCount; ++j) {
            const uint8_t* upper = j == 0 ? carried.bytes.data() : lineAt(j - 1);
            group({upper}, {lineAt(j)}, upper + lineBytes - 1, output.data() + static_cast<size_t>(j) * f * outLineBytes,
                  pixelsPerLine, outLineBytes);
        }
    } else if (expandedColour) {
        (f == 2 ? InterpolateColourExpanded<2> : InterpolateColourExpanded<4>)(
            carried.bytes.data(), input.data(), output.data(), pixelsPerLine, lineCount, planes.get());
    } else {
        const ColourKernel group = KernelFor<3, ColourKernel>(f);
        const auto planesOf = [&](uint32_t slot) {
            uint8_t* base = planes.get() + slot * lineBytes;
            return std::array<uint8_t*, 3>{base, base + pixelsPerLine, base + 2 * size_t{pixelsPerLine}};
        };
        const auto constant = [](const std::array<uint8_t*, 3>& p) {
            return std::array<const uint8_t*, 3>{p[0], p[1], p[2]};
        };
        lanes::SplitChannels(carried.bytes.data(), pixelsPerLine, planesOf(0));
        for (uint32_t j = 0; j < lineCount; ++j) {
            const uint8_t* upper = j == 0 ? carried.bytes.data() : lineAt(j - 1);
            const std::array<uint8_t*, 3> up = planesOf(j % 2), low = planesOf((j + 1) % 2);
            lanes::SplitChannels(lineAt(j), pixelsPerLine, low);
            group(constant(up), constant(low), upper + lineBytes - 3, output.data() + static_cast<size_t>(j) * f * outLineBytes,
                  pixelsPerLine, outLineBytes);
        }
    }
    // The block's last line is the upper line of the next block's first group.
    std::memcpy(carried.bytes.data(), input.data() + (lineCount - 1) * lineBytes, lineBytes);
    return 1;
}

int DoubleLinesAcross(std::span<const uint8_t> input, std::span<uint8_t> output, uint32_t colour,
                      uint16_t pixelsPerLine, uint16_t lineCount, size_t outLineBytes) {
    const size_t channels = colour ? 3 : 1;
    const size_t lineBytes = channels * pixelsPerLine;
    if (pixelsPerLine == 0 || lineCount == 0 || outLineBytes < 2 * lineBytes) return 0;
    if (input.size() / lineBytes < lineCount || output.size() / outLineBytes < lineCount) return 0;
    const auto lineAt = [&](uint32_t j) { return input.data() + j * lineBytes; };
    if (!colour) {
        for (uint32_t j = 0; j < lineCount; ++j)
            InterpolateGroup<2, kTwo, 1, 1>({lineAt(j)}, {lineAt(j)}, lineAt(j) + lineBytes - 1,
                                            output.data() + j * outLineBytes, pixelsPerLine, outLineBytes);
        return 1;
    }
    std::vector<uint8_t> planes;
    try {
        planes.resize(lineBytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const std::array<uint8_t*, 3> split{planes.data(), planes.data() + pixelsPerLine,
                                        planes.data() + 2 * size_t{pixelsPerLine}};
    const std::array<const uint8_t*, 3> line{split[0], split[1], split[2]};
    for (uint32_t j = 0; j < lineCount; ++j) {
        lanes::SplitChannels(lineAt(j), pixelsPerLine, split);
        InterpolateGroup<2, kTwo, 3, 1>(line, line, lineAt(j) + lineBytes - 3, output.data() + j * outLineBytes,
                                        pixelsPerLine, outLineBytes);
    }
    return 1;
}
