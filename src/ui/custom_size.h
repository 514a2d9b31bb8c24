// The custom size box's rules: what a typed size is, how its scroll bars step, and the frame a
// size makes on the preview.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/preview_image.h"

inline constexpr uint16_t kCustomStepMin = 50;  // hundredths of an inch
inline constexpr uint16_t kCustomWidthStepMax = 850;
inline constexpr uint16_t kCustomLengthStepMax = 1150;
// The box reads at most this many characters of each value.
inline constexpr size_t kCustomSizeChars = 4;

// Kept for the life of the module.
struct CustomSize {
    float widthInches = 2.0f;
    float lengthInches = 2.0f;
    uint16_t widthStep = 200;
    uint16_t lengthStep = 200;
    bool confirmed = false;
};
extern CustomSize g_customSize;

// A typed size in inches: digits and at most one decimal separator (the user's own), at least
// one digit, blanks around them. Anything else is no size. Only the first kCustomSizeChars
// characters after leading blanks count, as the box reads no more.
std::optional<float> ParseCustomSize(std::wstring_view typed, wchar_t decimalSeparator);

// "%5.2f" with the user's decimal separator.
std::wstring FormatCustomSize(float inches, wchar_t decimalSeparator);

enum class SizeScroll { kLineLeft, kLineRight, kThumb, kOther };
// The step after a scroll of a bar whose range is kCustomStepMin .. `max`.
uint16_t StepAfterScroll(SizeScroll action, uint16_t step, uint16_t max, int32_t tracked);

// The frame a size makes from the frame's top-left corner on a preview area that shows a bed of
// `bedWidth` x `bedLength` inches; a size larger than the bed stops at the area's edges.
PreviewRect SizedFrame(const PreviewRect& area, int32_t left, int32_t top, double bedWidth, double bedLength,
                       double widthInches, double lengthInches);
