// Platform-free rules of identification and of the scan without user interface: what the
// inquiry data say, how the identity records them, and the frame arithmetic.
#pragma once
#include <cstdint>

#include "shared/command_blocks.h"
#include "shared/twain.h"

inline constexpr uint16_t kModelCode = 1200;
inline constexpr uint16_t kBedWidthUnits = 10200;   // 8.5 inches at 1200 per inch
inline constexpr uint16_t kBedLengthUnits = 16800;  // 14 inches

struct InquiryFacts {
    bool transparencyUnit;
    bool feeder;
    bool feederPaper;
    char firmware[5];  // four characters (control characters as blanks) and the terminating zero
    uint16_t modelWords[4];
};
InquiryFacts ReadInquiry(const Block& testUnitReady);

// Version.Info after a failed test unit ready: character 0 becomes '0'.
void MarkIdentityNotFound(TW_IDENTITY& identity);
// Version.Info = '1', firmware characters 0, 2, 3, the feeder flag, then the module name
// and the port; ProductFamily = "Flatbed Scanner".
void MarkIdentityFound(TW_IDENTITY& identity, const InquiryFacts& facts);

// Copies the base line rate and the three colour line delays of an image-status reply into the
// set-window block, where the line assembly reads them; returns the base line rate.
uint16_t KeepLineSequence(const Block& imageStatus, Block& setWindow);

// Resolution that one step of the colour line delays stands for.
uint16_t DelayResolution(uint16_t resolution, uint16_t baseLineRate);

struct WindowFrame {
    uint16_t left, top, right, bottom;  // 1/1200 inch on the bed
};
// The host's layout (inches) as a window on the bed: the default A4-like frame when the
// layout's right or bottom edge is 0; every edge kept on the bed, reversed edges swapped.
WindowFrame LayoutToWindow(const TW_FRAME& layout);
// Widens a frame (any record of left and right edges in window units) narrower than
// `minimum` units, to the right unless that leaves the bed.
template <typename Frame>
void ApplyMinimumWidth(Frame& f, uint32_t minimum) {
    using Edge = decltype(f.left);
    if (static_cast<uint32_t>(f.right - f.left) >= minimum) return;
    if (f.left + minimum > kBedWidthUnits) {
        f.left = static_cast<Edge>(f.right > minimum ? f.right - minimum : 0);
    } else {
        f.right = static_cast<Edge>(f.left + minimum);
    }
}
// A frame edge of the stored settings (preview pixels, 36 per inch) in window units.
constexpr uint32_t PreviewToWindowUnits(uint32_t pixels) { return pixels * kModelCode / 36; }
// ScanRes of a resolution capability index (300 for an index beyond the list).
uint16_t ResolutionOfIndex(uint8_t index);
// A brightness or contrast capability value (-1000 ... 1000) as a tone-group value.
int8_t ToneOfCapability(int16_t value);

// Which message, if any, refuses the frame before the image status is asked.
// 0: go on; otherwise the English string id.
uint16_t FrameRefusal(uint16_t left, uint16_t right, uint16_t scanMode, uint16_t scanRes, double frameWidthValue);
