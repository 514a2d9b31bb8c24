// Native transfer: the image as one packed device-independent bitmap in a global memory
// block (information header, palette, rows bottom-up). The bitmap's layout and the row
// kernels of its filters are platform-free (native_transfer.cpp); the block, the scan into it,
// the cursor, the message pump and the Esc key are native_transfer_win.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "files/bmp_layout.h"
#include "files/image_geometry.h"


// The rows of a packed bitmap as its header describes them.
struct DibView {
    uint8_t* rows;
    uint32_t width;     // pixels
    uint32_t height;    // rows
    uint16_t bitCount;  // 1, 8 or 24 for the filters; others are left alone
    uint32_t rowBytes;  // ((bitCount x width + 31) / 32) x 4
    uint8_t* Row(uint32_t row) const { return rows + size_t{row} * rowBytes; }
};
// 0 when the header is not a 40-byte or 12-byte header, or the rows do not fit the block.
int DibViewOf(std::span<uint8_t> block, DibView& view);

// Bytes of a native bitmap of `lines` lines of `lineBytes` bytes: 40 + palette + rows.
uint64_t NativeDibBytes(ImageKind kind, uint32_t lineBytes, uint32_t lines);
// Writes the header and palette of the native bitmap; 0 when the block is too small.
int WriteNativeDibHeader(std::span<uint8_t> block, ImageKind kind, uint32_t lineBytes, uint32_t lines);

// Places one finished line (engine format) into its bitmap row: as it is, or colour as B G R.
void PlaceDibRow(const DibView& view, ImageKind kind, uint32_t imageLine, const uint8_t* line,
                 uint32_t lineBytes);

// ---- Row kernels of the bitmap filters ----
// Rows are counted in memory order (row 0 is the bottom image row). Only the pixels of a row
// are filtered; the padding of a row is not image data and never read as such.

// Complements every byte of the row, padding included.
void InvertDibRow(const DibView& view, uint32_t row);
// Mirrors the row's pixels left to right (1-bit by bits, 24-bit by whole pixels).
void MirrorDibRow(const DibView& view, uint32_t row);
// One pass of the 3 x 3 mean on one row, in place: earlier rows and samples to the left are
// already blurred when they feed this one; a missing neighbour counts as the sample itself.
// 8- and 24-bit only.
void BlurDibRow(const DibView& view, uint32_t row);
// What a sharpen pass keeps of the rows as they were before it: for every sample, the sum of the
// samples one pixel to its left and right, of the last two rows read. A pass runs its rows from 0
// upwards with one of these; row 0 starts it afresh.
struct SharpenRowsKept {
    explicit SharpenRowsKept(const DibView& view)
        : pairSums{std::vector<uint16_t>(view.rowBytes), std::vector<uint16_t>(view.rowBytes)} {}
    std::vector<uint16_t> pairSums[2];  // of rows 2k and 2k + 1
};
// 5 x sample minus its four diagonal neighbours as they were before the pass, clamped; the
// first and last row and pixel keep their values. 8- and 24-bit only.
void SharpenDibRow(const DibView& view, SharpenRowsKept& kept, uint32_t row);
// Sample minus the same channel two rows further on and two pixels to the right, plus 128,
// clamped; where that neighbour is outside the image the result is 128. 8- and 24-bit only.
void EmbossDibRow(const DibView& view, uint32_t row);

// Whether a filter changes bitmaps of this depth at all.
bool ByteFilterApplies(uint16_t bitCount);
