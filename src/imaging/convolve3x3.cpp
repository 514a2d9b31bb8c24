#include "imaging/convolve3x3.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/sse2_lanes.h"

// A 3 x 3 sum splits by rows: sum = outer(above) + middle(line) + outer(below), where a line's
// outer part is e x p + d x (left + right) and its middle part m x p + e x (left + right) (d, e,
// m: the diagonal, edge and middle weights). Every line is read once: its outer part completes
// the output above it, its middle part joins the one of the line above in its own output, and its
// outer part starts the output below. The parts live in registers only, so a block is walked in
// columns of 16 bytes from the top line of a band of lines to its bottom line.
//
// Values are 16-bit words split by parity rather than unpacked: the even bytes of a vector are the
// low bytes of its words (a mask), the odd ones its high bytes (a shift). For grey the two loads
// one pixel left and right of a vector hold all three taps of both parities.

namespace {

using lanes::Load;
using lanes::Store;

struct Taps {
    __m128i left, centre, right;
};
struct Parts {
    __m128i outer, middle;
};
struct LineParts {
    Parts even, odd;
};

template <size_t S>
[[gnu::always_inline]] inline void LoadTaps(const uint8_t* p, Taps& even, Taps& odd) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    if constexpr (S == 1) {
        // Word k of the load at p - 1 is bytes 2k - 1 and 2k, of the load at p + 1 bytes 2k + 1
        // and 2k + 2.
        const __m128i a = Load(p - 1), b = Load(p + 1);
        even.left = _mm_and_si128(a, low);
        even.centre = odd.left = _mm_srli_epi16(a, 8);
        even.right = odd.centre = _mm_and_si128(b, low);
        odd.right = _mm_srli_epi16(b, 8);
    } else {
        const __m128i a = Load(p - S), v = Load(p), b = Load(p + S);
        even.left = _mm_and_si128(a, low);
        odd.left = _mm_srli_epi16(a, 8);
        even.centre = _mm_and_si128(v, low);
        odd.centre = _mm_srli_epi16(v, 8);
        even.right = _mm_and_si128(b, low);
        odd.right = _mm_srli_epi16(b, 8);
    }
}

// floor(v / divisor) as the high word of v x multiplier (pmulhw), for every sum from low to high;
// a negative sum only has to come out at 0 or below, which the pack to bytes makes 0 as the clamp
// of the truncated quotient does.
constexpr bool DividesExactly(int32_t multiplier, int32_t divisor, int32_t low, int32_t high) {
    for (int32_t v = low; v <= high; ++v) {
        const int32_t q = (v * multiplier) >> 16;
        if (v >= 0 ? q != v / divisor : q > 0) return false;
    }
    return true;
}

// The range of a kernel's sums over bytes, its divisor, and whether the quotient can leave 0..255.
template <const Kernel3x3& K>
struct SumRange {
    static constexpr int32_t Positive(int32_t w) { return w > 0 ? w : 0; }
    static constexpr int32_t Negative(int32_t w) { return w < 0 ? w : 0; }
    static constexpr int32_t divisor = 4 * K.diagonal + 4 * K.edge + K.middle;
    static constexpr int32_t high = 255 * (4 * Positive(K.diagonal) + 4 * Positive(K.edge) + Positive(K.middle));
    static constexpr int32_t low = 255 * (4 * Negative(K.diagonal) + 4 * Negative(K.edge) + Negative(K.middle));
    static constexpr bool clamps = low < 0 || high / divisor > 255;
    static_assert(divisor > 0 && high <= 32767 && low >= -32768);
};

// v x N as one multiply (the factor hidden from the compiler): the series of shifts and
// subtractions it makes of a constant factor measured slower in the sharpen kernel.
template <int16_t N>
[[gnu::always_inline]] inline __m128i MultiplyBy(__m128i v) {
    __m128i factor = _mm_set1_epi16(N);
    __asm__("" : "+x"(factor));
    return _mm_mullo_epi16(v, factor);
}

// A single line stands above and below itself: its sum is (m + 2e) x centre + (e + 2d) x sides,
// here taken over a divisor that may be a factor smaller.
struct LineWeights {
    int32_t centre, sides, divisor;
    int16_t multiplier;
};

