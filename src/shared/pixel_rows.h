// Whole-row byte kernels shared by the imaging and the file floors (vector code, SSE2).
#pragma once
#include <cstdint>

// Copies `pixels` 3-byte pixels from src to dst with the first and third byte of every pixel
// exchanged (R G B <-> B G R). src and dst may be the same row; other overlaps are not allowed.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t pixels);

// Reverses the order of `bytes` bytes in place.
void ReverseBytes(uint8_t* bytes, uint32_t count);

// Reverses the order of `pixels` 3-byte pixels in place, each pixel keeping its byte order.
void ReversePixels(uint8_t* line, uint32_t pixels);
