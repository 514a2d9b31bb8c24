// The progress displays of a scan: the bar in the scanner window's status line with the
// percentage box beside it, and the progress dialog shown while the companion program drives
// a scan. The step rules are platform-free (progress_window.cpp); the drawing is Windows.
#pragma once
#include <cstdint>
#include <string>

// Messages of the progress dialog (fixed numbers: the companion's protocol).
inline constexpr uint32_t kMsgProgressText = 1127;        // wParam: string id, first line
inline constexpr uint32_t kMsgProgressSecondText = 1128;  // wParam: string id, second line
inline constexpr uint32_t kMsgProgressLines = 1129;       // wParam: lines done of the lines to deliver
inline constexpr uint32_t kMsgProgressValue = 1130;       // wParam: value, lParam: the 100 % value

extern void* g_progressWindow;  // the progress dialog, null while it does not exist

// Closes the progress window (WM_CLOSE) when it exists.
void CloseProgressWindow();

// ---- The scanner window's bar ----

// The status line's rectangle in the scanner window's client coordinates, noted when the
// window is set up.
struct ProgressArea {
    int32_t left, top, right, bottom;
};
extern ProgressArea g_progressArea;

// What the bar last showed, shared by every call: a call with 0 lines forgets it.
struct ProgressMemory {
    uint32_t lines;
};
extern ProgressMemory g_progressMemory;

// One step of the bar: which strip is inverted, whether the area is cleared first and whether
// the percentage is redrawn.
struct ProgressStep {
    int32_t filled;      // bar length now (pixels from the area's inner left)
    int32_t lastFilled;  // bar length last drawn
    uint32_t percent;
    uint32_t lastPercent;
    bool clear;          // nothing filled: the area is emptied and the texts drawn afresh
    bool drawPercent;
    bool invert;         // the strip lastFilled .. filled is inverted and the lines remembered
};
// `width` is the area's width, `remembered` the lines last drawn (after the 0-lines reset).
// Lines beyond `imageLength` count as 100 %; an image length of 0 shows nothing filled.
ProgressStep PlanProgressStep(int32_t width, uint32_t linesDone, uint32_t remembered, uint32_t imageLength,
                              uint16_t messageId);
// "%3d" and " %": "  5 %".
std::wstring PercentBoxText(uint32_t percent);

// The companion's progress bar: its percentage text and where the filled part ends. A full
// value of 0 counts as 1.
struct PercentBar {
    uint32_t percent;
    int32_t filledRight;  // the filled part runs from the inner left to here
};
PercentBar PlanPercentBar(uint32_t value, uint32_t full, int32_t innerLeft, int32_t innerRight);
// "%d%%": "42%".
std::wstring PercentBarText(uint32_t percent);

// ---- Drawing on the scanner window (Windows) ----

// The text at the status line's top-left corner, transparent, in the window's font, clipped.
void DrawStatusText(void* window, const std::wstring& text);
// The percentage box's inside filled grey, the text at its top-left corner.
void DrawPercentText(void* window, const std::wstring& text);
// The insides of the status line and the percentage box grey again.
void ClearProgressArea(void* window);
// One progress step of the bar on the scanner window with the message `messageId`
// (string id) and " ESC to abort!" after it; nothing when `window` is null.
void UpdateScanProgress(void* window, const ProgressArea& area, uint32_t linesDone, uint16_t messageId);
