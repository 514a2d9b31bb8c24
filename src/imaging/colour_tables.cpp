#include "imaging/colour_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/byte_ops.h"
#include "imaging/float_steps.h"

namespace {

// Degree-5 Output Matching curves in x = i / 255, coefficients c0 .. c5 per channel.
constexpr float kCurveCoefficients[3][6] = {
    {-0.0148f, 1.2932f, -0.6895f, 0.6695f, -0.0641f, -0.1755f},  // red
    {-0.0029f, 1.2881f, -0.7248f, 1.8395f, -2.8118f, 1.5423f},   // green
    {-0.0495f, 1.5784f, -2.3811f, 6.2445f, -8.0736f, 3.8062f},   // blue
};

// Colour-correction coefficients x 10000: rows are output channels, columns input channels.
constexpr int32_t kMatrix[3][3] = {
    {14307, -2665, -1613},
    {-699, 11989, -1020},
    {-662, -1403, 12349},
};

}  // namespace

OutputCurveSet g_outputCurves{};
std::array<std::array<std::array<int32_t, 256>, 3>, 3> g_correctionMatrix{};
bool g_colourCorrectionBuilt = false;
ColourBalanceTables g_colourBalance{kIdentityTable, kIdentityTable, kIdentityTable};

namespace {

// The matrix packed for one addition per input channel: entry v of input channel `in` holds the
// three products v x m / 10000 of that channel in 10-bit lanes of a 32-bit word (red in the low
// lane), each moved up by the most negative value its product takes, so that no lane goes below
// 0; the products of one output channel span fewer than 1024 values together, so the lanes of
// three entries add up without a carry between them. Lane c of the sum is then the output
// channel's total plus kLaneBias[c].
constexpr int32_t Product(uint32_t v, int32_t m) { return static_cast<int32_t>(v) * m / 10000; }
constexpr int32_t kLaneBits = 10;
constexpr uint32_t kLaneValues = 1u << kLaneBits;
struct LaneBiases {
    int32_t term[3][3];  // [out][in]
    int32_t sum[3];
};
constexpr LaneBiases kBiases = [] {
    LaneBiases b{};
    for (uint32_t out = 0; out < 3; ++out)
        for (uint32_t in = 0; in < 3; ++in) {
            b.term[out][in] = -std::min(Product(0, kMatrix[out][in]), Product(255, kMatrix[out][in]));
            b.sum[out] += b.term[out][in];
        }
    return b;
}();
static_assert([] {
    for (uint32_t out = 0; out < 3; ++out) {
        int32_t span = 0;
        for (uint32_t in = 0; in < 3; ++in) span += Product(255, kMatrix[out][in] < 0 ? -kMatrix[out][in] : kMatrix[out][in]);
        if (span >= static_cast<int32_t>(kLaneValues)) return false;
    }
    return true;
}());
std::array<std::array<uint32_t, 256>, 3> g_packedMatrix{};

void PackMatrix() {
    for (uint32_t in = 0; in < 3; ++in)
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t w = 0;
            for (uint32_t out = 0; out < 3; ++out)
                w |= static_cast<uint32_t>(g_correctionMatrix[out][in][v] + kBiases.term[out][in]) << (kLaneBits * out);
            g_packedMatrix[in][v] = w;
        }
}

// Lane value (a biased total) to the output byte: the clamp and the channel's tone table in one
// lookup, rebuilt whenever the tone tables differ from the ones it was built from.
struct FinalTables {
    bool built = false;
    ToneTable red{}, green{}, blue{};
    std::array<std::array<uint8_t, kLaneValues>, 3> byLane{};
};

const FinalTables& CurrentFinalTables() {
    static FinalTables f;
    const ToneTableSet& t = g_toneTables;
    if (f.built && f.red == t.red && f.green == t.green && f.blue == t.blue) return f;
    f.red = t.red;
    f.green = t.green;
    f.blue = t.blue;
    const ToneTable* tone[3] = {&t.red, &t.green, &t.blue};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t u = 0; u < kLaneValues; ++u)
            f.byLane[c][u] = (*tone[c])[ClampToByte(static_cast<int32_t>(u) - kBiases.sum[c])];
    f.built = true;
    return f;
}

}  // namespace

