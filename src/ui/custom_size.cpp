#include "ui/custom_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

CustomSize g_customSize;

std::optional<float> ParseCustomSize(std::wstring_view typed, wchar_t decimalSeparator) {
    // The box pads its own values with blanks in front: they are not part of what is read.
    std::wstring_view text = typed;
    while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    text = text.substr(0, std::min(text.size(), kCustomSizeChars));
    while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
    double whole = 0.0;
    double fraction = 0.0;
    double scale = 1.0;
    bool seenSeparator = false;
    bool seenDigit = false;
    for (const wchar_t c : text) {
        if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
        } else if (c >= L'0' && c <= L'9') {
            seenDigit = true;
            if (seenSeparator) {
                scale /= 10.0;
                fraction += (c - L'0') * scale;
            } else {
                whole = whole * 10.0 + (c - L'0');
            }
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit) return std::nullopt;
    return static_cast<float>(whole + fraction);
}

std::wstring FormatCustomSize(float inches, wchar_t decimalSeparator) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f", static_cast<double>(inches));
    std::wstring out(text, text + std::char_traits<char>::length(text));
    std::replace(out.begin(), out.end(), L'.', decimalSeparator);
    return out;
}

uint16_t StepAfterScroll(SizeScroll action, uint16_t step, uint16_t max, int32_t tracked) {
    switch (action) {
        case SizeScroll::kLineLeft: return step > kCustomStepMin ? static_cast<uint16_t>(step - 1) : kCustomStepMin;
        case SizeScroll::kLineRight: return step < max ? static_cast<uint16_t>(step + 1) : max;
        case SizeScroll::kThumb:
            return static_cast<uint16_t>(std::clamp<int32_t>(tracked, kCustomStepMin, max));
        case SizeScroll::kOther: return step;
    }
    return step;
}

PreviewRect SizedFrame(const PreviewRect& area, int32_t left, int32_t top, double bedWidth, double bedLength,
                       double widthInches, double lengthInches) {
    const int32_t areaWidth = area.right - area.left;
    const int32_t areaHeight = area.bottom - area.top;
    if (bedWidth <= 0.0 || bedLength <= 0.0 || areaWidth <= 0 || areaHeight <= 0) return {left, top, left, top};
    const auto extent = [](int32_t pixels, double size, double bed) {
        return static_cast<int64_t>(std::trunc(pixels * std::max(0.0, size) / bed));
    };
    const int64_t right = left + extent(areaWidth, widthInches, bedWidth);
    const int64_t bottom = top + extent(areaHeight, lengthInches, bedLength);
    return {left, top, static_cast<int32_t>(std::min<int64_t>(right, area.right)),
            static_cast<int32_t>(std::min<int64_t>(bottom, area.bottom))};
}
