#include "support/tone_rule.h"

#include <cmath>

namespace tonerule {

namespace {

// Whole-number distance under which a value computed in double precision could land on either
// side of the truncation.
constexpr long double kMargin = 1e-9L;
// Relative distance under which the single-precision rounding of a polynomial's value could
// depend on the order of its terms (double precision carries about 16 digits).
constexpr long double kSumMargin = 1e-13L;

bool NearWhole(long double v) {
    const long double below = std::floor(v);
    return v - below < kMargin || below + 1 - v < kMargin;
}

// Values held in memory at single precision, whatever the registers keep.
float Single(long double v) {
    volatile float f = static_cast<float>(v);
    return f;
}

}  // namespace

Derived Curve(int brightness, int contrast, int gamma10) {
    Derived out;
    int v[256];
    int lo = 0;
    int hi = 255;

    // With 256 entries and 256 levels the contrast step s is the contrast itself, and both
    // straight lines are quotients of whole numbers.
    if (contrast >= 0) {
        lo = contrast;
        hi = 255 - contrast;
        const int span = 255 - 2 * contrast;
        for (int i = 0; i < 256; ++i) {
            if (i <= lo)
                v[i] = 0;
            else if (i >= hi)
                v[i] = 255;
            else
                v[i] = (i - contrast) * 255 / span;
        }
    } else {
        const int lift = -contrast;
        for (int i = 0; i < 256; ++i) v[i] = contrast == -128 ? 128 : lift + (255 - 2 * lift) * i / 255;
    }

    // Brightness moves every entry by itself; the clipped entries move the ends of the gamma
    // range: the last entry clipped at 0 and the first clipped at the top.
    bool topSeen = false;
    for (int i = 0; i < 256; ++i) {
        const int moved = v[i] + brightness;
        if (moved < 0) {
            v[i] = 0;
            lo = i + 1;
        } else if (moved > 255) {
            v[i] = 255;
            if (!topSeen) hi = i - 1;
            topSeen = true;
        } else {
            v[i] = moved;
        }
    }

    if (lo < hi) {
        const long double from = v[lo];
        const long double rise = static_cast<long double>(v[hi]) - v[lo];
        const long double exponent = 10.0L / gamma10;
        for (int i = lo + 1; i < hi; ++i) {
            const long double frac = static_cast<long double>(i - lo) / (hi - lo);
            const long double exact = from + rise * std::pow(frac, exponent);
            if (NearWhole(exact)) out.unambiguous = false;
            v[i] = static_cast<int>(std::floor(exact));
        }
    }
    for (int i = 0; i < 256; ++i) out.table[i] = static_cast<uint8_t>(v[i]);
    return out;
}

Derived MatchingCurve(int channel) {
    // c0 ... c5 of the three degree-5 curves, single precision.
    static const float kCoeff[3][6] = {
        {-0.0148f, 1.2932f, -0.6895f, 0.6695f, -0.0641f, -0.1755f},
        {-0.0029f, 1.2881f, -0.7248f, 1.8395f, -2.8118f, 1.5423f},
        {-0.0495f, 1.5784f, -2.3811f, 6.2445f, -8.0736f, 3.8062f},
    };
    const float* c = kCoeff[channel];
    Derived out;
    out.table[0] = 0;  // the constant term is below 0 for all three and truncates to 0
    for (int i = 1; i < 256; ++i) {
        const long double x = Single(static_cast<long double>(i) / 255);
        long double p = c[5];
        for (int k = 4; k >= 0; --k) p = p * x + c[k];
        // The single-precision rounding of p must not depend on how the sum was carried out.
        if (Single(p * (1 + kSumMargin)) != Single(p * (1 - kSumMargin))) out.unambiguous = false;
        const float scaled = Single(static_cast<long double>(Single(p)) * 255);
        const float limited = scaled < 0 ? 0.0f : (scaled > 255 ? 255.0f : scaled);
        out.table[i] = static_cast<uint8_t>(limited);
    }
    return out;
}

WideTable Widen(const Table& t) {
    WideTable w{};
    for (int i = 0; i < 255; ++i)
        for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(((4 - j) * t[i] + j * t[i + 1]) / 4);
    for (int k = 1020; k < 1024; ++k) w[k] = t[255];
    return w;
}

uint32_t Fnv1a(const uint8_t* bytes, size_t count) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 0x01000193u;
    }
    return h;
}

}  // namespace tonerule
