// The scanner window's resolution rules: the effective resolution, the scroll steps, the
// More Resolutions menu marks and the outcome of a value typed into the resolution box. Pure
// functions of the values passed in; the window applies the results to its controls.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

inline constexpr uint16_t kResolutionMin = 72;
inline constexpr uint16_t kResolutionMaxNative = 1200;   // native transfers
inline constexpr uint16_t kResolutionMaxMemory = 2400;   // memory and file transfers
inline constexpr uint16_t kResolutionMaxFeeder = 600;    // document feeder selected
// Interpolation codes 1 to 4 give this resolution times the code.
inline constexpr uint16_t kBaseInterpolationResolution = 2400;

// The resolution that sizes and menu marks count: DpiScale x 2400 while DpiScale is 1 to 4,
// otherwise ScanRes.
uint32_t EffectiveResolution(uint16_t scanRes, uint16_t dpiScale);
// An interpolation code that replaces the typed value (1 to 4).
constexpr bool InterpolationCodeSet(uint16_t dpiScale) { return dpiScale >= 1 && dpiScale <= 4; }

// Scroll-bar range maximum: 600 with the feeder in use, else 1200 for native transfers and 2400
// for memory and file transfers.
uint16_t ResolutionMaxFor(bool nativeTransfer, bool feederInUse);

struct ResolutionStepping {
    uint16_t step;  // a line step
    uint16_t page;  // steps of a page step
};
// 72-599: (1, 60); 600-1199: (1, 120); 1200-2400: (1, 240); any other value: (1, 0).
ResolutionStepping ResolutionStep(uint32_t value);

// What a scroll-bar notification asks for (the window maps the SB_ codes onto these).
enum class ScrollAction { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumb, kLeftEnd, kRightEnd, kOther };
struct ScrollOutcome {
    uint16_t scanRes;   // the new ScanRes (DpiScale is cleared); at 1201 the position and
                        // the box show 1201 while ScanRes holds 1200
    bool report1201;    // 1201 is stored as 1200 and reported as 1201
};
// From the current scroll position: a line moves one step, a page step x page of the band of the
// position, the thumb goes to thumbPosition, the ends to the range's ends; the result is kept
// within resolutionMin .. resolutionMax.
ScrollOutcome ScrollResolution(ScrollAction action, int32_t position, int32_t thumbPosition,
                               uint16_t resolutionMin, uint16_t resolutionMax);

// ---- More Resolutions menu ----
inline constexpr uint16_t kMenuRes100 = 1219;
inline constexpr uint16_t kMenuRes200 = 1220;
inline constexpr uint16_t kMenuRes600 = 1221;   // first captioned item
inline constexpr uint16_t kMenuRes2400 = 1223;  // first item above 1200
inline constexpr uint16_t kMenuRes9600 = 1226;
inline constexpr size_t kResolutionMenuItems = kMenuRes9600 - kMenuRes100 + 1;

struct ResolutionMenuItem {
    uint16_t id;
    const wchar_t* caption;  // new caption, or nullptr: the item keeps its text
    bool checked;
    bool grayed;
};
struct ResolutionMenuInput {
    uint32_t effectiveResolution;  // EffectiveResolution of the settings
    bool feederInUse;              // the document feeder is present and selected
    bool nativeTransfer;           // ICAP_XFERMECH is native
};
// Items 1219 to 1226 in id order: 1221-1226 captioned "600" ... "9600"; at most one checked
// (1219 at 100, 1220 at 200, else the item whose caption is the effective resolution); the
// items above 1200 grayed with the feeder in use or the native transfer, enabled otherwise.
std::array<ResolutionMenuItem, kResolutionMenuItems> ResolutionMenuRule(const ResolutionMenuInput& in);

// ---- Resolution box ----
enum class ButtonChange { kLeave, kEnable, kDisable };

struct ResolutionBoxInput {
    std::wstring_view text;   // the box's text
    uint16_t scanRes;
    uint16_t dpiScale;
    uint16_t resolutionMin, resolutionMax;
    bool batchRunning;        // a batch run is in progress
    bool highResolutions;     // the interpolated resolutions are offered (memory or file
                              // transfer, feeder not in use)
};
struct ResolutionBoxOutcome {
    bool numeric;             // the text ends in a digit
    uint16_t scanRes;         // the new ScanRes (1201 stored as 1200; 0 for a refused text)
    uint16_t previousResolution;  // ScanRes before the edit (numeric texts only)
    uint16_t dpiScale;
    bool report1201;          // the next image information reports 1201 dpi
    bool inRange;             // within the scroll range: scroll bar follows the value
    bool updateSize;          // the size display is refreshed
    ButtonChange scan;        // what happens to the Scan button
};
// A text whose last character is not a digit (an empty one too) sets ScanRes and DpiScale to 0
// and disables Scan. Otherwise the leading digits are the value (saturating at 65535): within the
// range it clears a DpiScale it replaces and enables Scan unless a batch run is in progress;
// outside it 4800, 7200 and 9600 select DpiScale 2, 3, 4 (when the high resolutions are offered)
// and Scan stays enabled only while DpiScale is 1 to 4.
ResolutionBoxOutcome ResolutionTyped(const ResolutionBoxInput& in);
