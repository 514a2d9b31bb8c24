// The planning of one scan: the rules that derive the plan (platform-free, scan_plan.cpp) and
// the command sequence, the disk check and the dialogs around them (scan_plan_win.cpp).
#pragma once
#include <cstdint>

#include "shared/scan_plan.h"

// ---- Constants of the planning ----
// Window units are the scanner's 1/1200 inch (kModelCode); the bed ends at kBedWidthUnits
// (device/identify_rules.h).
inline constexpr uint32_t kNarrowFromRightAbove = 4800;
inline constexpr uint16_t kMaxScanResolution = 1200;
inline constexpr uint16_t kAcrossResolution = 600;     // pixels per inch across above 600 dpi
inline constexpr uint16_t kDescreenBandLimit = 300;    // descreen steps work below this
inline constexpr uint64_t kDiskReserveBytes = 5242880; // 5 MB kept free beyond the image
inline constexpr uint32_t kTiffHeaderBytes = 1032;
inline constexpr uint32_t kBmpHeaderBytes = 1078;
inline constexpr uint16_t kFileFormatTiff = 0;
inline constexpr uint16_t kFileFormatBmp = 2;
inline constexpr uint8_t kTransferNative = 0;          // transfer-mechanism index

// Interpolation code that a requested resolution selects (2400 -> 1 ... 9600 -> 4, else 0).
uint16_t InterpolationCodeFor(uint32_t resolution);

// ---- Width test and resolution choice ----

// The width test of the scan window: counts the units of L .. R (or, with base and start
// values, the pixels at res), in bytes for the 1-bit modes and less 2 otherwise; acceptable
// when the count is a multiple of 4 and not of 128. Refuses R <= L and res 0.
bool WidthAcceptable(uint32_t left, uint32_t right, uint16_t res, uint16_t scanMode,
                     uint32_t base, uint32_t start);

struct WidthFix {
    uint32_t left, right;
    bool found;  // an acceptable width was found inside the bed
};
// Moves the right edge (or, at the bed's right edge, the left edge) one unit at a time until
// the width is acceptable; never leaves 0 .. kBedWidthUnits. When nothing acceptable exists the
// edges come back unchanged with found = false.
WidthFix FixScanWidth(uint32_t left, uint32_t right, uint16_t res, uint16_t scanMode,
                      uint32_t base, uint32_t start);

struct ResolutionRequest {
    uint16_t scanRes;        // ScanRes
    uint16_t scanMode;
    uint32_t deMoire;
    uint16_t filterMode;
    bool nativeTransfer;     // native transfers have no interpolation path
    uint16_t dpiScale;       // the interpolation code of the settings
};
struct ResolutionChoice {
    uint16_t scanResolution;
    uint32_t interpolating;
    uint32_t highResolutionMode;
    uint16_t interpolationCode;  // the code the image is made with (0 while interpolating by 2)
};
// Steps 3 to 7 of the resolution choice, and the one place that settles the interpolation code
// every later step reads: a code naming an interpolated resolution (1 to 4) counts only while
// interpolating and is otherwise dropped to 0; while interpolating, any other code doubles (0).
ResolutionChoice ChooseResolution(const ResolutionRequest& r);

// Composition code and bits per pixel of a scan mode; depth 0 leaves the field unchanged
// (halftone). 0 for unknown modes.
struct Composition {
    uint8_t composition;
    uint8_t depth;
};
int CompositionOf(uint16_t scanMode, Composition& out);

// Frame in window units (1/1200 inch), left <= right, top <= bottom after normalisation.
struct ScanFrame {
    uint32_t left, top, right, bottom;
};

// Fills the set-window block's window, fixed byte, resolution, composition and depth from the
// settings and the frame, fills the resolution part of g_plan, settles the interpolation code of
// the settings (see ChooseResolution), and writes a widened or narrowed left/right back into the
// frame. textBridgeHost selects the pixel-counting width test. 0 (block and plan untouched) for
// an empty frame, a resolution of 0 or an unknown mode.
int ChooseScanResolution(ScanFrame& frame, bool textBridgeHost);

// ---- Sizes from the scanner's reply ----

