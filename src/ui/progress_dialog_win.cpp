/*
 * Shows a modeless window with two message lines and a percentage bar, which other code drives by
 * sending it messages. Opening creates the window and publishes its handle in g_progressWindow;
 * its procedure then turns each message into new text or a bar drawing. The last bar figures are
 * kept in one shared g_dialog, so a repaint can draw them again, and that state serves a single
 * window at a time. Destroying the window frees the brush and withdraws the handle.
 */
#include "ui/progress_dialog_win.h"

#include "shared/profile.h"
#include "shared/progress_window.h"
#include "shared/scan_plan.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

namespace {

constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kEdge = RGB(128, 128, 128);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr uint16_t kChineseBase = 6000;
// String ids of the messages are relative to the language base: anything at or above the
// next base is not one of ours.
constexpr WPARAM kFirstForeignId = 1000;

struct ProgressDialog {
    HBRUSH brush = nullptr;
    uint32_t value = 0;  // the bar as last drawn, for repainting
    uint32_t full = 0;
};
ProgressDialog g_dialog;

HINSTANCE Module() { return static_cast<HINSTANCE>(g_session.instance); }

// An id of 1000 or more leaves the line's present text alone, while 999 is still loaded; the check
// also keeps the narrowing to 16 bits lossless.
void SetLine(HWND dialog, int control, WPARAM id) {
    if (id >= kFirstForeignId) return;
    SetDlgItemTextW(dialog, control, LoadText(static_cast<uint16_t>(id)).c_str());
}

// Stores the figures before drawing, so that a later WM_DRAWITEM repeats this same state.
void ShowBar(HWND dialog, uint32_t value, uint32_t full) {
    g_dialog.value = value;
    g_dialog.full = full;
    DrawPercentBar(dialog, kProgressBar, value, full);
}

void InitDialog(HWND dialog) {
    CentreWindow(dialog);
    // Replaces the whole state, so value and full start again from 0; a brush still held here
    // would be lost without being deleted.
    g_dialog = ProgressDialog{CreateSolidBrush(kGrey)};
    ReadLanguage();
    SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(LoadIconW(Module(), L"IDMAIN")));
    SetWindowTextW(dialog, LoadText(str::kStatusTitle).c_str());
}

void PaintEdge(HWND dialog) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(dialog, &ps);
    RECT bar{};
    GetWindowRect(GetDlgItem(dialog, kProgressBar), &bar);
    // GetWindowRect gives screen coordinates, but the line is drawn in the dialog's client
    // coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bar), 2);
    const HPEN pen = CreatePen(PS_SOLID, 1, kEdge);
    const HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, bar.left, bar.top - 1, nullptr);
    LineTo(dc, bar.right, bar.top - 1);
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
    EndPaint(dialog, &ps);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_INITDIALOG: InitDialog(dialog); return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkColor(reinterpret_cast<HDC>(w), kGrey);
            // The system paints with this brush after the return, so it has to live as long as the
            // dialog.
            return reinterpret_cast<INT_PTR>(g_dialog.brush);
        case WM_PAINT: PaintEdge(dialog); return TRUE;
        case WM_DRAWITEM:
            if (w != kProgressBar) return FALSE;
            DrawPercentBar(dialog, kProgressBar, g_dialog.value, g_dialog.full);
            return TRUE;
        case kMsgProgressText: SetLine(dialog, kProgressFirstLine, w); return TRUE;
        case kMsgProgressSecondText: SetLine(dialog, kProgressSecondLine, w); return TRUE;
        case kMsgProgressLines: ShowBar(dialog, static_cast<uint32_t>(w), g_plan.linesToScan); return TRUE;
        case kMsgProgressValue: ShowBar(dialog, static_cast<uint32_t>(w), static_cast<uint32_t>(l)); return TRUE;
        case WM_CLOSE:
            DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            if (g_dialog.brush) DeleteObject(g_dialog.brush);
            g_dialog.brush = nullptr;
            // Clears the handle only if it is still this dialog's, so a different progress window
            // stays registered.
            if (g_progressWindow == dialog) g_progressWindow = nullptr;
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

HWND OpenProgressDialog(HWND owner) {
    CloseProgressWindow();
    const wchar_t* name = g_session.languageBase == kChineseBase ? L"SCANSTATUS_C" : L"SCANSTATUS";
    const HWND dialog = CreateDialogParamW(Module(), name, owner, ProgressDialogProc, 0);
    if (dialog == nullptr) return nullptr;
    g_progressWindow = dialog;
    ShowWindow(dialog, SW_SHOWNORMAL);
    // Paints at once, without waiting for the caller to get back to a message loop.
    UpdateWindow(dialog);
    return dialog;
}

void DrawPercentBar(HWND dialog, int control, uint32_t value, uint32_t full) {
    const HWND bar = GetDlgItem(dialog, control);
    if (bar == nullptr) return;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    RECT client{};
    GetClientRect(bar, &client);
    const HDC dc = GetDC(bar);
    if (value == 0) {
        const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        FrameRect(dc, &client, black);
    }
    // Leaves a one-pixel border, so the fills below never cover the frame drawn at value 0.
    const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    const PercentBar plan = PlanPercentBar(value, full, inner.left, inner.right);
    const std::wstring text = PercentBarText(plan.percent);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    SIZE x{}, extent{};
    GetTextExtentPoint32W(dc, L"X", 1, &x);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // Centred by its own width: the text alignment flag is not honoured everywhere.
    const int textX = inner.right / 2 - extent.cx / 2;
    // With an inner bottom of 19 and a text height of 13, the text starts at 3.
    const int textY = (inner.bottom - x.cy) / 2;
    // Both calls write the whole text at the same place, each clipped to its own rectangle, so a
    // digit lying across the boundary changes colour in the middle. ETO_OPAQUE fills the
    // background in the same call.
    const auto part = [&](const RECT& r, COLORREF background, COLORREF foreground) {
        SetBkColor(dc, background);
        SetTextColor(dc, foreground);
        ExtTextOutW(dc, textX, textY, ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(), static_cast<UINT>(text.size()),
                    nullptr);
    };
    part({inner.left, inner.top, plan.filledRight, inner.bottom}, kBlue, kYellow);
    part({plan.filledRight, inner.top, inner.right, inner.bottom}, kYellow, kBlue);
    SelectObject(dc, oldFont);
    ReleaseDC(bar, dc);
}

void CentreWindow(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // SWP_NOSIZE makes the two zero sizes ignored. A window 400 wide on a screen of 1920 goes to x
    // = 760.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
