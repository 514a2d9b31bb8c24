// Interpolated resolutions: every block of scan lines is enlarged by an integer factor f
// (2, 4, 6 or 8) in both directions. 1-bit data is replicated; grey and colour are averaged
// between neighbouring pixels of a line and of the line below it.
//
// Buffer layouts (no padding between lines):
//   input   lineCount lines of inputBytes each:
//             1-bit  ceil(pixels / 8) bytes, leftmost pixel in the most significant bit
//             grey   pixels bytes
//             colour 3 x pixels bytes, R G B per pixel; each channel is interpolated on its own
//   output  f x lineCount lines of f x inputBytes each, first output line first.
// Sizes are computed in 64 bits; a buffer that is too small, a zero width or a zero line count
// is refused (result 0) before anything is written.
//
// Grey and colour run one input line behind: each input line yields f output rows formed from
// the line before it (upper) and itself (lower). The line before the first line of a block is the
// carried line, the last input line of the previous call; the first line of a transfer (or of a
// block whose line length differs from the carried line's) is paired with itself. So a transfer
// of N input lines gives f x N output lines whatever the block sizes, and the output does not
// depend on how the transfer was cut into blocks.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

// Interpolation codes of the settings record ("DpiScale").
namespace interp {
inline constexpr uint16_t kDefault = 0;     // treated as x2 when interpolation runs at all
inline constexpr uint16_t kTimes2 = 1;
inline constexpr uint16_t kTimes4 = 2;
inline constexpr uint16_t kTimes6 = 3;
inline constexpr uint16_t kTimes8 = 4;
inline constexpr uint16_t kStandardList = 5;  // no interpolation: nothing is produced
}  // namespace interp

// Data kinds of the first argument of InterpolateLines.
inline constexpr uint16_t kInterpolateOneBit = 0;
inline constexpr uint16_t kInterpolateEightBit = 1;

// The carried line of grey and colour interpolation. Owned by whoever runs the transfer: it is
// created (sized and seeded) by the first call of a transfer and must be released when the
// transfer ends, so that the next transfer starts with its own first line.
struct CarriedLine {
    std::vector<uint8_t> bytes;  // empty: no carried line yet
};

// Factor f of an interpolation code: 2, 2, 4, 6, 8 for codes 0..4; 0 for any other code.
uint32_t InterpolationFactor(uint16_t code);

// Bytes of one input line: ceil(pixels / 8) for 1-bit data, pixels for grey, 3 x pixels for
// colour. A colour scan mode (1014) makes the data colour whatever `dataKind` says.
uint32_t InterpolationInputLineBytes(uint16_t dataKind, uint16_t scanMode, uint16_t pixelsPerLine);

// Bytes the output of one call needs: f x lineCount lines of f x input line bytes. 0 for an
// unknown code. 64-bit so that f x 16800 rows of 8 x 128000 bytes cannot wrap.
uint64_t InterpolatedOutputBytes(uint16_t code, uint16_t dataKind, uint16_t scanMode,
                                 uint16_t pixelsPerLine, uint16_t lineCount);

// Enlarges lineCount lines of `input` into `output` by the factor of `code`. Grey and colour read
// and update `carried`. Returns 1 when f x lineCount lines were written; 0 (nothing written,
// carried line unchanged) for codes outside 0..4, zero pixels or lines, buffers smaller than the
// sizes above, or when the carried line cannot be allocated.
int InterpolateLines(CarriedLine& carried, uint16_t code, uint16_t scanMode, uint16_t dataKind,
                     std::span<const uint8_t> input, std::span<uint8_t> output,
                     uint16_t pixelsPerLine, uint16_t lineCount);

// Lines of grey (colour 0) or RGB pixels widened to twice their pixels across: each pixel is
// followed by the floor of the mean of it and the next pixel, per channel, and the last pixel is
// doubled (the first row of x2 interpolation of a line with itself). Writes 2 x the input line
// bytes at the start of each output line of outLineBytes. Returns 1, or 0 (nothing written) for
// zero sizes, buffers or output lines too small, or when the working space cannot be had.
int DoubleLinesAcross(std::span<const uint8_t> input, std::span<uint8_t> output, uint32_t colour,
                      uint16_t pixelsPerLine, uint16_t lineCount, size_t outLineBytes);
