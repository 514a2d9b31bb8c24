// The test's own implementation of the image operations a transfer applies, written from their
// rules and applied to the simulated scanner's reference rows to give the expected image. None
// of it calls the data source's kernels.
#pragma once
#include <cstdint>
#include <vector>

namespace refk {

using Bytes = std::vector<uint8_t>;

// Engine lines: `lineBytes` per line, top line first; `channels` 1 (grey) or 3 (colour), 0 for
// 1-bit data.
struct Lines {
    Bytes data;
    uint32_t lineBytes;
    uint32_t channels;
    uint32_t count() const { return lineBytes ? static_cast<uint32_t>(data.size() / lineBytes) : 0; }
    uint8_t* line(uint32_t i) { return data.data() + size_t{i} * lineBytes; }
};

// ---- Per-line and per-block filters of the spool read-back ----
void Invert(Bytes& bytes);
void FlipLines(Lines& l);                                    // pixels (bits for 1-bit data) mirrored
void SmoothLines(Lines& l, uint32_t applications);           // Blur, Blur more, descreen pre-pass
void SharpenLines(Lines& l, int threshold, uint32_t applications);
// Emboss, block by block: `blocks` gives the lines of each block in order.
void EmbossBlocks(Lines& l, const std::vector<uint32_t>& blocks);
// The 3 x 3 kernel of the acquisition (diagonal d, edge e, middle m) on each block.
void Convolve(Lines& l, const std::vector<uint32_t>& blocks, int d, int e, int m);

// ---- Bitmap filters of the native transfer ----
// A packed bitmap: rows bottom-up, `rowBytes` each (padded to 4), colour as B G R.
struct Dib {
    Bytes rows;
    uint32_t width, height, rowBytes, channels;  // channels 0 for 1 bit per pixel
};
Dib DibOf(const Lines& l, uint32_t widthPixels);
void DibInvert(Dib& d);
void DibMirror(Dib& d);
void DibBlur(Dib& d, uint32_t passes);
void DibSharpen(Dib& d, uint32_t passes);  // each pass on the previous pass's result
void DibEmboss(Dib& d);

// ---- Resolution steps ----
// 600 -> 1200 dpi widening of every line: each pixel followed by the mean with the next (the
// last one by itself).
Lines Widen(const Lines& l);
// Interpolation by f = 2, 4, 6, 8 of a whole image: the groups (line j - 1, line j), the first
// with line 0 on both sides; f rows per input line, f pixels per input pixel.
Lines Interpolate(const Lines& l, uint32_t f);

}  // namespace refk
