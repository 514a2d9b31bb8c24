// Host-side colour corrections of colour lines: the Output Matching curves and matrix, and the
// colour balance tables (from the preview frame or from a COLORB file).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/tone_tables.h"

// Output Matching curves, one per channel (red, green, blue), 256 single-precision values each:
// entry 0 is the curve's constant term, entries 1 .. 255 are p(i / 255) x 255 limited to 0 .. 255.
using OutputCurveSet = std::array<std::array<float, 256>, 3>;
OutputCurveSet ComputeOutputCurves();
// A curve entry as a byte: truncated toward zero and limited to 0 .. 255 (entry 0 gives 0).
uint8_t CurveEntryByte(float v);
// The identity table through the three curves, as bytes: what the scanner receives as the red,
// green and blue tables when the curves are applied there (Output Matching, the preview).
std::array<ToneTable, 3> OutputCurveTables();

extern OutputCurveSet g_outputCurves;
// Colour-correction coefficients x 10000: rows are output channels, columns input channels.
inline constexpr int32_t kCorrectionMatrix[3][3] = {
    {14307, -2665, -1613},
    {-699, 11989, -1020},
    {-662, -1403, 12349},
};
// Colour-correction matrix as nine tables: g_correctionMatrix[out][in][i] = i x m / 10000
// (truncated) for output channel `out` and input channel `in` (0 red, 1 green, 2 blue).
extern std::array<std::array<std::array<int32_t, 256>, 3>, 3> g_correctionMatrix;
// Whether BuildColourCorrection has filled the two above.
extern bool g_colourCorrectionBuilt;

// Fills g_outputCurves and g_correctionMatrix. Called at start-up, before every preview and
// before a scan the companion program requests.
void BuildColourCorrection();
// BuildColourCorrection unless it has run already.
void EnsureColourCorrection();

// An Output Matching curve entry as a byte (truncated; entry 0 gives 0).
uint8_t OutputCurveByte(uint32_t channel, uint32_t index);

// The matrix step on `byteCount` bytes of R G B pixels (bytes past the last whole pixel stay):
// each output channel is the sum of its row's three entries for the pixel as it came in, limited
// to 0 .. 255, then put through the red, green and blue tables of g_toneTables.
void ApplyColourCorrection(uint8_t* pixels, uint32_t byteCount);

// Colour balance tables: identity at start, replaced by the frame balance or a COLORB file.
struct ColourBalanceTables {
    std::array<uint8_t, 256> red;
    std::array<uint8_t, 256> green;
    std::array<uint8_t, 256> blue;
};
extern ColourBalanceTables g_colourBalance;
void SetIdentityColourBalance(ColourBalanceTables& tables);

// Pixel byte orders for ApplyColourBalance.
inline constexpr uint16_t kPixelOrderRgb = 0;  // scanner lines
inline constexpr uint16_t kPixelOrderBgr = 1;  // bitmaps (preview display)

// Puts pixelCount 3-byte pixels through the tables: RGB order sends byte 0 through red, byte 1
// through green, byte 2 through blue; BGR order (1) swaps red and blue. Any other order is RGB.
void ApplyColourBalance(uint8_t* pixels, uint32_t pixelCount, const ColourBalanceTables& tables,
                        uint16_t order);

// A COLORB file is exactly 768 bytes: the red table, then green, then blue.
inline constexpr size_t kColourBalanceFileBytes = 768;
// Sets `tables` from a file's bytes: 1 when the size is exactly 768; any other size (a missing
// file is size 0) sets identity tables and gives 0.
int ParseColourBalanceFile(const uint8_t* bytes, size_t size, ColourBalanceTables& tables);
// Name of the file in the install directory: "COLORB.DAT", or in batch mode "COLORB" + batch
// index in decimal + ".DAT".
std::string ColourBalanceFileName(bool batchMode, uint32_t batchIndex);

// Windows shell: reads the file of ColourBalanceFileName into g_colourBalance (identity when it
// is missing, unreadable or not 768 bytes). 1 when the file's tables were taken.
int LoadColourBalanceFile(bool batchMode, uint32_t batchIndex);