OutputCurveSet ComputeOutputCurves() {
    OutputCurveSet curves{};
    for (uint32_t c = 0; c < 3; ++c) {
        const float* k = kCurveCoefficients[c];
        curves[c][0] = k[0];
        for (uint32_t i = 1; i < 256; ++i) {
            const double x = StoreSingle(static_cast<float>(i) / 255.0f);
            const double x2 = x * x;
            const double x3 = x2 * x;
            const double x4 = x3 * x;
            const double x5 = x4 * x;
            const float p = StoreSingle(k[0] + k[1] * x + k[2] * x2 + k[3] * x3 + k[4] * x4 + k[5] * x5);
            const float v = StoreSingle(static_cast<double>(p) * 255.0);
            curves[c][i] = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        }
    }
    return curves;
}

uint8_t CurveEntryByte(float v) {
    // Truncation toward zero: the small negative constant of entry 0 becomes 0.
    return v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<uint8_t>(v));
}

std::array<ToneTable, 3> OutputCurveTables() {
    const OutputCurveSet curves = ComputeOutputCurves();
    std::array<ToneTable, 3> tables{};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < kToneEntries; ++i) tables[c][i] = CurveEntryByte(curves[c][i]);
    return tables;
}

void BuildColourCorrection() {
    g_outputCurves = ComputeOutputCurves();
    for (uint32_t out = 0; out < 3; ++out)
        for (uint32_t in = 0; in < 3; ++in)
            for (int32_t i = 0; i < 256; ++i) g_correctionMatrix[out][in][i] = i * kMatrix[out][in] / 10000;
    PackMatrix();
    g_colourCorrectionBuilt = true;
}

void EnsureColourCorrection() {
    if (!g_colourCorrectionBuilt) BuildColourCorrection();
}

uint8_t OutputCurveByte(uint32_t channel, uint32_t index) {
    if (channel >= 3 || index >= 256) return 0;
    return CurveEntryByte(g_outputCurves[channel][index]);
}

void ApplyColourCorrection(uint8_t* pixels, uint32_t byteCount) {
    if (!pixels) return;
    EnsureColourCorrection();
    const FinalTables& f = CurrentFinalTables();
    const uint32_t* red = g_packedMatrix[0].data();
    const uint32_t* green = g_packedMatrix[1].data();
    const uint32_t* blue = g_packedMatrix[2].data();
    const uint8_t* outRed = f.byLane[0].data();
    const uint8_t* outGreen = f.byLane[1].data();
    const uint8_t* outBlue = f.byLane[2].data();
    const uint32_t count = byteCount / 3;
    for (uint32_t p = 0; p < count; ++p) {
        uint8_t* px = pixels + 3 * static_cast<size_t>(p);
        const uint32_t w = red[px[0]] + green[px[1]] + blue[px[2]];
        constexpr uint32_t lane = kLaneValues - 1;
        px[0] = outRed[w & lane];
        px[1] = outGreen[(w >> kLaneBits) & lane];
        px[2] = outBlue[(w >> (2 * kLaneBits)) & lane];
    }
}

void SetIdentityColourBalance(ColourBalanceTables& tables) {
    tables.red = kIdentityTable;
    tables.green = kIdentityTable;
    tables.blue = kIdentityTable;
}

void ApplyColourBalance(uint8_t* pixels, uint32_t pixelCount, const ColourBalanceTables& tables,
                        uint16_t order) {
    if (!pixels) return;
    const bool bgr = order == kPixelOrderBgr;
    const uint8_t* first = bgr ? tables.blue.data() : tables.red.data();
    const uint8_t* second = tables.green.data();
    const uint8_t* third = bgr ? tables.red.data() : tables.blue.data();
    for (uint32_t p = 0; p < pixelCount; ++p) {
        uint8_t* px = pixels + 3 * static_cast<size_t>(p);
        px[0] = first[px[0]];
        px[1] = second[px[1]];
        px[2] = third[px[2]];
    }
}

int ParseColourBalanceFile(const uint8_t* bytes, size_t size, ColourBalanceTables& tables) {
    // A file of any other size is not a balance file: identity, never a mix of old and new.
    if (!bytes || size != kColourBalanceFileBytes) {
        SetIdentityColourBalance(tables);
        return 0;
    }
    std::memcpy(tables.red.data(), bytes, 256);
    std::memcpy(tables.green.data(), bytes + 256, 256);
    std::memcpy(tables.blue.data(), bytes + 512, 256);
    return 1;
}

std::string ColourBalanceFileName(bool batchMode, uint32_t batchIndex) {
    std::string name = "COLORB";
    if (batchMode) name += std::to_string(batchIndex);
    name += ".DAT";
    return name;
}
