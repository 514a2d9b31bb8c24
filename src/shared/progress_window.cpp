/*
 * Works out what a progress display should show, without drawing anything. The scan bar's step
 * compares the lines done now with the lines last drawn, and its result tells the drawing side
 * what to clear, invert or retype. The companion's bar is computed from one value alone and keeps
 * no memory.
 */
#include "shared/progress_window.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "shared/string_ids.h"

ProgressArea g_progressArea;
ProgressMemory g_progressMemory;

namespace {
constexpr uint32_t kPercentStep = 5;

// The fraction done, kept within the bar (an unknown length fills nothing).
double Fraction(uint32_t lines, uint32_t imageLength) {
    if (imageLength == 0) return 0.0;
    return std::min(1.0, static_cast<double>(lines) / imageLength);
}
}  // namespace

ProgressStep PlanProgressStep(int32_t width, uint32_t linesDone, uint32_t remembered, uint32_t imageLength,
                              uint16_t messageId) {
    const double now = Fraction(linesDone, imageLength);
    const double before = Fraction(remembered, imageLength);
    ProgressStep step{};
    // Truncated, not rounded: width 400 with 250 of 1000 lines gives 100 pixels and 25 %; with 200
    // lines remembered, the last state is 80 pixels and 20 %.
    step.filled = static_cast<int32_t>(width * now);
    step.percent = static_cast<uint32_t>(now * 100);
    step.lastFilled = static_cast<int32_t>(width * before);
    step.lastPercent = static_cast<uint32_t>(before * 100);
    // Also true for the first few lines, while they amount to less than one pixel.
    step.clear = step.filled == 0;
    const bool eachPercentText = messageId == str::kProgressTransfer || messageId == str::kProgressCorrection;
    const bool eachPercentBar = messageId == str::kProgressCorrection;
    const bool moved = step.percent > step.lastPercent;
    // From 20 % remembered, the next step comes at 25 %; only the correction message moves its bar
    // at each percent.
    const bool stepped = step.percent >= step.lastPercent + kPercentStep;
    step.drawPercent = step.filled != 0 && (eachPercentText ? moved : stepped);
    step.invert = eachPercentBar ? moved : stepped;
    return step;
}

std::wstring PercentBoxText(uint32_t percent) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%3u %%", percent);
    return text;
}

PercentBar PlanPercentBar(uint32_t value, uint32_t full, int32_t innerLeft, int32_t innerRight) {
    const uint64_t whole = full == 0 ? 1 : full;
    PercentBar bar{};
    // Multiplied in 64 bits, since value * 100 can exceed 32. A value above full gives more than
    // 100 %, while the bar's end stays capped.
    bar.percent = static_cast<uint32_t>(uint64_t{value} * 100 / whole);
    const int64_t span = int64_t{value} * std::max<int64_t>(innerRight - 1, 0) / static_cast<int64_t>(whole);
    // With the inside from 1 to 101, value 50 of 200 spans 25 pixels and ends at 26.
    bar.filledRight = static_cast<int32_t>(std::min<int64_t>(innerLeft + span, innerRight));
    return bar;
}

std::wstring PercentBarText(uint32_t percent) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%u%%", percent);
    return text;
}
