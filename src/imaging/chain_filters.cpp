#include "imaging/chain_filters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "imaging/line_filters.h"
#include "imaging/sse2_lanes.h"

namespace {

// 16 lines side by side: 16 x 16 tiles of bytes are transposed so that one vector holds the same
// column of 16 lines, the chain steps run on those columns, and the results are transposed back.
// Columns are stepped in chunks of kChunk (whole tiles and whole colour pixels) held in a buffer
// of the first cache level, one tile more read ahead for the right neighbours of the chunk's
// last columns. G groups of 16 lines run their chains interleaved, so that the latency of one
// chain's step is hidden behind the steps of the others.
constexpr uint32_t kLanes = 16;
constexpr size_t kChunk = 240;
constexpr size_t kTiles = kChunk / 16 + 1;

struct LaneRows {
    const uint8_t* from[kLanes];
    uint8_t* to[kLanes];
};

template <uint32_t G>
class Strip {
public:
    Strip(const LaneRows (&rows)[G], size_t lineBytes) : n_(lineBytes) {
        for (uint32_t g = 0; g < G; ++g) rows_[g] = rows[g];
    }

    size_t bytes() const { return n_; }
    __m128i* columns(uint32_t g) { return col_[g]; }

    // Reads the tiles of columns base .. base + kChunk + 16 (as far as the line goes); the first
    // tile was read ahead by the chunk before unless base is 0.
    void Read(size_t base) {
        for (uint32_t g = 0; g < G; ++g) {
            size_t i = 0;
            if (base > 0) {
                for (uint32_t j = 0; j < 16; ++j) col_[g][j] = col_[g][kChunk + j];
                i = 1;
            }
            for (; i < kTiles && base + 16 * i < n_; ++i) ReadTile(g, base + 16 * i, col_[g] + 16 * i);
        }
    }
    // Writes back the columns base .. base + kChunk.
    void Write(size_t base) {
        for (uint32_t g = 0; g < G; ++g)
            for (size_t i = 0; i + 1 < kTiles && base + 16 * i < n_; ++i) WriteTile(g, base + 16 * i, col_[g] + 16 * i);
    }

private:
    void ReadTile(uint32_t g, size_t c, __m128i* out) const {
        __m128i v[16];
        const size_t count = n_ - c;
        if (count >= 16) {
            for (uint32_t r = 0; r < kLanes; ++r) v[r] = lanes::Load(rows_[g].from[r] + c);
        } else {
            for (uint32_t r = 0; r < kLanes; ++r) {
                alignas(16) uint8_t t[16] = {};
                std::memcpy(t, rows_[g].from[r] + c, count);
                v[r] = lanes::LoadAligned(t);
            }
        }
        lanes::Transpose16(v);
        for (uint32_t j = 0; j < 16; ++j) out[j] = v[j];
    }
    void WriteTile(uint32_t g, size_t c, const __m128i* in) const {
        __m128i v[16];
        for (uint32_t j = 0; j < 16; ++j) v[j] = in[j];
        lanes::Transpose16(v);
        const size_t count = n_ - c;
        if (count >= 16) {
            for (uint32_t r = 0; r < kLanes; ++r) lanes::Store(rows_[g].to[r] + c, v[r]);
        } else {
            for (uint32_t r = 0; r < kLanes; ++r) {
                alignas(16) uint8_t t[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(t), v[r]);
                std::memcpy(rows_[g].to[r] + c, t, count);
            }
        }
    }

