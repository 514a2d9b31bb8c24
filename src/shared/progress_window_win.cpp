/*
 * Draws the scan's progress on the scanner window with GDI. Each update asks PlanProgressStep what
 * changed since the lines held in g_progressMemory, then clears, retypes the percentage or inverts
 * a strip as told. The bar is made by inversion, so the remembered lines must match what is on
 * screen. A new scan therefore starts with a call of 0 lines.
 */
#include <windows.h>

#include <algorithm>

#include "shared/progress_window.h"
#include "shared/scan_plan.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

void* g_progressWindow = nullptr;

namespace {
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr int kStatusLineId = 1089;
constexpr int kPercentBoxId = 1090;

RECT ControlRectIn(HWND window, int id) {
    // Stays all zero when the window has no such control.
    RECT r{};
    if (const HWND control = GetDlgItem(window, id)) {
        GetWindowRect(control, &r);
        // A RECT is passed as two points, its top-left and bottom-right corners, to turn screen
        // into client coordinates.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

RECT Inside(const RECT& r) { return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}; }

void FillGrey(HDC dc, const RECT& r) {
    const HBRUSH grey = CreateSolidBrush(kGrey);
    FillRect(dc, &r, grey);
    DeleteObject(grey);
}

// Text at the rectangle's top-left corner, clipped to it, in the window's font.
void DrawTextAt(HWND window, HDC dc, const RECT& r, const std::wstring& text) {
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, r.left, r.top, ETO_CLIPPED, &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // The window's font is not ours to delete; the old one goes back before the DC is released.
    SelectObject(dc, oldFont);
}

// The status line's inside, a pixel clear of the etched edge on the left and right.
RECT StatusTextRect(HWND window) {
    const RECT r = ControlRectIn(window, kStatusLineId);
    return {r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
}
}  // namespace

void CloseProgressWindow() {
    // SendMessageW returns only once the dialog has handled WM_CLOSE. The pointer is not reset
    // here.
    if (g_progressWindow != nullptr) SendMessageW(static_cast<HWND>(g_progressWindow), WM_CLOSE, 0, 0);
}

void DrawStatusText(void* windowHandle, const std::wstring& text) {
    const auto window = static_cast<HWND>(windowHandle);
    if (window == nullptr) return;
    const HDC dc = GetDC(window);
    DrawTextAt(window, dc, StatusTextRect(window), text);
    ReleaseDC(window, dc);
}

void DrawPercentText(void* windowHandle, const std::wstring& text) {
    const auto window = static_cast<HWND>(windowHandle);
    if (window == nullptr) return;
    const RECT inside = Inside(ControlRectIn(window, kPercentBoxId));
    const HDC dc = GetDC(window);
    // Text is drawn transparently, so the old percentage has to be painted over first or the
    // digits would overlap.
    FillGrey(dc, inside);
    DrawTextAt(window, dc, inside, text);
    ReleaseDC(window, dc);
}

void ClearProgressArea(void* windowHandle) {
    const auto window = static_cast<HWND>(windowHandle);
    if (window == nullptr) return;
    const HDC dc = GetDC(window);
    for (const int id : {kStatusLineId, kPercentBoxId}) FillGrey(dc, Inside(ControlRectIn(window, id)));
    ReleaseDC(window, dc);
}

void UpdateScanProgress(void* windowHandle, const ProgressArea& area, uint32_t linesDone, uint16_t messageId) {
    const auto window = static_cast<HWND>(windowHandle);
    if (window == nullptr) return;
    // Must come before the planning: otherwise the new bar would be measured against the previous
    // scan's last line.
    if (linesDone == 0) g_progressMemory.lines = 0;
    const ProgressStep step =
        PlanProgressStep(area.right - area.left, linesDone, g_progressMemory.lines, g_plan.imageLength, messageId);
    // Most rows draw nothing; the text is made only for a row that shows it.
    const std::wstring percent = step.clear || step.drawPercent ? PercentBoxText(step.percent) : std::wstring();
    // Filling the area grey also removes the inverted strips, so the bar can start again from its
    // left edge.
    if (step.clear) {
        const HDC dc = GetDC(window);
        FillGrey(dc, {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1});
        ReleaseDC(window, dc);
        DrawPercentText(window, percent);
        DrawStatusText(window, LoadText(messageId) + LoadText(str::kProgressEscToAbort));
    }
    // Not a second drawing after a clear: drawPercent needs a filled bar, clear an empty one.
    if (step.drawPercent) DrawPercentText(window, percent);
    if (step.invert) {
        // A full bar is the area's width, one pixel more than its inside: the edge stays.
        const LONG right = std::min<LONG>(area.left + 1 + step.filled, area.right - 1);
        // Only the new part is inverted, as inverting a strip twice would restore the grey. In an
        // area from 10 to 410, going from 80 to 100 filled pixels inverts 91 to 111; a full bar
        // stops at 409.
        const RECT strip{area.left + 1 + step.lastFilled, area.top + 1, right, area.bottom - 1};
        const HDC dc = GetDC(window);
        InvertRect(dc, &strip);
        ReleaseDC(window, dc);
        // Remembered only when a strip was drawn, so the next strip starts where this one ended
        // and small advances add up until they make a step.
        g_progressMemory.lines = linesDone;
    }
}