struct ScannerReply {
    uint32_t bytesPerLine;
    uint32_t lines;
};
// Steps 10 to 16: line lengths, counts, output resolution and pixels of g_plan from the reply,
// the settings and the resolution part of g_plan. Computed wide; 0 (nothing stored) when the
// reply is empty (no lines, no bytes, fewer than 3 bytes in colour) or a size does not fit its
// field.
int DerivePlanSizes(const ScannerReply& reply);

// Whether the scanner's reply describes an image: lines, and bytes (three in colour).
bool ReplyHasImage(const ScannerReply& reply, uint16_t scanMode);
// Whether the frame gives at least one line and one byte at the scan resolution, by the
// scanner's own window rule (600 pixels per inch across at most, whole bytes in the 1-bit
// modes).
bool FrameYieldsImage(const ScanFrame& frame, uint16_t scanResolution, uint16_t scanMode);

// Pixels of one line of lineBytes bytes in a scan mode (0 for unknown modes).
uint32_t PixelsOfLine(uint32_t lineBytes, uint16_t scanMode);

// ---- Speed byte and pacing ----

struct SpeedRules {
    bool transparencyUnit;
    uint16_t filmKind;   // SourceSelection
    uint16_t negative;   // SourceSelection
    bool englishEdition; // "DSLANGUAGE" is "English"
    bool feederInUse;    // present and selected
    uint16_t scanMode;
};
// The speed and film byte before the set window.
uint8_t SpeedByteBeforeWindow(uint8_t velocity, const SpeedRules& r);

struct PacingChoice {
    uint8_t speedBits;  // low 4 bits of the speed byte for the next set window
    uint32_t pacing;
    bool setPacing;     // SetPacing runs
};
PacingChoice ChoosePacing(bool normalSpeed, bool englishEdition, uint16_t scanMode,
                          bool feederInUse, uint16_t scanRes, uint32_t deMoire);
// Fills pacingPeriod and pacingWaitMs of g_plan for the resolution and mode.
void SetPacing(uint16_t scanRes, uint16_t scanMode);

// ---- Checks before planning ----

// The frame width limit and the 64 KB line test: whether a frame of widthInches can be
// scanned at scanRes in scanMode with the interpolation code dpiScale.
bool ScanFeasible(double widthInches, uint32_t scanRes, uint16_t scanMode, uint16_t dpiScale);

// Estimated image bytes of a frame (window units) at a resolution, by the scanner window's
// rule, computed wide.
uint64_t EstimateImageBytes(const ScanFrame& frame, uint32_t resolution, uint16_t scanMode);

// Bytes the disk must have free: header of the file format + image + 5 MB reserve. 0 for a
// format other than TIFF and BMP.
uint64_t DiskNeedBytes(uint16_t fileFormat, uint64_t imageBytes);

// The free-space outcome of a disk check.
enum class DiskCheck { kEnough, kTooLittle, kUnreadable };
DiskCheck CompareFreeSpace(uint64_t freeBytes, uint64_t needBytes);
inline constexpr uint64_t kFreeSpaceUnreadable = ~uint64_t{0};
// The amount shown to the user as 32-bit: saturated below the all-ones value.
uint32_t ShownAmount(uint64_t bytes);

// ---- Planning with the scanner (scan_plan_win.cpp) ----

// The scanner window's source words, handed unchanged to the planning.
struct SourceSelection {
    uint16_t filmKind;  // 3 while the transparency unit is in use, else 0
    uint16_t negative;  // 0 positive, 1 negative
    uint16_t source;    // 0 reflective, 1 transparency, 3 document feeder
};

// The batch's first-region flag: set when a batch run starts, cleared when the first region
// of the run has told the host.
extern uint32_t g_batchFirstRegion;

// Checks the disk, sets the scanner up, reads what it will deliver, derives g_plan, fills the
// image information and tells the host (state 600, MSG_XFERREADY). 1 when planned; 0 after the
// reason has been shown. `window` owns the boxes; the frame may be widened or narrowed.
int PrepareScan(void* window, const SourceSelection& selection, ScanFrame& frame);
// The scan the companion program asks for through the hidden window: the settings of the data
// source's (or the batch job's) profile section, the checks before planning, then PrepareScan.
int StartCompanionScan(void* window);