    LaneRows rows_[G];
    size_t n_;
    // Each group's columns 4 vectors more than a multiple of 4096 bytes apart: loads of one group
    // would otherwise wait on the stores of the other (same address bits below 4096).
    alignas(16) __m128i col_[G][kTiles * 16 + 4];
};

// Runs the chain over every pixel of the strip's lines, left to right. The chain has
// First, Middle and Last (g, p, r, out) for the pixel's S columns p, its right neighbour's r
// (not read by Last) and the S results out; it keeps its own left values. Bytes after the last
// whole pixel pass through unchanged.
template <uint32_t S, uint32_t G, class Chain>
void RunStrip(Strip<G>& strip, Chain& chain, size_t pixels) {
    const size_t n = strip.bytes();
    const size_t stepped = pixels * S;
    const size_t last = stepped - S;
    for (size_t base = 0; base < n; base += kChunk) {
        strip.Read(base);
        const size_t end = std::min(base + kChunk, stepped);
        size_t t = base;
        const auto at = [&](uint32_t g, size_t x) { return strip.columns(g) + (x - base); };
        if (t == 0 && t < end) {
            for (uint32_t g = 0; g < G; ++g) chain.First(g, at(g, 0), at(g, S), at(g, 0));
            t = S;
        }
        const size_t middleEnd = std::min(end, last);
        for (; t < middleEnd; t += S)
            for (uint32_t g = 0; g < G; ++g) chain.Middle(g, at(g, t), at(g, t + S), at(g, t));
        if (t == last && t < end) {
            for (uint32_t g = 0; g < G; ++g) chain.Last(g, at(g, t), at(g, t), at(g, t));
        }
        strip.Write(base);
    }
}

// The divisions of the blur on 16-bit sums, exact over every sum they see: / 3 of sums up to
// 3 x 255 and / 9 of sums up to 9 x 255 (Blur more folds its two steps into one).
constexpr uint32_t kThird = 21846;
constexpr uint32_t kNinth = 7282;
constexpr bool ExactDivision(uint32_t multiplier, uint32_t divisor, uint32_t limit) {
    for (uint32_t v = 0; v <= limit; ++v)
        if ((v * multiplier >> 16) != v / divisor) return false;
    return true;
}
static_assert(ExactDivision(kThird, 3, 3 * 255) && ExactDivision(kNinth, 9, 9 * 255));

// The blur in 16 bits: the even lines of a column in the low bytes of its words, the odd lines
// in the high bytes, so that splitting and joining are a mask and a shift. Two applications in a
// row, (l + p + r) / 3 and then (l + that + r) / 3, are (4l + 4r + p) / 9, truncated alike.
template <uint32_t S, uint32_t G, uint32_t A>
class BlurChain {
public:
    void First(uint32_t g, const __m128i* p, const __m128i* r, __m128i* out) {
        for (uint32_t c = 0; c < S; ++c) {
            __m128i y[2];
            for (int h = 0; h < 2; ++h) {
                y[h] = Half(p[c], h);
                const __m128i n = Half(r[c], h);
                for (uint32_t a = 0; a < A; ++a) y[h] = _mm_srli_epi16(_mm_add_epi16(y[h], n), 1);
                left_[g][c][h] = y[h];
                if constexpr (kCarry) next_[g][c][h] = n;
            }
            out[c] = Join(y);
        }
    }
    void Middle(uint32_t g, const __m128i* p, const __m128i* r, __m128i* out) {
        for (uint32_t c = 0; c < S; ++c) {
            __m128i y[2];
            for (int h = 0; h < 2; ++h) {
                const __m128i rh = Half(r[c], h), l = left_[g][c][h];
                __m128i ph;
                if constexpr (kCarry) {
                    ph = next_[g][c][h];
                    next_[g][c][h] = rh;
                } else {
                    ph = Half(p[c], h);
                }
                if constexpr (A == 1)
                    y[h] = _mm_mulhi_epu16(_mm_add_epi16(l, _mm_add_epi16(ph, rh)), _mm_set1_epi16(static_cast<int16_t>(kThird)));
                else
                    y[h] = _mm_mulhi_epu16(_mm_add_epi16(_mm_slli_epi16(l, 2), _mm_add_epi16(_mm_slli_epi16(rh, 2), ph)),
                                           _mm_set1_epi16(static_cast<int16_t>(kNinth)));
                left_[g][c][h] = y[h];
            }
            out[c] = Join(y);
        }
    }
    void Last(uint32_t g, const __m128i* p, const __m128i*, __m128i* out) {
        for (uint32_t c = 0; c < S; ++c) {
            __m128i y[2];
            for (int h = 0; h < 2; ++h) {
                y[h] = Half(p[c], h);
                for (uint32_t a = 0; a < A; ++a) y[h] = _mm_srli_epi16(_mm_add_epi16(y[h], left_[g][c][h]), 1);
            }
            out[c] = Join(y);
        }
    }

private:
    static __m128i Half(__m128i v, int h) { return h ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
    static __m128i Join(const __m128i (&y)[2]) { return _mm_or_si128(y[0], _mm_slli_epi16(y[1], 8)); }

    // Grey carries the halves of the right neighbour to the next step, where they are p's; in
    // colour those 6 more vectors of state cost more in registers than splitting p again.
    static constexpr bool kCarry = S == 1;
    __m128i left_[G][S][2] = {};
    __m128i next_[G][S][2] = {};  // the halves of the last right neighbour
};

// Sharpening in bytes. clamp(3p - r - l) is held as a1 = clamp(3p - r) and a2 = clamp(3p - r - 255):
// subtracting l from a1 with saturation and adding a2 with saturation gives the clamp of every
// 3p - r - l. A channel that fails the threshold keeps its value, and so do the channels after it.
template <uint32_t S, uint32_t G, uint32_t A>
class SharpenChain {
public:
    explicit SharpenChain(uint32_t threshold) : below_(_mm_set1_epi8(static_cast<char>(threshold - 1))) {}

