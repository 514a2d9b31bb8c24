// The image kernels written out plainly, one value at a time, as the arithmetic states them: the
// oracle the vector kernels of src/ are compared with.
#pragma once
#include <cstdint>

#include "acquire/native_transfer.h"
#include "files/image_geometry.h"
#include "imaging/colour_tables.h"
#include "imaging/descreen.h"
#include "imaging/line_filters.h"

namespace plain {

void InvertLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount);
void MirrorLine(uint8_t* line, uint32_t lengthBytes, uint16_t scanMode);
void SmoothLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t applications);
void SharpenLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t threshold, uint32_t applications);
void EmbossBlock(uint8_t* lines, uint32_t pixels, uint32_t channels, uint32_t lineCount);
void Convolve3x3(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel, uint16_t scanMode);
// Every filter line by line (blocks for emboss and the sharpen kernel), as the block runner calls them.
void ApplyLineFilter(LineFilter f, uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint16_t scanMode);
// Reads g_correctionMatrix and g_toneTables.
void ApplyColourCorrection(uint8_t* pixels, uint32_t byteCount);
void ApplyColourBalance(uint8_t* pixels, uint32_t pixelCount, const ColourBalanceTables& tables, uint16_t order);
uint32_t ReduceAndBox(const DescreenMaps& maps, uint8_t* lines, uint32_t firstLine, uint32_t endLine);
void PackBitmapRow(ImageKind kind, const uint8_t* line, uint32_t lineBytes, uint8_t* row, uint32_t rowBytes);
// The native bitmap's filters, one row at a time, rows counted in memory order (bottom up). Blur
// works in place; sharpen reads every neighbour from `source`, a copy of all rows before the pass.
void BlurDibRow(const DibView& view, uint32_t row);
void SharpenDibRow(const DibView& view, std::span<const uint8_t> source, uint32_t row);
void EmbossDibRow(const DibView& view, uint32_t row);

}  // namespace plain
