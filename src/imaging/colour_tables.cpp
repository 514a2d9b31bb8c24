/*
 * Computes the colour tables from constants: three polynomial curves and nine tables of matrix
 * products, ready for lookup by byte value. BuildColourCorrection stores both in globals, then
 * sets the flag that lets EnsureColourCorrection skip the work. OutputCurveByte reads those
 * globals and gives 0 until they are built, whereas OutputCurveTables computes its own curves and
 * needs no earlier call. The colour balance tables are separate state, replaced as a whole from a
 * file's bytes.
 */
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

}  // namespace

OutputCurveSet g_outputCurves{};
std::array<std::array<std::array<int32_t, 256>, 3>, 3> g_correctionMatrix{};
bool g_colourCorrectionBuilt = false;
ColourBalanceTables g_colourBalance{kIdentityTable, kIdentityTable, kIdentityTable};


OutputCurveSet ComputeOutputCurves() {
    OutputCurveSet curves{};
    for (uint32_t c = 0; c < 3; ++c) {
        const float* k = kCurveCoefficients[c];
        // The constant term is stored unscaled and unlimited, so entry 0 stays slightly negative
        // (red -0.0148) until CurveEntryByte turns it into 0.
        curves[c][0] = k[0];
        for (uint32_t i = 1; i < 256; ++i) {
            const double x = StoreSingle(static_cast<float>(i) / 255.0f);
            const double x2 = x * x;
            const double x3 = x2 * x;
            const double x4 = x3 * x;
            const double x5 = x4 * x;
            const float p = StoreSingle(k[0] + k[1] * x + k[2] * x2 + k[3] * x3 + k[4] * x4 + k[5] * x5);
            const float v = StoreSingle(static_cast<double>(p) * 255.0);
            // Red at i = 255 sums to 1.0188, which scales to about 259.8 and is limited to 255
            // here.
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
    // Integer division truncates toward zero: green input 255 for red output gives 255 x -2665 /
    // 10000 = -67, not -68. The largest product, 255 x 14307, fits easily in 32 bits.
    for (uint32_t out = 0; out < 3; ++out)
        for (uint32_t in = 0; in < 3; ++in)
            for (int32_t i = 0; i < 256; ++i) g_correctionMatrix[out][in][i] = i * kCorrectionMatrix[out][in] / 10000;
    g_colourCorrectionBuilt = true;
}

void EnsureColourCorrection() {
    if (!g_colourCorrectionBuilt) BuildColourCorrection();
}

uint8_t OutputCurveByte(uint32_t channel, uint32_t index) {
    if (channel >= 3 || index >= 256) return 0;
    return CurveEntryByte(g_outputCurves[channel][index]);
}

void SetIdentityColourBalance(ColourBalanceTables& tables) {
    tables.red = kIdentityTable;
    tables.green = kIdentityTable;
    tables.blue = kIdentityTable;
}

int ParseColourBalanceFile(const uint8_t* bytes, size_t size, ColourBalanceTables& tables) {
    // A file of any other size is not a balance file: identity, never a mix of old and new.
    if (!bytes || size != kColourBalanceFileBytes) {
        SetIdentityColourBalance(tables);
        return 0;
    }
    // The size check above guarantees 768 bytes, so the three copies stay inside the buffer.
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