    void First(uint32_t g, const __m128i* p, const __m128i* r, __m128i* out) {
        Keep(g, p, out);
        for (uint32_t c = 0; c < S; ++c) Widen(r[c], next_[g][c]);
    }
    void Last(uint32_t g, const __m128i* p, const __m128i*, __m128i* out) { Keep(g, p, out); }
    // The widened p is that of the right neighbour of the step before.
    void Middle(uint32_t g, const __m128i* in, const __m128i* r, __m128i* out) {
        const __m128i zero = _mm_setzero_si128();
        __m128i p[S], pw[S][2], rw[S][2];
        for (uint32_t c = 0; c < S; ++c) {
            p[c] = in[c];
            Widen(r[c], rw[c]);
            for (int h = 0; h < 2; ++h) {
                pw[c][h] = next_[g][c][h];
                next_[g][c][h] = rw[c][h];
            }
        }
        for (uint32_t a = 0; a < A; ++a) {
            __m128i ok = _mm_cmpeq_epi8(zero, zero);
            for (uint32_t c = 0; c < S; ++c) {
                if (a > 0) Widen(p[c], pw[c]);
                const auto [low, high] = TripleMinus(pw[c], rw[c]);
                const __m128i v = _mm_adds_epu8(_mm_subs_epu8(low, left_[g][c]), high);
                const __m128i d = _mm_or_si128(_mm_subs_epu8(v, p[c]), _mm_subs_epu8(p[c], v));
                // d < threshold: d - (threshold - 1) saturates to 0.
                ok = _mm_and_si128(ok, _mm_cmpeq_epi8(_mm_subs_epu8(d, below_), zero));
                p[c] = _mm_or_si128(_mm_and_si128(ok, v), _mm_andnot_si128(ok, p[c]));
            }
        }
        for (uint32_t c = 0; c < S; ++c) {
            left_[g][c] = p[c];
            out[c] = p[c];
        }
    }

private:
    struct Tripled {
        __m128i low, high;
    };
    static void Widen(__m128i v, __m128i (&w)[2]) {
        w[0] = _mm_unpacklo_epi8(v, _mm_setzero_si128());
        w[1] = _mm_unpackhi_epi8(v, _mm_setzero_si128());
    }
    // clamp(3p - r) and clamp(3p - r - 255) from p and r widened to words.
    static Tripled TripleMinus(const __m128i (&p)[2], const __m128i (&r)[2]) {
        __m128i sum[2];
        for (int h = 0; h < 2; ++h) sum[h] = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(p[h], p[h]), p[h]), r[h]);
        const __m128i top = _mm_set1_epi16(255);
        return {_mm_packus_epi16(sum[0], sum[1]), _mm_packus_epi16(_mm_sub_epi16(sum[0], top), _mm_sub_epi16(sum[1], top))};
    }
    void Keep(uint32_t g, const __m128i* p, __m128i* out) {
        for (uint32_t c = 0; c < S; ++c) {
            left_[g][c] = p[c];
            out[c] = p[c];
        }
    }

    __m128i below_;
    __m128i left_[G][S] = {};
    __m128i next_[G][S][2] = {};  // the last right neighbour, widened
};

// Runs the chain made by make<G>() on every group of lines of the block: G groups of 16 at a time
// while there are that many, then single groups; a last group of 4 to 15 lines with rows of a
// scratch line standing in for the missing ones; fewer than 4 lines one by one through `single`.
template <uint32_t S, uint32_t G, class Make>
void RunGroups(uint8_t* const* rows, size_t lineBytes, size_t pixels, Make make) {
    LaneRows lanes[G];
    for (uint32_t g = 0; g < G; ++g)
        for (uint32_t r = 0; r < kLanes; ++r) lanes[g].from[r] = lanes[g].to[r] = rows[g * kLanes + r];
    Strip<G> strip(lanes, lineBytes);
    auto chain = make.template operator()<G>();
    RunStrip<S>(strip, chain, pixels);
}