// The kernels, each with its row parts written out for its weights. An outer part that is never
// positive is kept negated (`outerNegated`) and subtracted.
struct BoxRows {
    static constexpr const Kernel3x3& kernel = kDescreenBoxKernel;
    static_assert(kernel.diagonal == 1 && kernel.edge == 1 && kernel.middle == 1);
    static constexpr int16_t multiplier = 7282;
    static constexpr bool outerNegated = false;
    // Grey: the centre and right of an even byte are the left and centre of the odd one, so the
    // two parities share that pair's sum.
    template <int Parity>
    static Parts Split(const Taps& t) {
        const __m128i sum = Parity == 0 ? _mm_add_epi16(t.left, _mm_add_epi16(t.centre, t.right))
                                        : _mm_add_epi16(_mm_add_epi16(t.left, t.centre), t.right);
        return {sum, sum};
    }
    // A single line: 3 (centre + sides) / 9 = (centre + sides) / 3.
    static constexpr LineWeights line{1, 1, 3, 21846};
    template <int Parity>
    static __m128i LineSum(const Taps& t) {
        return Split<Parity>(t).middle;
    }
};
struct SmoothRows {
    static constexpr const Kernel3x3& kernel = kDescreenSmoothKernel;
    static_assert(kernel.diagonal == 0 && kernel.edge == 1 && kernel.middle == 3);
    static constexpr int16_t multiplier = 9363;
    static constexpr bool outerNegated = false;
    template <int>
    static Parts Split(const Taps& t) {
        const __m128i threeTimes = _mm_add_epi16(_mm_slli_epi16(t.centre, 1), t.centre);
        return {t.centre, _mm_add_epi16(_mm_add_epi16(t.left, t.right), threeTimes)};
    }
    static constexpr LineWeights line{5, 1, 7, multiplier};
    template <int>
    static __m128i LineSum(const Taps& t) {
        const __m128i fiveTimes = _mm_add_epi16(_mm_slli_epi16(t.centre, 2), t.centre);
        return _mm_add_epi16(_mm_add_epi16(t.left, t.right), fiveTimes);
    }
};
struct SharpenRows {
    static constexpr const Kernel3x3& kernel = kSharpenKernel3x3;
    static_assert(kernel.diagonal == -5 && kernel.edge == -1 && kernel.middle == 29);
    static constexpr int16_t multiplier = 13108;
    static constexpr bool outerNegated = true;
    template <int>
    static Parts Split(const Taps& t) {
        const __m128i sides = _mm_add_epi16(t.left, t.right);
        const __m128i negatedOuter = _mm_add_epi16(_mm_add_epi16(t.centre, sides), _mm_slli_epi16(sides, 2));
        const __m128i middle = _mm_sub_epi16(MultiplyBy<29>(t.centre), sides);
        return {negatedOuter, middle};
    }
    static constexpr LineWeights line{27, -11, 5, multiplier};
    template <int>
    static __m128i LineSum(const Taps& t) {
        // 27 c - 11 sides = 11 (2 c - sides) + 5 c
        const __m128i sides = _mm_add_epi16(t.left, t.right);
        const __m128i curvature = _mm_sub_epi16(_mm_add_epi16(t.centre, t.centre), sides);
        const __m128i fiveTimes = _mm_add_epi16(_mm_slli_epi16(t.centre, 2), t.centre);
        return _mm_add_epi16(MultiplyBy<11>(curvature), fiveTimes);
    }
};

template <class R>
constexpr bool CheckedDivision() {
    using Range = SumRange<R::kernel>;
    return DividesExactly(R::multiplier, Range::divisor, Range::low, Range::high);
}
template <class R>
constexpr bool CheckedLine() {
    const Kernel3x3& k = R::kernel;
    constexpr LineWeights l = R::line;
    const int32_t divisor = SumRange<R::kernel>::divisor;
    if (l.centre * divisor != (k.middle + 2 * k.edge) * l.divisor) return false;
    if (l.sides * divisor != (k.edge + 2 * k.diagonal) * l.divisor) return false;
    const auto positive = [](int32_t w) { return w > 0 ? w : 0; };
    const auto negative = [](int32_t w) { return w < 0 ? w : 0; };
    const int32_t high = 255 * (positive(l.centre) + 2 * positive(l.sides));
    const int32_t low = 255 * (negative(l.centre) + 2 * negative(l.sides));
    const bool clamps = low < 0 || high / l.divisor > 255;  // the pack of the block's sums decides
    return high <= 32767 && low >= -32768 && clamps <= SumRange<R::kernel>::clamps &&
           DividesExactly(l.multiplier, l.divisor, low, high);
}
static_assert(CheckedDivision<BoxRows>() && CheckedDivision<SmoothRows>() && CheckedDivision<SharpenRows>());
static_assert(CheckedLine<BoxRows>() && CheckedLine<SmoothRows>() && CheckedLine<SharpenRows>());

template <class R>
[[gnu::always_inline]] inline __m128i AddOuter(__m128i sum, __m128i outer) {
    if constexpr (R::outerNegated) return _mm_sub_epi16(sum, outer);
    else return _mm_add_epi16(sum, outer);
}

