/*
 * Turns scroll-bar actions, typed text and the current settings into a resolution, button changes
 * and menu marks. Scrolling and typing share the special case of 1201, which is stored as 1200 and
 * flagged, while typing and the effective resolution share the test for interpolation codes.
 * Nothing is remembered between calls, so the caller passes in the current settings and range and
 * stores what comes back.
 */
#include "ui/resolution_rules.h"

#include <algorithm>
#include <limits>

namespace {
constexpr uint16_t kReported1201 = 1201;
}  // namespace

uint32_t EffectiveResolution(uint16_t scanRes, uint16_t dpiScale) {
    return InterpolationCodeSet(dpiScale) ? uint32_t{kBaseInterpolationResolution} * dpiScale : scanRes;
}

uint16_t ResolutionMaxFor(bool nativeTransfer, bool feederInUse) {
    // The feeder limit wins over the transfer kind, so a native transfer with the feeder in use
    // still gets 600.
    if (feederInUse) return kResolutionMaxFeeder;
    return nativeTransfer ? kResolutionMaxNative : kResolutionMaxMemory;
}

ResolutionStepping ResolutionStep(uint32_t value) {
    if (value >= 72 && value <= 599) return {1, 60};
    if (value >= 600 && value <= 1199) return {1, 120};
    if (value >= 1200 && value <= 2400) return {1, 240};
    // A page of 0 makes page moves add nothing here; only the clamp in ScrollResolution then moves
    // the position.
    return {1, 0};
}

ScrollOutcome ScrollResolution(ScrollAction action, int32_t position, int32_t thumbPosition,
                               uint16_t resolutionMin, uint16_t resolutionMax) {
    // The band is that of the position before the move: a page right from 599 adds 60 and gives
    // 659, one from 600 adds 120.
    const ResolutionStepping s = ResolutionStep(position < 0 ? 0 : static_cast<uint32_t>(position));
    int64_t value = position;
    switch (action) {
        case ScrollAction::kLineLeft: value -= s.step; break;
        case ScrollAction::kLineRight: value += s.step; break;
        case ScrollAction::kPageLeft: value -= int64_t{s.step} * s.page; break;
        case ScrollAction::kPageRight: value += int64_t{s.step} * s.page; break;
        case ScrollAction::kThumb: value = thumbPosition; break;
        case ScrollAction::kLeftEnd: value = resolutionMin; break;
        case ScrollAction::kRightEnd: value = resolutionMax; break;
        case ScrollAction::kOther: break;
    }
    value = value / s.step * s.step;
    // std::clamp needs low <= high; the inner max keeps that true for a reversed range, which then
    // yields resolutionMin.
    value = std::clamp<int64_t>(value, resolutionMin, std::max(resolutionMin, resolutionMax));
    // Tested after the clamp: a line right from 1200 stays at 1200 when that is the maximum, but
    // reaches 1201 when it is 2400.
    const bool report1201 = value == kReported1201;
    return {static_cast<uint16_t>(report1201 ? kResolutionMaxNative : value), report1201};
}

namespace {
struct CaptionedResolution {
    uint32_t dpi;
    const wchar_t* caption;
};
// Items 1221 to 1226.
constexpr CaptionedResolution kCaptioned[] = {
    {600, L"600"}, {1200, L"1200"}, {2400, L"2400"}, {4800, L"4800"}, {7200, L"7200"}, {9600, L"9600"},
};
// Ties the table to the id range, because ResolutionMenuRule indexes it by id minus kMenuRes600.
static_assert(std::size(kCaptioned) == kMenuRes9600 - kMenuRes600 + 1);
}  // namespace

std::array<ResolutionMenuItem, kResolutionMenuItems> ResolutionMenuRule(const ResolutionMenuInput& in) {
    std::array<ResolutionMenuItem, kResolutionMenuItems> items{};
    const bool highGrayed = in.feederInUse || in.nativeTransfer;
    for (size_t i = 0; i < items.size(); ++i) {
        ResolutionMenuItem& item = items[i];
        item.id = static_cast<uint16_t>(kMenuRes100 + i);
        item.grayed = item.id >= kMenuRes2400 && highGrayed;
        if (item.id >= kMenuRes600) {
            const CaptionedResolution& c = kCaptioned[item.id - kMenuRes600];
            item.caption = c.caption;
            item.checked = c.dpi == in.effectiveResolution;
        }
    }
    items[0].checked = in.effectiveResolution == 100;
    items[1].checked = in.effectiveResolution == 200;
    return items;
}

namespace {
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The leading decimal digits of the text (after blanks), saturating; 0 without any.
uint16_t LeadingValue(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    uint32_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - L'0');
        // Checked after each digit, so value is at most 655359 here and cannot wrap however long
        // the text is.
        if (value > std::numeric_limits<uint16_t>::max()) return std::numeric_limits<uint16_t>::max();
    }
    return static_cast<uint16_t>(value);
}

// Typed values outside the scroll range that name an interpolated resolution.
uint16_t InterpolationCodeTyped(uint16_t value) {
    switch (value) {
        case 4800: return 2;
        case 7200: return 3;
        case 9600: return 4;
        default: return 0;
    }
}
}  // namespace

ResolutionBoxOutcome ResolutionTyped(const ResolutionBoxInput& in) {
    ResolutionBoxOutcome out{};
    out.previousResolution = in.scanRes;
    out.dpiScale = in.dpiScale;
    // Only the last character decides: "a5" passes as numeric, and LeadingValue then gives 0.
    if (in.text.empty() || !IsDigit(in.text.back())) {
        out.scanRes = 0;
        out.dpiScale = 0;
        out.updateSize = true;
        out.scan = ButtonChange::kDisable;
        return out;
    }
    out.numeric = true;
    const uint16_t value = LeadingValue(in.text);
    out.report1201 = value == kReported1201;
    out.scanRes = out.report1201 ? uint16_t{kResolutionMaxNative} : value;
    // Retyping the current scanRes keeps the code. There is no lower bound, so a new value below
    // resolutionMin clears it too.
    if (value != in.scanRes && in.dpiScale != 0 && value <= in.resolutionMax) out.dpiScale = 0;

    // Uses the stored value, so 1201 typed with a maximum of 1200 is in range as 1200.
    out.inRange = out.scanRes >= in.resolutionMin && out.scanRes <= in.resolutionMax;
    if (out.inRange) {
        out.updateSize = true;
        out.scan = in.batchRunning ? ButtonChange::kLeave : ButtonChange::kEnable;
        return out;
    }
    if (in.highResolutions) {
        if (const uint16_t code = InterpolationCodeTyped(value)) out.dpiScale = code;
    }
    // A code set earlier counts as well: 5000 typed while code 2 is active and the maximum is 2400
    // keeps the code and enables Scan.
    if (InterpolationCodeSet(out.dpiScale)) {
        out.updateSize = true;
        out.scan = ButtonChange::kEnable;
    } else {
        out.scan = ButtonChange::kDisable;
    }
    return out;
}
