// The SSE2 paths of the 3 x 3 convolution for the kernels the data source itself uses (the
// sharpen kernel, the descreen smoothing and the descreen box), behind Convolve3x3.
#pragma once
#include <cstddef>
#include <cstdint>

#include "imaging/line_filters.h"

// Filters lineCount lines of lineBytes bytes of `channels` (1 or 3) bytes per pixel in place,
// exactly as Convolve3x3 does, and returns true; returns false, changing nothing, for any other
// kernel or for lines too short for one vector of outputs, which the caller runs the plain way.
bool ConvolveKnownKernel(uint8_t* lines, size_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel,
                         size_t channels);