template <uint32_t S, uint32_t GMax, class Make, class Single>
void SideBySide(uint8_t* lines, size_t lineBytes, uint32_t lineCount, size_t pixels, Make make, Single single) {
    const auto line = [&](uint32_t l) { return lines + size_t{l} * lineBytes; };
    uint8_t* rows[GMax * kLanes];
    uint32_t l = 0;
    for (; lineCount - l >= GMax * kLanes; l += GMax * kLanes) {
        for (uint32_t r = 0; r < GMax * kLanes; ++r) rows[r] = line(l + r);
        RunGroups<S, GMax>(rows, lineBytes, pixels, make);
    }
    for (; lineCount - l >= kLanes; l += kLanes) {
        for (uint32_t r = 0; r < kLanes; ++r) rows[r] = line(l + r);
        RunGroups<S, 1>(rows, lineBytes, pixels, make);
    }
    const uint32_t rest = lineCount - l;
    if (rest >= 4) {
        static std::vector<uint8_t> standIn;
        if (standIn.size() < lineBytes) standIn.resize(lineBytes);
        for (uint32_t r = 0; r < kLanes; ++r) rows[r] = r < rest ? line(l + r) : standIn.data();
        RunGroups<S, 1>(rows, lineBytes, pixels, make);
    } else {
        for (; l < lineCount; ++l) single(line(l));
    }
}

// Groups run side by side: grey lines have one chain a pixel, so two groups hide each other's
// latency (colour has three channels a pixel already). The blur's two groups keep 8 vectors of
// state, which on 32-bit x86 (8 vector registers) spills more than it gains.
template <uint32_t S>
constexpr uint32_t kSharpenGroups = S == 1 ? 2 : 1;
template <uint32_t S>
constexpr uint32_t kBlurGroups = S == 1 && sizeof(void*) == 8 ? 2 : 1;

}  // namespace

void SmoothLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint32_t channels, uint32_t applications) {
    if (!lines || channels == 0) return;
    const size_t pixels = lineBytes / channels;
    const auto single = [&](uint8_t* line) { SmoothLine(line, static_cast<uint32_t>(pixels), channels, applications); };
    if (pixels < 3 || (channels != 1 && channels != 3) || (applications != 1 && applications != 2)) {
        for (uint32_t l = 0; l < lineCount; ++l) single(lines + size_t{l} * lineBytes);
        return;
    }
    const auto run = [&]<uint32_t S, uint32_t A>() {
        SideBySide<S, kBlurGroups<S>>(lines, lineBytes, lineCount, pixels, []<uint32_t G>() { return BlurChain<S, G, A>{}; },
                                  single);
    };
    if (channels == 1)
        applications == 1 ? run.template operator()<1, 1>() : run.template operator()<1, 2>();
    else
        applications == 1 ? run.template operator()<3, 1>() : run.template operator()<3, 2>();
}

void SharpenLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint32_t channels, uint32_t threshold,
                  uint32_t applications) {
    if (!lines || channels == 0) return;
    const size_t pixels = lineBytes / channels;
    const auto single = [&](uint8_t* line) {
        SharpenLine(line, static_cast<uint32_t>(pixels), channels, threshold, applications);
    };
    // The vector test holds threshold - 1 in a byte.
    if (pixels < 3 || threshold == 0 || threshold > 255 || (channels != 1 && channels != 3) ||
        (applications != 1 && applications != 2)) {
        for (uint32_t l = 0; l < lineCount; ++l) single(lines + size_t{l} * lineBytes);
        return;
    }
    const auto run = [&]<uint32_t S, uint32_t A>() {
        SideBySide<S, kSharpenGroups<S>>(lines, lineBytes, lineCount, pixels,
                                  [threshold]<uint32_t G>() { return SharpenChain<S, G, A>(threshold); }, single);
    };
    if (channels == 1)
        applications == 1 ? run.template operator()<1, 1>() : run.template operator()<1, 2>();
    else
        applications == 1 ? run.template operator()<3, 1>() : run.template operator()<3, 2>();
}