// The 16 output bytes from the sums of the even and of the odd bytes.
template <class R, int16_t Multiplier = R::multiplier>
[[gnu::always_inline]] inline __m128i ToBytes(__m128i even, __m128i odd) {
    const __m128i m = _mm_set1_epi16(Multiplier);
    const __m128i qe = _mm_mulhi_epi16(even, m), qo = _mm_mulhi_epi16(odd, m);
    if constexpr (SumRange<R::kernel>::clamps) {
        const __m128i packed = _mm_packus_epi16(qe, qo);  // even bytes, then odd bytes, clamped
        return _mm_unpacklo_epi8(packed, _mm_unpackhi_epi64(packed, packed));
    } else {
        return _mm_or_si128(qe, _mm_slli_epi16(qo, 8));
    }
}

template <class R, size_t S>
[[gnu::always_inline]] inline LineParts PartsAt(const uint8_t* p) {
    Taps even, odd;
    LoadTaps<S>(p, even, odd);
    return {R::template Split<0>(even), R::template Split<1>(odd)};
}

// ---- Single lines: the line stands above and below itself. ----

template <class R, size_t S>
[[gnu::always_inline]] inline __m128i LineOutputs(const uint8_t* p) {
    Taps even, odd;
    LoadTaps<S>(p, even, odd);
    return ToBytes<R, R::line.multiplier>(R::template LineSum<0>(even), R::template LineSum<1>(odd));
}

// Each vector of outputs is stored only after the next one has read its left neighbours; the
// last vector, which overlaps the one before when the width is not a multiple of 16, is made
// first.
template <class R, size_t S>
void FilterLine(uint8_t* line, size_t end) {
    const size_t last = end - 16;
    const __m128i tail = LineOutputs<R, S>(line + last);
    __m128i held = LineOutputs<R, S>(line + S);
    size_t at = S;
    size_t next = S + 16;
    for (; next + 32 <= end; next += 32) {
        const __m128i v = LineOutputs<R, S>(line + next);
        Store(line + at, held);
        held = LineOutputs<R, S>(line + next + 16);
        Store(line + next, v);
        at = next + 16;
    }
    if (next + 16 <= end) {
        const __m128i v = LineOutputs<R, S>(line + next);
        Store(line + at, held);
        held = v;
        at = next;
    }
    Store(line + at, held);
    Store(line + last, tail);
}

// ---- Blocks: bands of lines, walked in columns. ----

constexpr uint32_t kBandLines = 64;
// The walk down a column defeats the hardware's prefetch along lines: each line asks for its
// bytes two cache lines ahead itself (an address only, never read, so it may lie past the block).
[[gnu::always_inline]] inline void Prefetch(const uint8_t* p) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 128), _MM_HINT_T0);
}

struct Band {
    const uint8_t* above;  // the unfiltered line above the first; nullptr: the first stands in
    uint8_t* rows;
    size_t stride;
    uint32_t count;
    const uint8_t* below;  // the unfiltered line below the last; nullptr: the last stands in
};

// Outputs at byte `at` of every line of the band, each written as soon as it is complete: into
// its own line (kInPlace), or into out[16 q] for later. In place is for a column whose neighbour
// columns on both sides have been read already: its bytes are their outer taps.
template <class R, size_t S, bool kInPlace>
void FilterColumn(const Band& b, size_t at, uint8_t* out) {
    uint8_t* row = b.rows;
    const LineParts first = PartsAt<R, S>(row + at);
    __m128i aboveEven = first.even.outer, aboveOdd = first.odd.outer;
    if (b.above) {
        const LineParts a = PartsAt<R, S>(b.above + at);
        aboveEven = a.even.outer;
        aboveOdd = a.odd.outer;
    }
    // sum*: the output of the line before the one just read, short of its lower row; next*: the
    // output of the line just read, with its upper row only.
    __m128i sumEven = AddOuter<R>(first.even.middle, aboveEven);
    __m128i sumOdd = AddOuter<R>(first.odd.middle, aboveOdd);
    __m128i nextEven = first.even.outer, nextOdd = first.odd.outer;
    const size_t stride = b.stride;
    uint8_t* target = kInPlace ? row + at : out;  // where the output of the line before goes
    const size_t targetStep = kInPlace ? stride : 16;
    const auto step = [&](uint8_t* line) __attribute__((always_inline)) {
        Prefetch(line + at);
        const LineParts l = PartsAt<R, S>(line + at);
        Store(target, ToBytes<R>(AddOuter<R>(sumEven, l.even.outer), AddOuter<R>(sumOdd, l.odd.outer)));
        target += targetStep;
        sumEven = AddOuter<R>(l.even.middle, nextEven);
        sumOdd = AddOuter<R>(l.odd.middle, nextOdd);
        nextEven = l.even.outer;
        nextOdd = l.odd.outer;
    };
    uint8_t* const lastRow = b.rows + size_t{b.count - 1} * stride;
    for (; row + stride < lastRow; row += 2 * stride) {
        step(row + stride);
        step(row + 2 * stride);
    }
    if (row < lastRow) step(row + stride);
    if (b.below) {
        const LineParts l = PartsAt<R, S>(b.below + at);
        nextEven = l.even.outer;
        nextOdd = l.odd.outer;
    }
    Store(target, ToBytes<R>(AddOuter<R>(sumEven, nextEven), AddOuter<R>(sumOdd, nextOdd)));
}

