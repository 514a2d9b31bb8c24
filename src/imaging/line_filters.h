// Per-line and per-block image operations behind the Filters menu and the 3 x 3 convolutions
// of the acquisition. Everything works in place on consecutive lines in the data source's own
// line format, with no padding between lines:
//   line art, halftone  1 bit per pixel, most significant bit = leftmost pixel
//   grey                1 byte per pixel
//   colour              3 bytes per pixel, R G B; filters run per channel with a stride of 3
// Degenerate sizes (no lines, zero-length lines, one-pixel lines, one-line blocks) never read or
// write outside the buffer; where an operation needs neighbours that do not exist the pixel is
// left as it is.
#pragma once
#include <cstdint>

// Filter codes of the settings record ("FilterMode").
namespace filter {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kInvert = 1;
inline constexpr uint16_t kFlip = 2;
inline constexpr uint16_t kBlur = 3;
inline constexpr uint16_t kBlurMore = 4;
inline constexpr uint16_t kSharpen = 5;
inline constexpr uint16_t kSharpenMore = 6;
inline constexpr uint16_t kEmboss = 7;
inline constexpr uint16_t kSharpenKernel = 8;  // only from a stored setting
}  // namespace filter

inline constexpr uint32_t kSharpenThreshold = 26;
inline constexpr uint32_t kSharpenMoreThreshold = 16;

// One 3 x 3 kernel: weight of the four diagonal neighbours, of the four edge neighbours and of
// the pixel itself; the divisor is 4d + 4e + m.
struct Kernel3x3 {
    int32_t diagonal;
    int32_t edge;
    int32_t middle;
};
inline constexpr Kernel3x3 kSharpenKernel3x3{-5, -1, 29};
inline constexpr Kernel3x3 kDescreenSmoothKernel{0, 1, 3};
inline constexpr Kernel3x3 kDescreenBoxKernel{1, 1, 1};

// Bytes per pixel of a scan mode for the byte-wise filters: 1 grey, 3 colour, 0 for 1-bit and
// unknown modes (which the byte-wise filters leave alone).
uint32_t FilterChannels(uint16_t scanMode);

// One's complement of every byte of lineCount lines of lineBytes bytes (all modes).
void InvertLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount);

// Mirrors one line of lengthBytes bytes left to right. 1-bit modes reverse the bytes and the bits
// in every byte (the unused low bits of the last byte move to the front); grey reverses the bytes;
// colour reverses whole pixels, each keeping its R G B order (bytes past the last whole pixel stay
// where they are). Unknown modes leave the line unchanged.
void MirrorLine(uint8_t* line, uint32_t lengthBytes, uint16_t scanMode);

// Three-tap blur of one line of `pixels` pixels with `channels` bytes each, left to right, each
// value replaced at once (the left neighbour used is already smoothed); `applications` passes on a
// pixel before moving right. A one-pixel line has no neighbour and stays unchanged.
void SmoothLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t applications);

// Sharpening of pixels 1 .. n-2 of one line, left to right with the left neighbour already
// processed: a value takes clamp(3p - left - right) only when that differs from it by less than
// `threshold`; in colour the first channel that fails leaves the rest of the pixel unchanged.
void SharpenLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t threshold,
                 uint32_t applications);

// Relief on a block of lineCount lines of pixels x channels bytes. One line: each value minus its
// right neighbour plus 128, the last pixel 128. Several lines: each value minus the one below plus
// 128 (the line below still unfiltered), the last line a copy of the embossed line above it.
void EmbossBlock(uint8_t* lines, uint32_t pixels, uint32_t channels, uint32_t lineCount);

// 3 x 3 convolution of a block, every output from unfiltered input; the block's first line stands
// above itself and its last line below itself. The first and last pixel of every line keep their
// values. Only grey and colour are filtered; a kernel whose divisor is 0 changes nothing.
void Convolve3x3(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, const Kernel3x3& kernel,
                 uint16_t scanMode);

// What a filter code does in a scan mode. Blur, sharpen, emboss and the sharpen kernel work on
// bytes as grey levels, so 1-bit data (line art, halftone) only ever gets Invert and Flip; every
// other code, and every unknown mode or code, selects nothing.
enum class LineFilter : uint8_t {
    kNone,
    kInvert,
    kFlip,
    kBlur,
    kBlurMore,
    kSharpen,
    kSharpenMore,
    kEmboss,
    kSharpenKernel,
};
LineFilter SelectLineFilter(uint16_t filterCode, uint16_t scanMode);

// Runs one filter on a block of lineCount lines of lineBytes bytes. The byte-wise filters are
// skipped for 1-bit and unknown modes whatever asks for them. The sharpen kernel belongs to the
// block reader (it runs as blocks arrive); the others to the read-back of a spooled image.
void ApplyLineFilter(LineFilter f, uint8_t* lines, uint32_t lineBytes, uint32_t lineCount,
                     uint16_t scanMode);