namespace {

// The blur of a grey line in groups of four pixels: with q = p + r, the results of a group whose
// left value is l are (l + t1) / 3, (l + t2) / 9, (l + t3) / 27 and (l + t4) / 81, where
// t1 = q1, t2 = t1 + 3 q2, t3 = t2 + 9 q3, t4 = t3 + 27 q4 (a truncated third of a truncated third
// is the truncated ninth). Only the left values are a chain, one addition and division every
// eight pixels; the sums before it and the divisions after it run on vectors of two groups.
// The divisions as two multiplies-high per lane: by m and then by a power of two for the shift,
// exact for every numerator a group can have (l + t up to 255 + 40 x 510 for the fourth).
constexpr uint32_t kGroupMultiplier[4] = {43691, 14564, 4855, 6473};
constexpr uint32_t kGroupShift[4] = {1, 1, 1, 3};
constexpr bool GroupDivisionsExact() {
    uint32_t divisor = 1, weights = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        divisor *= 3;
        weights = 3 * weights + 1;  // 1, 4, 13, 40: the sum of the weights of the q
        for (uint32_t v = 0; v <= 255 + weights * 510; ++v)
            if (((v * kGroupMultiplier[k] >> 16) * (1u << (16 - kGroupShift[k])) >> 16) != v / divisor) return false;
    }
    return true;
}
static_assert(GroupDivisionsExact());

}  // namespace

size_t BlurGreyLineGroups(uint8_t* line, size_t lastPixel) {
    if (lastPixel < 9) return 1;
    const size_t pairs = (lastPixel - 1) / 8;  // pairs of groups whose right neighbours all exist
    // The sums and the left values of every pair of groups, eight words each, in one buffer kept
    // from call to call (the data source runs on one thread). Read and written unaligned: the
    // 32-bit heap gives 8-byte alignment.
    static std::vector<uint16_t> scratch;
    if (scratch.size() < 16 * pairs) scratch.resize(16 * pairs);
    uint16_t* sum16 = scratch.data();
    uint16_t* left16 = sum16 + 8 * pairs;
    const auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(1, 3, 9, 27, 1, 3, 9, 27);
    for (size_t h = 0; h < pairs; ++h) {
        const uint8_t* p = line + 1 + 8 * h;
        const __m128i here = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i right = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)), zero);
        __m128i t = _mm_mullo_epi16(_mm_add_epi16(here, right), weights);
        // Running sums inside each group of four words.
        t = _mm_add_epi16(t, _mm_slli_epi64(t, 16));
        t = _mm_add_epi16(t, _mm_slli_epi64(t, 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum16 + 8 * h), t);
    }
    uint32_t l = line[0];
    for (size_t g = 0; g < 2 * pairs; g += 2) {
        // Two groups a step: (l + t4 + 81 t4') / 6561 is the left value after both.
        const uint32_t first = sum16[4 * g + 3], second = sum16[4 * g + 7];
        const uint32_t middle = (l + first) / 81;
        for (uint32_t k = 0; k < 4; ++k) {
            left16[4 * g + k] = static_cast<uint16_t>(l);
            left16[4 * g + 4 + k] = static_cast<uint16_t>(middle);
        }
        l = (l + first + 81 * second) / 6561;
    }
    const auto perLane = [](const uint32_t (&v)[4]) {
        const auto w = [&](uint32_t k) { return static_cast<int16_t>(v[k]); };
        return _mm_setr_epi16(w(0), w(1), w(2), w(3), w(0), w(1), w(2), w(3));
    };
    constexpr uint32_t kShiftFactor[4] = {1u << (16 - kGroupShift[0]), 1u << (16 - kGroupShift[1]),
                                          1u << (16 - kGroupShift[2]), 1u << (16 - kGroupShift[3])};
    const __m128i multiplier = perLane(kGroupMultiplier), shift = perLane(kShiftFactor);
    const auto results = [&](size_t h) {
        return _mm_mulhi_epu16(_mm_mulhi_epu16(_mm_add_epi16(load(left16 + 8 * h), load(sum16 + 8 * h)), multiplier), shift);
    };
    size_t h = 0;
    for (; h + 2 <= pairs; h += 2) lanes::Store(line + 1 + 8 * h, _mm_packus_epi16(results(h), results(h + 1)));
    if (h < pairs) _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 1 + 8 * h), _mm_packus_epi16(results(h), zero));
    return 1 + 8 * pairs;
}