void WriteColumn(const Band& b, const uint8_t* out, size_t at) {
    for (uint32_t q = 0; q < b.count; ++q)
        Store(b.rows + q * b.stride + at, _mm_load_si128(reinterpret_cast<const __m128i*>(out + 16 * size_t{q})));
}

// The columns of 16 outputs from byte S: every odd column is made into a buffer first, then the
// even column left of it in place (both its neighbours read by then), then the odd column before
// that one is written out (its right neighbour just read). The last vector, which overlaps the
// one before when the width is not a multiple of 16, is made before everything else and written
// after it.
template <class R, size_t S>
void FilterBand(const Band& b, size_t end, uint8_t* const (&pending)[2], uint8_t* tail) {
    const size_t last = end - 16;
    const size_t columns = (end - S) / 16;
    const bool ragged = (end - S) % 16 != 0;
    if (ragged) FilterColumn<R, S, false>(b, last, tail);
    const auto at = [](size_t column) { return S + 16 * column; };
    for (size_t even = 0; even < columns; even += 2) {
        uint8_t* odd = pending[(even / 2) % 2];
        if (even + 1 < columns) FilterColumn<R, S, false>(b, at(even + 1), odd);
        FilterColumn<R, S, true>(b, at(even), nullptr);
        if (even > 0) WriteColumn(b, pending[(even / 2 + 1) % 2], at(even - 1));
    }
    if (columns % 2 == 0) WriteColumn(b, pending[(columns / 2 + 1) % 2], at(columns - 1));
    if (ragged) WriteColumn(b, tail, last);
}

template <class R, size_t S>
void FilterLines(uint8_t* lines, size_t lineBytes, uint32_t lineCount) {
    const size_t end = (lineBytes / S - 1) * S;
    if (lineCount == 1) {
        FilterLine<R, S>(lines, end);
        return;
    }
    alignas(16) uint8_t buffers[3][16 * kBandLines];
    uint8_t* const pending[2] = {buffers[0], buffers[1]};
    uint8_t* const tail = buffers[2];
    // The last unfiltered line of a band, for the band below; two, as a band reads one and keeps
    // the next. Kept from call to call (the data source runs on one thread).
    static std::vector<uint8_t> kept;
    const uint32_t bands = (lineCount + kBandLines - 1) / kBandLines;
    const uint32_t perBand = (lineCount + bands - 1) / bands;
    const uint8_t* above = nullptr;
    for (uint32_t first = 0, k = 0; first < lineCount; first += perBand, ++k) {
        const uint32_t count = std::min(perBand, lineCount - first);
        uint8_t* rows = lines + size_t{first} * lineBytes;
        const bool more = first + count < lineCount;
        uint8_t* keep = nullptr;
        if (more) {
            if (kept.size() < 2 * lineBytes) kept.resize(2 * lineBytes);
            keep = kept.data() + (k % 2) * lineBytes;
            std::memcpy(keep, rows + size_t{count - 1} * lineBytes, lineBytes);
        }
        FilterBand<R, S>(Band{above, rows, lineBytes, count, more ? rows + size_t{count} * lineBytes : nullptr}, end,
                         pending, tail);
        above = keep;
    }
}

template <class R>
bool Run(uint8_t* lines, size_t lineBytes, uint32_t lineCount, size_t channels) {
    if (lineBytes / channels < 3 || (lineBytes / channels - 1) * channels < channels + 16) return false;
    if (channels == 1) FilterLines<R, 1>(lines, lineBytes, lineCount);
    else FilterLines<R, 3>(lines, lineBytes, lineCount);
    return true;
}

bool Same(const Kernel3x3& a, const Kernel3x3& b) {
    return a.diagonal == b.diagonal && a.edge == b.edge && a.middle == b.middle;
}

}  // namespace

bool ConvolveKnownKernel(uint8_t* lines, size_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel,
                         size_t channels) {
    if (!lines || lineCount == 0 || (channels != 1 && channels != 3)) return false;
    if (Same(kernel, kSharpenKernel3x3)) return Run<SharpenRows>(lines, lineBytes, lineCount, channels);
    if (Same(kernel, kDescreenSmoothKernel)) return Run<SmoothRows>(lines, lineBytes, lineCount, channels);
    if (Same(kernel, kDescreenBoxKernel)) return Run<BoxRows>(lines, lineBytes, lineCount, channels);
    return false;
}
