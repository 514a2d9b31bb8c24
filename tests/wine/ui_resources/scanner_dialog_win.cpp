/*
 * Builds the scanner dialog from the module's resources and gives it the window's appearance
 * without its behaviour. TemplateFor picks the template name, Create makes the dialog with
 * LookOnly as its procedure, and FillAsTheWindowDoes then sets texts, lists and sample values; it
 * needs the same language base that chose the template. Painting happens later, when the caller
 * shows the dialog and messages are dispatched. The controls for borders, status boxes and icons
 * only lend their rectangles to that painting. The caller destroys the dialog.
 */
#include "ui_resources/scanner_dialog.h"

#include "shared/strings.h"

namespace scanner_look {

namespace {

// One pen line runs grey up the left side and along the top, then white down the right side and
// back along the bottom. The right and bottom of a RECT lie outside it, hence the - 1. DC_PEN is a
// stock object, so only its colour changes and nothing is deleted.
void EtchedEdge(HDC dc, RECT r) {
    const HGDIOBJ old = SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, RGB(128, 128, 128));
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SetDCPenColor(dc, RGB(255, 255, 255));
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    SelectObject(dc, old);
}

RECT AreaOf(HWND dialog, int id) {
    RECT r{};
    const HWND w = GetDlgItem(dialog, id);
    GetWindowRect(w, &r);
    // A RECT is mapped as two points, from the screen (null) to the dialog's client area, which is
    // where the paint DC draws.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void DrawBitmap(HDC dc, const wchar_t* name, RECT area) {
    const HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), name);
    if (!bitmap) return;
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // The 32 by 32 picture is centred: in an area 40 wide it starts (40 - 32) / 2 = 4 pixels in.
    BitBlt(dc, area.left + (area.right - area.left - 32) / 2, area.top + (area.bottom - area.top - 32) / 2, 32, 32,
           memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before it is deleted, as GDI does not delete a selected
    // bitmap.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Paints what the scanner window paints itself, for the eye; handles nothing else.
INT_PTR CALLBACK LookOnly(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) return FALSE;
    if (message != WM_PAINT) return FALSE;
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
    const HDC dc = BeginPaint(dialog, &paint);
    for (const int id : ctl::kBorders) EtchedEdge(dc, AreaOf(dialog, id));
    EtchedEdge(dc, AreaOf(dialog, ctl::kPercentBox));
    EtchedEdge(dc, AreaOf(dialog, ctl::kStatusLine));
    const struct {
        int id;
        const wchar_t* bitmap;
    } icons[] = {{ctl::kIconSource, L"IDD_B"}, {ctl::kIconSingle, L"IDD_J"}, {ctl::kIconBatch, L"IDD_K"},
                 {ctl::kIconZoom, L"IDD_9"},   {ctl::kIconTonal, L"IDD_M"}};
    for (const auto& icon : icons) DrawBitmap(dc, icon.bitmap, AreaOf(dialog, icon.id));
    EndPaint(dialog, &paint);
    return TRUE;
}

}  // namespace

const wchar_t* TemplateFor(uint16_t languageBase) { return languageBase == 6000 ? L"SCANNER_C" : L"SCANNER"; }

HWND Create(const wchar_t* templateName) {
    return CreateDialogParamW(GetModuleHandleW(nullptr), templateName, nullptr, LookOnly, 0);
}

void FillAsTheWindowDoes(HWND dialog, uint16_t languageBase) {
    for (const Control& c : kControls)
        if (c.textId != 0) SetDlgItemTextW(dialog, c.id, LoadTextIn(languageBase, c.textId).c_str());
    const auto fillList = [&](int id, uint16_t first, uint16_t last, WPARAM selected) {
        const HWND list = GetDlgItem(dialog, id);
        // The string ids of a list are consecutive and the last one is included.
        for (uint16_t s = first; s <= last; ++s)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadTextIn(languageBase, s).c_str()));
        SendMessageW(list, CB_SETCURSEL, selected, 0);
    };
    // The selection counts from zero, so 3 is the fourth mode and 0 below is the first unit, the
    // one whose text goes into the unit fields.
    fillList(ctl::kScanModeList, str::kModeListFirst, str::kModeListLast, 3);
    fillList(ctl::kUnitList, str::kUnitListFirst, str::kUnitListLast, 0);
    const HWND scroll = GetDlgItem(dialog, ctl::kResolutionScroll);
    SetScrollRange(scroll, SB_CTL, 72, 1200, FALSE);
    SetScrollPos(scroll, SB_CTL, 300, TRUE);
    SetDlgItemTextW(dialog, ctl::kResolutionBox, L"300");
    const std::wstring inches = LoadTextIn(languageBase, str::kUnitListFirst);
    SetDlgItemTextW(dialog, ctl::kWidthUnit, inches.c_str());
    SetDlgItemTextW(dialog, ctl::kLengthUnit, inches.c_str());
    SetDlgItemTextW(dialog, ctl::kWidthValue, L"2.00");
    SetDlgItemTextW(dialog, ctl::kLengthValue, L"1.78");
    SetDlgItemTextW(dialog, ctl::kPositionX, L"2.17");
    SetDlgItemTextW(dialog, ctl::kPositionY, L"2.25");
    SetDlgItemTextW(dialog, ctl::kImageSizeValue, L"937.50");
}

}  // namespace scanner_look
