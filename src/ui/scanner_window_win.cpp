// The scanner window: creation and initialisation, painting, the controls (mode, resolution,
// unit), the size fields, the icons and the source choices. The scan, preview and cancel
// commands and the timed duties are in scanner_commands_win.cpp.
#include "ui/scanner_window_win.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <string>

#include "acquire/image_info.h"
#include "acquire/scan_plan.h"
#include "device/identify.h"
#include "imaging/colour_tables.h"
#include "imaging/frame_balance.h"
#include "imaging/preview_image.h"
#include "imaging/tone_tables.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/profile.h"
#include "shared/profile_value.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "ui/batch_list_win.h"
#include "ui/menu_commands_win.h"
#include "ui/preview_window_win.h"
#include "ui/resolution_rules.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/size_display.h"
#include "ui/tonal_adjustment_win.h"
#include "ui/window_title.h"

namespace {

// The grey of greyBrush is also set as text background in ScannerDialogProc, so control texts
// blend into the dialog.
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kEdgeDark = RGB(128, 128, 128);
constexpr COLORREF kEdgeLight = RGB(255, 255, 255);

// The icons in the order of their hit test.
enum IconIndex : int { kIconTonal, kIconZoom, kIconBatch, kIconSingle, kIconSource, kIconCount, kNoIcon = -1 };
// Control ids indexed by IconIndex. ComputeIconRects, HitTestIcon and the drawing calls share this
// index, so both lists must keep the same order.
constexpr std::array<int, kIconCount> kIconControls = {ctl::kIconTonal, ctl::kIconZoom, ctl::kIconBatch,
                                                       ctl::kIconSingle, ctl::kIconSource};

// State private to this window. CreateScannerWindow resets it whole, and InitDialog then fills in
// the brush, the icon rectangles and the last mode seen.
struct WindowLocals {
    HBRUSH greyBrush = nullptr;
    std::array<RECT, kIconCount> icons{};
    // The icon whose hint stands in the status line. MouseMoved compares against it, so a hint is
    // drawn once on entry and not on each mouse message.
    int hintedIcon = kNoIcon;
    bool iconPress = false;
    HCURSOR cursorBeforePress = nullptr;
    uint16_t lastModeSeen = 0;
    // Unit whose names the labels show. The value ~0u matches none of the list's units 0 to 3, so
    // setting it forces WriteUnitNames to write again.
    uint32_t lastUnitShown = ~0u;
    // Zoom view that Command saves before it runs a choice. Paint puts it back once a temporary
    // kViewZoomedFrameEdit has been painted.
    uint16_t zoomViewToRestore = kViewWholeBed;
};
WindowLocals g_locals;

// Null until InitDialog stores the handle. Helpers that take no window argument test for this and
// return.
HWND Window() { return static_cast<HWND>(g_session.scannerWindow); }
HINSTANCE Instance() { return static_cast<HINSTANCE>(g_session.instance); }

}  // namespace

bool NativeTransfer() { return TableValueAt(captable::kXferMech, g_caps.xferMechIndex) == TWSX_NATIVE; }

namespace {
bool TransparencyFitted() { return g_settings.transparencyUnitPresent != 0; }
bool FeederPresent() { return g_settings.feederPresent != 0; }
bool FeederInUse() { return g_settings.feederInUse(); }

// A batch run is in progress and the window is not applying one of its jobs.
bool BatchRunBlocks() { return g_scannerUi.batchRunning && !g_scannerUi.batchApplying; }

void EnableItem(HWND window, int id, bool on) { EnableWindow(GetDlgItem(window, id), on ? TRUE : FALSE); }

void SetText(HWND window, int id, const std::wstring& text) { SetDlgItemTextW(window, id, text.c_str()); }

void SetMenuItemGrayed(HMENU menu, UINT id, bool grayed) {
    if (menu) EnableMenuItem(menu, id, MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED));
}

// Works by position, not id, so the position constants must agree with the order of the loaded
// menu. With no menu or submenu nothing happens.
void SetSubmenuGrayed(HWND window, int menuPos, int itemPos, bool grayed) {
    const HMENU sub = GetSubMenu(GetMenu(window), menuPos);
    if (sub) EnableMenuItem(sub, static_cast<UINT>(itemPos), MF_BYPOSITION | (grayed ? MF_GRAYED : MF_ENABLED));
}

FrameView CurrentView() {
    return {g_pointer.scanFrame, g_pointer.previewArea, g_scannerUi.inchesPerPixelX, g_scannerUi.inchesPerPixelY,
            g_pointer.zoomView};
}

uint32_t CurrentResolution() { return EffectiveResolution(GetScanRes(), g_settings.dpiScale); }

}  // namespace

// Range first and without a redraw, then the position with one. Writing the box last raises
// EN_CHANGE, which comes back through Command to ResolutionTypedInBox when commands are enabled,
// so callers store the resolution before they show it.
void ShowResolution(HWND window, uint16_t shown) {
    SetScrollRange(GetDlgItem(window, ctl::kResolutionScroll), SB_CTL, g_scannerUi.resolutionMin,
                   g_scannerUi.resolutionMax, FALSE);
    SetScrollPos(GetDlgItem(window, ctl::kResolutionScroll), SB_CTL, shown, TRUE);
    SetDlgItemInt(window, ctl::kResolutionBox, shown, FALSE);
}

namespace {

// Replaces the list's entries with count strings of consecutive ids starting at firstString, then
// selects one. CB_SETCURSEL sends no CBN_SELCHANGE, so filling a list does not run the handler of
// a user's choice.
void FillList(HWND window, int id, uint16_t firstString, uint16_t count, uint32_t selected) {
    const HWND list = GetDlgItem(window, id);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (uint16_t i = 0; i < count; ++i) {
        const std::wstring text = LoadText(static_cast<uint16_t>(firstString + i));
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(list, CB_SETCURSEL, selected, 0);
}

// The list entry is the mode's distance from kModeLineArt, so line art is entry 0 and colour entry
// 3. A mode outside that range is shown as entry 3 as well.
uint32_t ModeEntry() { return g_settings.scanMode >= kModeLineArt && g_settings.scanMode <= kModeColour
                                  ? static_cast<uint32_t>(g_settings.scanMode - kModeLineArt)
                                  : 3u; }

// ---- Icons ----

void ComputeIconRects(HWND window) {
    for (int i = 0; i < kIconCount; ++i) {
        // Starts empty and stays so when the control is missing. An empty rectangle can never
        // satisfy HitTestIcon, so such an icon does not react to the mouse.
        RECT r{};
        if (const HWND c = GetDlgItem(window, kIconControls[i])) {
            GetClientRect(c, &r);
            // Converts both corners from the control's client coordinates to the window's, the
            // system in which mouse messages and the window's DC work.
            MapWindowPoints(c, window, reinterpret_cast<POINT*>(&r), 2);
        }
        g_locals.icons[i] = r;
    }
}

// The outermost pixels do not count as a hit. With left 10 and right 42, x must lie from 12 to 40.
// The first match in IconIndex order wins, and kNoIcon means none.
int HitTestIcon(int32_t x, int32_t y) {
    for (int i = 0; i < kIconCount; ++i) {
        const RECT& r = g_locals.icons[i];
        if (x > r.left + 1 && x < r.right - 1 && y > r.top + 1 && y < r.bottom - 1) return i;
    }
    return kNoIcon;
}

// Loads the named bitmap, copies it into the area and frees it again. A smaller bitmap is centred:
// 32 pixels in an area of 40 start at offset 4. A larger one starts at offset 0 and is cut to the
// area, so it never paints over its neighbours.
void DrawIconBitmap(HDC dc, const wchar_t* name, const RECT& area) {
    const auto bitmap = static_cast<HBITMAP>(LoadImageW(Instance(), name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (bitmap == nullptr) return;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const int32_t w = area.right - area.left;
    const int32_t h = area.bottom - area.top;
    const int32_t x = area.left + std::max<int32_t>(0, (w - info.bmWidth) / 2);
    const int32_t y = area.top + std::max<int32_t>(0, (h - info.bmHeight) / 2);
    BitBlt(dc, x, y, std::min<int32_t>(w, info.bmWidth), std::min<int32_t>(h, info.bmHeight), memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before it is deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Draws at once on the window, outside WM_PAINT, for feedback during a press. The image is not
// remembered: the next Paint chooses bitmaps from the current state through PaintIcons.
void DrawIcon(int icon, const wchar_t* name) {
    const HWND window = Window();
    if (window == nullptr || icon == kNoIcon) return;
    const HDC dc = GetDC(window);
    DrawIconBitmap(dc, name, g_locals.icons[icon]);
    ReleaseDC(window, dc);
}

// Chooses the source icon by rank: a fitted transparency unit first, then the feeder outside batch
// mode, then the plain pair. With the transparency unit, source 0 means reflective and the
// negative flag separates the two film images.
const wchar_t* SourceBitmap(bool batch) {
    if (TransparencyFitted()) {
        if (g_scannerUi.source.source == 0) return batch ? L"IDD_T" : L"IDD_B";
        return g_scannerUi.source.negative ? (batch ? L"IDD_P" : L"IDD_D") : (batch ? L"IDD_O" : L"IDD_C");
    }
    if (FeederPresent() && !batch) return FeederInUse() ? L"IDD_E" : L"IDD_B";
    return batch ? L"IDD_T" : L"IDD_B";
}

void PaintIcons(HDC dc) {
    const bool batch = g_window.batchMode != 0;
    const wchar_t* zoom = g_pointer.zoomArmed ? L"IDD_A" : L"IDD_9";
    // The feeder has its own zoom image and also disarms zoom here, so a repaint changes state.
    // When the feeder is switched off later, zoom starts unarmed.
    if (FeederInUse()) {
        zoom = L"IDD_S";
        g_pointer.zoomArmed = false;
    }
    DrawIconBitmap(dc, L"IDD_M", g_locals.icons[kIconTonal]);
    DrawIconBitmap(dc, zoom, g_locals.icons[kIconZoom]);
    DrawIconBitmap(dc, SourceBitmap(batch), g_locals.icons[kIconSource]);
    const bool feeder = FeederInUse();
    DrawIconBitmap(dc, feeder ? L"IDD_Q" : (batch ? L"IDD_I" : L"IDD_J"), g_locals.icons[kIconSingle]);
    DrawIconBitmap(dc, feeder ? L"IDD_R" : (batch ? L"IDD_L" : L"IDD_K"), g_locals.icons[kIconBatch]);
}

// ---- Painting ----

RECT ControlRect(HWND window, int id) {
    // A missing control leaves the rectangle all zero. Otherwise the screen rectangle is converted
    // to the window's client coordinates, with the control's border included, unlike the icon
    // rectangles.
    RECT r{};
    if (const HWND c = GetDlgItem(window, id)) {
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// Draws dark along the left and top, then light along the right and bottom, which makes the area
// look sunken. LineTo leaves out its end pixel but moves the pen position there, so the light
// lines continue where the dark ones stopped.
void DrawEtchedEdge(HDC dc, const RECT& r) {
    const HPEN dark = CreatePen(PS_SOLID, 1, kEdgeDark);
    const HPEN light = CreatePen(PS_SOLID, 1, kEdgeLight);
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    const HGDIOBJ old = SelectObject(dc, dark);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, light);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    // The old pen goes back first, so that neither created pen is selected when it is deleted.
    SelectObject(dc, old);
    SetROP2(dc, oldRop);
    DeleteObject(dark);
    DeleteObject(light);
}

void PaintStatusFramesOn(HWND window, HDC dc) {
    for (const int id : {ctl::kPercentBox, ctl::kStatusLine}) {
        const RECT r = ControlRect(window, id);
        // One pixel smaller on each side, so the fill erases old status text but leaves the edge
        // to DrawEtchedEdge.
        RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        if (g_locals.greyBrush) FillRect(dc, &inside, g_locals.greyBrush);
        DrawEtchedEdge(dc, r);
    }
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    for (const int id : ctl::kBorders) DrawEtchedEdge(dc, ControlRect(window, id));
    PaintIcons(dc);
    PaintStatusFramesOn(window, dc);
    EndPaint(window, &ps);
    // ResizePreviewForBed uses kViewZoomedFrameEdit as a passing state. The first paint after it
    // ends that state and returns to the view Command had saved.
    if (g_pointer.zoomView == kViewZoomedFrameEdit) g_pointer.zoomView = g_locals.zoomViewToRestore;
}

// ---- Preview window placement ----

void PlacePreviewBeside(HWND window, bool show) {
    const HWND preview = PreviewWindowHandle();
    if (preview == nullptr) return;
    RECT r;
    GetWindowRect(window, &r);
    // The preview stands one pixel to the right of the scanner window with their tops level.
    // SWP_NOACTIVATE leaves the focus where it is, and with show false a hidden preview stays
    // hidden.
    SetWindowPos(preview, nullptr, r.right + 1, r.top, g_scannerUi.previewWidth, g_scannerUi.previewHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0));
}

// Size of the preview window from the bed, the frame added; the area of its client.
void SizePreview(const BedInches& bed) {
    const PreviewClientSize client = PreviewSizeFor(bed, GetSystemMetrics(SM_CYSCREEN));
    g_scannerUi.previewShrunk = client.shrunk;
    // The sizes stored are those of the outer window. With a client of 400 by 600, a frame of 4
    // and a caption of 19, they become 408 by 627.
    g_scannerUi.previewWidth = client.width + 2 * GetSystemMetrics(SM_CXFRAME);
    g_scannerUi.previewHeight = client.height + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

// The bed and the preview size from it; the scanner window moves left when it and the preview
// would not fit on the screen. The scanner window's rectangle after the move.
RECT SizePreviewToFit(HWND window, const BedInches& bed) {
    g_scannerUi.bedWidthInches = bed.width;
    g_scannerUi.bedLengthInches = bed.length;
    SizePreview(bed);
    RECT r;
    GetWindowRect(window, &r);
    const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    if (r.right + r.left + g_scannerUi.previewWidth >= screenWidth) {
        // Leaves room for the preview and its one-pixel gap. On a screen 1024 wide, a window of
        // 400 and a preview of 500 give x = 123, so the preview runs from 524 to 1024. The 0 keeps
        // the left edge on the screen when both are too wide.
        const int32_t x = std::max<int32_t>(0, screenWidth - (r.right - r.left) - g_scannerUi.previewWidth - 1);
        SetWindowPos(window, nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Read again after the move, because InitDialog places the new preview from the returned
        // right edge.
        GetWindowRect(window, &r);
    }
    return r;
}

// Without a preview window the area is empty, and SetScaleFromArea then sets both scales to 0.0.
PreviewRect ClientAreaOfPreview() {
    const HWND preview = PreviewWindowHandle();
    RECT r{};
    if (preview) GetClientRect(preview, &r);
    return {0, 0, r.right, r.bottom};
}

// Undoes the additions of SizePreview to get the client size the preview has when shown: an outer
// size of 408 by 627 with a frame of 4 and a caption of 19 gives back 400 by 600. The frame and
// scale can thus be set up while the preview stays hidden.
PreviewRect AreaOfHiddenPreview() {
    return {0, 0, g_scannerUi.previewWidth - 2 * GetSystemMetrics(SM_CXFRAME),
            g_scannerUi.previewHeight - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYFRAME)};
}

// Sets how many inches of bed one preview pixel covers. 8.5 inches over 425 pixels give 0.02. An
// empty side gives 0.0 in place of a division by zero. Call it after each change of previewArea,
// or sizes are computed with the old scale.
void SetScaleFromArea(double bedWidth, double bedLength) {
    const auto& a = g_pointer.previewArea;
    const int32_t w = a.right - a.left;
    const int32_t h = a.bottom - a.top;
    g_scannerUi.inchesPerPixelX = w > 0 ? bedWidth / w : 0.0;
    g_scannerUi.inchesPerPixelY = h > 0 ? bedLength / h : 0.0;
}

// Cuts the scan frame to the preview area edge by edge. In an area 400 wide, a frame from 100 to
// 500 becomes 100 to 400.
void ClipFrameToArea() {
    auto& f = g_pointer.scanFrame;
    const auto& a = g_pointer.previewArea;
    f.left = std::max(f.left, a.left);
    f.top = std::max(f.top, a.top);
    f.right = std::min(f.right, a.right);
    f.bottom = std::min(f.bottom, a.bottom);
}

// ---- The size fields ----

void WriteUnitNames(HWND window) {
    // UpdateSizeDisplay comes here on each refresh, so the two labels are loaded and written only
    // when the unit differs from the one last shown.
    if (g_settings.unitFlag == g_locals.lastUnitShown) return;
    g_locals.lastUnitShown = g_settings.unitFlag;
    const std::wstring name = LoadText(UnitNameStringId(g_settings.unitFlag));
    SetText(window, ctl::kWidthUnit, name);
    SetText(window, ctl::kLengthUnit, name);
}

void ApplyResolutionMenu(HWND window) {
    const HMENU menu = GetMenu(window);
    if (menu == nullptr) return;
    // The rule decides captions, marks and greying from the resolution, the feeder and the
    // transfer kind. This function only carries the result into the menu.
    const auto items = ResolutionMenuRule({CurrentResolution(), FeederInUse(), NativeTransfer()});
    for (const auto& item : items) {
        // The caption comes before the mark and the greying, because ModifyMenuW replaces the
        // item's state together with its text. An item without a caption keeps the text it has.
        if (item.caption) ModifyMenuW(menu, item.id, MF_BYCOMMAND | MF_STRING, item.id, item.caption);
        CheckMenuItem(menu, item.id, MF_BYCOMMAND | (item.checked ? MF_CHECKED : MF_UNCHECKED));
        if (item.id >= kMenuRes2400) SetMenuItemGrayed(menu, item.id, item.grayed);
    }
}

}  // namespace

// The scan-mode dependent menu entries: Output Matching only in colour; Auto Exposure and
// DeMoire not for one-bit modes.
void ApplyModeMenu(HWND window, uint32_t entry) {
    // Entries 0 and 1 are the one-bit modes. The two settings are cleared along with their menu
    // marks, so that a greyed entry cannot leave its effect switched on.
    if (entry <= 1) {
        g_settings.deMoire = 0;
        g_settings.autoExposure = 0;
        const HMENU menu = GetMenu(window);
        if (menu) {
            CheckMenuItem(menu, 1205, MF_BYCOMMAND | MF_UNCHECKED);
            CheckMenuItem(menu, 1206, MF_BYCOMMAND | MF_UNCHECKED);
        }
    }
    SetSubmenuGrayed(window, menu_id::kSettingsMenu, menu_id::kOutputMatchingPos, entry != 3);
    SetSubmenuGrayed(window, menu_id::kSettingsMenu, menu_id::kAutoExposurePos, entry <= 1);
    SetSubmenuGrayed(window, menu_id::kSettingsMenu, menu_id::kDeMoirePos, entry <= 1);
    const HMENU menu = GetMenu(window);
    // These ids stand for the filter codes 3 to 7, as the id is 1207 plus the code in
    // SetFilterMode.
    for (UINT id = 1210; id <= 1214; ++id) SetMenuItemGrayed(menu, id, entry <= 1);
}

// Does nothing unless the lock is set, so Scan and Prescan stay disabled when they were disabled
// for another reason. After a release both are on, and a caller that needs one off must disable it
// afterwards.
void ReleasePreviewLock(HWND window) {
    if (!g_window.previewLock) return;
    g_window.previewLock = 0;
    EnableItem(window, kIdScan, true);
    EnableItem(window, kIdPrescan, true);
}

namespace {

// Taken when RedrawPreviewWindow returns false. Scan and Prescan stay off until ReleasePreviewLock
// runs, for instance from a size update or a notification of the resolution box. Moved leaves the
// preview where it is meanwhile.
void LockForPreview(HWND window) {
    g_window.previewLock = 1;
    EnableItem(window, kIdScan, false);
    EnableItem(window, kIdPrescan, false);
}

// ---- Initialisation ----

void LoadControlTexts(HWND window) {
    // Also called by ReloadScannerWindowTexts on a running window, so the lists are refilled with
    // the selections taken from the current settings.
    const std::pair<int, uint16_t> texts[] = {
        {ctl::kScanModeLabel, str::kScanModeLabel}, {ctl::kResolutionLabel, str::kResolutionLabel},
        {ctl::kDpiLabel, str::kDpiLabel},           {ctl::kUnitLabel, str::kUnitLabel},
        {ctl::kWidthLabel, str::kWidthLabel},       {ctl::kLengthLabel, str::kLengthLabel},
        {ctl::kImageSizeLabel, str::kImageSizeLabel}, {kIdPrescan, str::kPrescanButton},
        {kIdScan, str::kScanButton},                {kIdCancel, str::kCancelButton},
    };
    for (const auto& [id, text] : texts) SetText(window, id, LoadText(text));
    // The unit list has four entries, so a stored unit above 3 selects the last one.
    FillList(window, ctl::kUnitList, str::kUnitListFirst, 4, std::min<uint32_t>(g_settings.unitFlag, 3));
    FillList(window, ctl::kScanModeList, str::kModeListFirst, 4, ModeEntry());
    SetWindowTextW(window, ScannerWindowTitle(ReadBrand(), ReadDsName(), ReadInfoValue(L"VERSION", L"V1.0")).c_str());
}

// Puts the window into its feeder state at start-up: line art, the feeder's resolution limit, no
// preview and no unit choice. It runs after LoadControlTexts, which would otherwise select the
// mode again from the older setting.
void ApplyFeederStart(HWND window) {
    SetFilterMode(window, 2);
    SetScanSource(3);
    g_scannerUi.source.source = 3;
    const bool faxHost = HostNameIsText(str::kHostWinFax3) || HostNameIsText(str::kHostWinFax4);
    // The two fax hosts start at 200, other hosts at 300. The value is stored before
    // ShowResolution reads it back.
    SetScanRes(faxHost ? 200 : 300);
    g_settings.dpiScale = 0;
    g_scannerUi.resolutionMax = kResolutionMaxFeeder;
    ShowResolution(window, GetScanRes());
    g_settings.scanMode = kModeLineArt;
    SendDlgItemMessageW(window, ctl::kScanModeList, CB_SETCURSEL, 0, 0);
    if (const HWND preview = PreviewWindowHandle()) ShowWindow(preview, SW_HIDE);
    // The feeder has no preview, and its paper fixes the unit's sizes.
    EnableItem(window, kIdPrescan, false);
    EnableItem(window, ctl::kUnitList, false);
}

BOOL InitDialog(HWND window) {
    // Stored first, since UpdateSizeDisplay, SyncResolutionMenu and DrawIcon find the window
    // through Window().
    g_session.scannerWindow = window;
    // 1.
    RefreshModelData();
    if (g_locals.greyBrush == nullptr) g_locals.greyBrush = CreateSolidBrush(kGrey);
    ComputeIconRects(window);
    // 2.
    ReadProfileSettings(ModelSectionName().c_str());
    const uint8_t scanSource = GetScanSource();
    // 3.
    const uint8_t velocity = GetVelocity();
    if (TransparencyFitted()) {
        // The stored velocity byte also carries the film choice: bits 4 to 6 are the film kind and
        // bit 7 the negative flag. 0xB5 gives film kind 3, negative 1 and a velocity of 5.
        g_scannerUi.source = {static_cast<uint16_t>((velocity >> 4) & 7), static_cast<uint16_t>((velocity >> 7) & 1),
                              scanSource};
    } else {
        g_settings.feederSelected = FeederPresent() && scanSource == 3 ? 1 : 0;
        g_scannerUi.source = {0, 0, static_cast<uint16_t>(FeederInUse() ? 3 : 0)};
    }
    // Keeps the low four bits only. The film bits now live in g_scannerUi.source, and ChooseFilm
    // and ChooseReflective combine them with the velocity again.
    SetVelocity(static_cast<uint8_t>(velocity & 0x0F));
    const bool transparency = TransparencyFitted() && (scanSource == 1 || scanSource == 2);
    const BedInches bed = BedFor(g_scanner.bedType, transparency);
    // 4. The window and its preview fit on the screen.
    const RECT r = SizePreviewToFit(window, bed);
    // 5.
    CreatePreviewWindow(window, r.right + 1, r.top, g_scannerUi.previewWidth, g_scannerUi.previewHeight);
    // 6.
    const bool loaded = LoadPreviewImage(PreviewFilePath()) != 0;
    // The preview is shown only with a loaded image and no feeder. Its area is then read from the
    // real window; in the other case it is calculated from the stored size, and tone tables and
    // colour balance start neutral.
    if (loaded && !FeederInUse()) {
        PlacePreviewBeside(window, true);
        g_pointer.previewArea = ClientAreaOfPreview();
    } else {
        ResetToneTables();
        SetIdentityColourBalance(g_colourBalance);
        if (const HWND preview = PreviewWindowHandle()) ShowWindow(preview, SW_HIDE);
        g_pointer.previewArea = AreaOfHiddenPreview();
    }
    // The horizontal scale uses a fixed width of 8.0 inches for film and 8.5 for paper, the same
    // values ChooseFilm and ChooseReflective pass. The length comes from the bed.
    SetScaleFromArea(transparency ? 8.0 : 8.5, bed.length);
    // 7.
    g_scannerUi.resolutionMin = kResolutionMin;
    g_scannerUi.resolutionMax = ResolutionMaxFor(NativeTransfer(), false);
    ShowResolution(window, GetScanRes());
    // 8.
    g_window.currentBatchJob = 0;
    // Recorded before ApplyFeederStart changes the resolution and its limit, so ToggleFeeder can
    // return to the values used without the feeder.
    g_scannerUi.initialScanRes = GetScanRes();
    g_scannerUi.initialResolutionMin = g_scannerUi.resolutionMin;
    g_scannerUi.initialResolutionMax = g_scannerUi.resolutionMax;
    g_scannerUi.feederPaperSize = kPaperA4;
    // 11 (the texts and lists first, so that the feeder's choices below show in them).
    LoadControlTexts(window);
    // 9.
    if (FeederInUse()) ApplyFeederStart(window);
    // 10.
    const SettingsFrame saved = GetSettingsFrame();
    g_pointer.scanFrame = {saved.left, saved.top, saved.right, saved.bottom};
    // The saved frame may come from a larger preview area, so it is cut to the present one before
    // sizes are computed from it.
    ClipFrameToArea();
    g_locals.lastUnitShown = ~0u;
    UpdateSizeDisplay();
    RefreshFrameBalance();
    const RECT status = ControlRect(window, ctl::kStatusLine);
    // The progress display gets the status line's place in window coordinates.
    g_progressArea = {status.left, status.top, status.right, status.bottom};
    LoadLanguageMenu(window);
    // 12.
    SetClassLongPtrW(window, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconW(Instance(), L"IDMAIN")));
    SyncResolutionMenu();
    if (!FeederInUse()) SetSubmenuGrayed(window, menu_id::kOptionsMenu, menu_id::kAdfPos, true);
    // 13.
    g_window.previewLock = 0;
    // Comes after the UpdateSizeDisplay above, which releases the lock. Taken earlier, the lock
    // could be lost before the window appears.
    if (loaded && !RedrawPreviewWindow()) LockForPreview(window);
    // 14.
    g_settings.outputMode = 0;
    CheckOutputMatchingItem(window);
    g_loadedToneMode = 0;
    g_report1201Mark = 0;
    ApplyModeMenu(window, ModeEntry());
    // Marks the starting mode as seen, so choosing the same mode again rebuilds no tone tables.
    g_locals.lastModeSeen = g_settings.scanMode;
    g_window.commandsEnabled = 1;
    // FALSE tells the dialog manager not to set the default keyboard focus.
    return FALSE;
}

// ---- The controls ----

void ResolutionTypedInBox(HWND window) {
    ReleasePreviewLock(window);
    // Also stops the EN_CHANGE raised when the program itself writes the box while commands are
    // disabled.
    if (BatchRunBlocks() || !g_window.commandsEnabled) return;
    wchar_t text[131] = {};
    GetDlgItemTextW(window, ctl::kResolutionBox, text, 131);
    // ResolutionTyped only decides. The lines after it carry the outcome into the settings, the
    // scroll bar and the Scan button.
    const ResolutionBoxOutcome out = ResolutionTyped({text, GetScanRes(), g_settings.dpiScale,
                                                     g_scannerUi.resolutionMin, g_scannerUi.resolutionMax,
                                                     g_scannerUi.batchRunning,
                                                     !NativeTransfer() && !FeederInUse()});
    if (!out.numeric) {
        // Text that is not a number leaves resolution 0 and no Scan, and returns before
        // SyncResolutionMenu, which would enable Scan again.
        EnableItem(window, kIdScan, false);
        SetScanRes(0);
        g_settings.dpiScale = 0;
        UpdateSizeDisplay();
        UpdateCurrentBatchJob();
        return;
    }
    g_scannerUi.previousResolution = out.previousResolution;
    SetScanRes(out.scanRes);
    g_settings.dpiScale = out.dpiScale;
    if (out.report1201) g_report1201Mark = 1;
    // The scroll bar follows only a value within its range. While a number outside it is being
    // typed, the bar keeps its last position.
    if (out.inRange) {
        const HWND bar = GetDlgItem(window, ctl::kResolutionScroll);
        SetScrollRange(bar, SB_CTL, g_scannerUi.resolutionMin, g_scannerUi.resolutionMax, FALSE);
        SetScrollPos(bar, SB_CTL, out.report1201 ? 1201 : out.scanRes, TRUE);
    }
    // The outcome may ask for neither change, and Scan then stays as it is at this point.
    if (out.scan == ButtonChange::kEnable) EnableItem(window, kIdScan, true);
    if (out.scan == ButtonChange::kDisable) EnableItem(window, kIdScan, false);
    if (out.updateSize) {
        UpdateSizeDisplay();
        if (out.inRange && g_settings.unitFlag == kUnitPixels) UpdatePositionDisplay();
    }
    // The menu marks follow; they must not enable a Scan the value refused.
    const bool scanEnabled = IsWindowEnabled(GetDlgItem(window, kIdScan)) != 0;
    SyncResolutionMenu();
    if (!scanEnabled) EnableItem(window, kIdScan, false);
    UpdateCurrentBatchJob();
}

// Reduces the Windows scroll codes to the actions of ScrollResolution. Dragging and dropping the
// thumb count as the same action. SB_ENDSCROLL falls to kOther, which ResolutionScrolled drops
// before it changes a setting.
ScrollAction ScrollActionOf(WORD code) {
    switch (code) {
        case SB_LINELEFT: return ScrollAction::kLineLeft;
        case SB_LINERIGHT: return ScrollAction::kLineRight;
        case SB_PAGELEFT: return ScrollAction::kPageLeft;
        case SB_PAGERIGHT: return ScrollAction::kPageRight;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: return ScrollAction::kThumb;
        case SB_LEFT: return ScrollAction::kLeftEnd;
        case SB_RIGHT: return ScrollAction::kRightEnd;
        default: return ScrollAction::kOther;
    }
}

void ResolutionScrolled(HWND window, WPARAM wParam, HWND bar) {
    if (!g_window.commandsEnabled || BatchRunBlocks()) return;
    if (GetDlgCtrlID(bar) != ctl::kResolutionScroll) return;
    const ScrollAction action = ScrollActionOf(LOWORD(wParam));
    if (action == ScrollAction::kOther) return;
    // Clears a scale left by a typed value, because the bar's value is stored unscaled.
    g_settings.dpiScale = 0;
    // The new value is computed from the bar's present position and the action. The high word
    // holds the thumb position and matters for the thumb codes only.
    const ScrollOutcome out = ScrollResolution(action, GetScrollPos(bar, SB_CTL), static_cast<int16_t>(HIWORD(wParam)),
                                               g_scannerUi.resolutionMin, g_scannerUi.resolutionMax);
    SetScanRes(out.scanRes);
    if (out.report1201) g_report1201Mark = 1;
    const uint16_t shown = out.report1201 ? 1201 : out.scanRes;
    SetScrollPos(bar, SB_CTL, shown, TRUE);
    // Raises EN_CHANGE, so ResolutionTypedInBox runs within this call. The new resolution and bar
    // position are already stored by then.
    SetDlgItemInt(window, ctl::kResolutionBox, shown, FALSE);
    UpdateSizeDisplay();
    SyncResolutionMenu();
    UpdateCurrentBatchJob();
}

void ScanModeChosen(HWND window, WORD notification) {
    // While a batch job is being applied other notifications pass too, since a selection made by
    // the program sends no CBN_SELCHANGE.
    if (notification != CBN_SELCHANGE && !g_scannerUi.batchApplying) return;
    if (BatchRunBlocks() || !g_window.commandsEnabled) {
        // The list has already moved to the user's choice, so a refusal must select the entry of
        // the mode still in force.
        SendDlgItemMessageW(window, ctl::kScanModeList, CB_SETCURSEL, ModeEntry(), 0);
        return;
    }
    ReleasePreviewLock(window);
    LRESULT entry = SendDlgItemMessageW(window, ctl::kScanModeList, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns -1 without a selection, which is treated as entry 3, the same fallback
    // ModeEntry uses.
    if (entry < 0 || entry > 3) entry = 3;
    const PreviewRect area = g_pointer.previewArea;
    g_settings.scanMode = static_cast<uint16_t>(kModeLineArt + entry);
    ApplyModeMenu(window, static_cast<uint32_t>(entry));
    // Filter codes 3 to 7 are greyed in the one-bit modes, so such a choice falls back to code 0.
    // Codes 0 to 2 are kept.
    if (entry <= 1 && g_settings.filterMode >= 3 && g_settings.filterMode <= 7) SetFilterMode(window, 0);
    // The feeder has no preview to redraw, so this path ends early. It leaves lastModeSeen alone,
    // and a later choice without the feeder is compared with the last mode seen outside it.
    if (FeederInUse()) {
        SetScanSource(3);
        g_scannerUi.source.source = 3;
        UpdateSizeDisplay();
        return;
    }
    g_pointer.previewArea = area;
    // Must come before the redraw below: it releases the preview lock, which a failed redraw then
    // has to set.
    UpdateSizeDisplay();
    // Tone tables depend on the mode, so the rebuild is requested before the redraw, and both are
    // skipped when the same mode was chosen again.
    if (g_settings.scanMode != g_locals.lastModeSeen) {
        RequestToneTablesRebuild();
        if (g_previewImage.handle != nullptr && !RedrawPreviewWindow()) LockForPreview(window);
    }
    g_locals.lastModeSeen = g_settings.scanMode;
    UpdateCurrentBatchJob();
}

void UnitChosen(HWND window, WORD notification) {
    if (notification != CBN_SELCHANGE) return;
    if (BatchRunBlocks() || !g_window.commandsEnabled) {
        // Puts the list back to the unit in force after a refused choice, capped at the last
        // entry.
        SendDlgItemMessageW(window, ctl::kUnitList, CB_SETCURSEL, std::min<uint32_t>(g_settings.unitFlag, 3), 0);
        return;
    }
    const LRESULT entry = SendDlgItemMessageW(window, ctl::kUnitList, CB_GETCURSEL, 0, 0);
    // Covers the -1 of a list without a selection, which leaves the unit unchanged.
    if (entry < 0 || entry > 3) return;
    g_settings.unitFlag = static_cast<uint32_t>(entry);
    UpdateCurrentBatchJob();
    UpdateSizeDisplay();
}

// ---- Source choices ----

void ResizePreviewForBed(HWND window, const BedInches& bed, double bedWidthForScale) {
    g_scannerUi.bedWidthInches = bed.width;
    g_scannerUi.bedLengthInches = bed.length;
    SizePreview(bed);
    // Hidden first, so the preview does not show its old picture while it takes the new size.
    // PlacePreviewBeside then resizes and shows it in one call.
    if (const HWND preview = PreviewWindowHandle()) ShowWindow(preview, SW_HIDE);
    PlacePreviewBeside(window, true);
    g_pointer.previewArea = ClientAreaOfPreview();
    SetScaleFromArea(bedWidthForScale, bed.length);
    auto& f = g_pointer.scanFrame;
    // The new area starts at 0, 0, so only the right and bottom edges of the frame can fall
    // outside when the bed gets smaller.
    f.right = std::min(f.right, g_pointer.previewArea.right);
    f.bottom = std::min(f.bottom, g_pointer.previewArea.bottom);
    // A passing state for the redraw at the new size. Command has saved kViewZoomed by now, and
    // the next Paint restores it.
    if (g_pointer.zoomView == kViewZoomed) g_pointer.zoomView = kViewZoomedFrameEdit;
}

void ChooseFilm(HWND window, bool negative) {
    if (!TransparencyFitted()) return;
    // A copy, because the source is overwritten below and the old one decides whether the preview
    // must be redrawn.
    const SourceSelection before = g_scannerUi.source;
    g_settings.slideKit = negative ? 2 : 1;
    // The fields are film kind, negative flag and source. Positive film is source 1 and negative
    // film source 2, the pairs ShowSourceMenu tests for its check mark.
    g_scannerUi.source = {3, static_cast<uint16_t>(negative ? 1 : 0), static_cast<uint16_t>(negative ? 2 : 1)};
    ResizePreviewForBed(window, BedFor(g_scanner.bedType, true), 8.0);
    // Both kinds of film set scan source 1. Bit 7 of the velocity byte tells them apart.
    SetScanSource(1);
    // Packs the choice in the layout InitDialog unpacks. With film kind 3 and a velocity of 5,
    // negative film gives 128 + 48 + 5 = 0xB5 and positive film 0x35.
    uint8_t velocity = static_cast<uint8_t>(g_scannerUi.source.negative * 128 | g_scannerUi.source.filmKind * 16 |
                                            GetVelocity());
    // The OR above can only set bits, so positive film needs the mask to remove a negative bit
    // left by an earlier choice.
    velocity = negative ? static_cast<uint8_t>(velocity | 0x80) : static_cast<uint8_t>(velocity & 0x7F);
    SetVelocity(velocity);
    // Choosing the current source again redraws nothing. A change without a preview image needs no
    // redraw either.
    if (before.source != g_scannerUi.source.source && g_previewImage.handle != nullptr && !RedrawPreviewWindow()) {
        LockForPreview(window);
    }
    DrawIcon(kIconSource, negative ? L"IDD_D" : L"IDD_C");
    UpdateSizeDisplay();
}

void ChooseReflective(HWND window) {
    // The source menu exists only with a transparency unit, and without one there is no film
    // choice to return from.
    if (!TransparencyFitted()) return;
    const SourceSelection before = g_scannerUi.source;
    g_settings.slideKit = 0;
    g_scannerUi.source = {3, 0, 0};
    // Back to the bed without transparency and to a scale width of 8.5 inches, where film uses
    // 8.0. A different area or scale changes the sizes shown, so the size fields are refreshed at
    // the end.
    ResizePreviewForBed(window, BedFor(g_scanner.bedType, false), 8.5);
    SetScanSource(0);
    SetVelocity(static_cast<uint8_t>(g_scannerUi.source.negative * 128 | g_scannerUi.source.filmKind * 16 |
                                     GetVelocity()));
    if (before.source != g_scannerUi.source.source && g_previewImage.handle != nullptr && !RedrawPreviewWindow()) {
        LockForPreview(window);
    }
    DrawIcon(kIconSource, L"IDD_B");
    UpdateSizeDisplay();
}

void ShowSourceMenu(HWND window) {
    if (!TransparencyFitted()) return;
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const auto& s = g_scannerUi.source;
    const std::pair<UINT, uint16_t> items[] = {{cmd_id::kReflective, str::kSourceReflective},
                                               {cmd_id::kPositive, str::kSourcePositive},
                                               {cmd_id::kNegative, str::kSourceNegative}};
    // A state that matches none of the three pairs gives 0, which is no item's id, so nothing is
    // marked.
    const UINT checked = s.source == 0 ? cmd_id::kReflective
                         : (s.source == 1 && s.negative == 0) ? cmd_id::kPositive
                         : (s.source == 2 && s.negative == 1) ? cmd_id::kNegative
                                                              : 0;
    for (const auto& [id, text] : items) {
        const std::wstring caption = LoadText(text);
        AppendMenuW(menu, MF_STRING | (id == checked ? MF_CHECKED : 0), id, caption.c_str());
    }
    // The icon's corner is in client coordinates, while TrackPopupMenu expects screen coordinates.
    POINT corner{g_locals.icons[kIconSource].left, g_locals.icons[kIconSource].top};
    ClientToScreen(window, &corner);
    // The choice is delivered as WM_COMMAND to this window and reaches ChooseFilm or
    // ChooseReflective through Command. The call returns when the menu has closed, so the menu can
    // be destroyed right after it.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, corner.x, corner.y, 0, window, nullptr);
    DestroyMenu(menu);
}

void ToggleFeeder(HWND window) {
    if (!FeederPresent()) {
        g_settings.feederSelected = 0;
        return;
    }
    const bool on = !FeederInUse();
    // Set before the rest, because calls further down, such as SetFilterMode and
    // UpdateSizeDisplay, ask FeederInUse and must see the new state.
    g_settings.feederSelected = on ? 1 : 0;
    SetScanSource(on ? 3 : 0);
    g_scannerUi.source.source = on ? 3 : 0;
    SetSubmenuGrayed(window, menu_id::kSettingsMenu, menu_id::kQuickSettingsPos, on);
    SetSubmenuGrayed(window, menu_id::kOptionsMenu, menu_id::kAdfPos, !on);
    if (on) {
        DrawIcon(kIconZoom, L"IDD_S");
        DrawIcon(kIconSingle, L"IDD_Q");
        DrawIcon(kIconBatch, L"IDD_R");
        DrawIcon(kIconSource, L"IDD_F");
        if (const HWND preview = PreviewWindowHandle()) ShowWindow(preview, SW_HIDE);
    } else {
        DrawIcon(kIconZoom, g_pointer.zoomArmed ? L"IDD_A" : L"IDD_9");
        DrawIcon(kIconSingle, L"IDD_J");
        DrawIcon(kIconBatch, L"IDD_K");
        DrawIcon(kIconSource, L"IDD_G");
        // Without a preview image there is nothing to show, so the preview then stays hidden after
        // the feeder is switched off.
        if (g_previewImage.handle != nullptr) PlacePreviewBeside(window, true);
    }
    EnableItem(window, kIdPrescan, !on);
    EnableItem(window, ctl::kUnitList, !on);
    ReadProfileSettings(L"");
    // Set again so that the source just chosen holds whatever the profile read stored.
    SetScanSource(on ? 3 : 0);
    const SettingsFrame frame = GetSettingsFrame();
    g_pointer.scanFrame = {frame.left, frame.top, frame.right, frame.bottom};
    SendDlgItemMessageW(window, ctl::kScanModeList, CB_SETCURSEL, 3, 0);
    g_settings.unitFlag = kUnitInches;
    SendDlgItemMessageW(window, ctl::kUnitList, CB_SETCURSEL, 0, 0);
    if (on) {
        CheckMenuItem(GetMenu(window), 1007, MF_BYCOMMAND | MF_CHECKED);
        // Each switch to the feeder starts with A4 paper, filter code 2, resolution 300 and line
        // art, whatever was set before.
        g_scannerUi.feederPaperSize = kPaperA4;
        SetFilterMode(window, 2);
        SetScanRes(300);
        g_scannerUi.resolutionMin = kResolutionMin;
        g_scannerUi.resolutionMax = kResolutionMaxFeeder;
        g_settings.scanMode = kModeLineArt;
        SendDlgItemMessageW(window, ctl::kScanModeList, CB_SETCURSEL, 0, 0);
    } else {
        SetFilterMode(window, 0);
        // Returns to the resolution and limits InitDialog recorded before any feeder choice, not
        // to those in use just before the feeder was switched on.
        SetScanRes(g_scannerUi.initialScanRes);
        g_scannerUi.resolutionMin = g_scannerUi.initialResolutionMin;
        g_scannerUi.resolutionMax = g_scannerUi.initialResolutionMax;
    }
    // Comes after both branches, since the range and the resolution must be final before the bar
    // and box show them.
    ShowResolution(window, GetScanRes());
    UpdateSizeDisplay();
    // Sent directly, so the preview handles an activation message without the focus moving to it.
    if (const HWND preview = PreviewWindowHandle()) SendMessageW(preview, WM_ACTIVATE, WA_ACTIVE, 0);
}

// ---- Mouse over the window: icon hints and presses ----

}  // namespace

// Fills both status boxes with grey and so erases their text. Callers draw a new text after this
// call, not before.
void RepaintStatusFrames(HWND window) {
    const HDC dc = GetDC(window);
    PaintStatusFramesOn(window, dc);
    ReleaseDC(window, dc);
}

namespace {

void DrawHint(HWND window, const std::wstring& hint) {
    RepaintStatusFrames(window);
    DrawStatusText(window, hint);
}

// An icon that does nothing in the present state gets six spaces, not an empty text. DrawHint
// still runs for it and removes the hint of the icon before.
std::wstring HintOf(int icon) {
    const std::wstring blank(6, L' ');
    const bool feeder = FeederInUse();
    switch (icon) {
        case kIconZoom: return feeder ? blank : LoadText(str::kHintZoom);
        case kIconSource: return g_window.batchMode ? blank : LoadText(str::kHintScanSource);
        case kIconSingle: return feeder ? blank : LoadText(str::kHintSingleScan);
        case kIconBatch: return feeder ? blank : LoadText(str::kHintBatchScan);
        case kIconTonal: return feeder ? blank : LoadText(str::kHintTonal);
        default: return {};
    }
}

void MouseMoved(HWND window, LPARAM lParam) {
    if (!g_window.commandsEnabled) return;
    const int icon = HitTestIcon(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (icon != kNoIcon) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (icon != g_locals.hintedIcon) DrawHint(window, HintOf(icon));
        g_locals.hintedIcon = icon;
        return;
    }
    // Clears the status only when the pointer has just left an icon, so moves over the rest of the
    // window do not wipe a status text again and again.
    if (g_locals.hintedIcon != kNoIcon) {
        RepaintStatusFrames(window);
        SetDlgItemTextW(window, ctl::kStatusLine, L"");
        SetDlgItemTextW(window, ctl::kPercentBox, L"");
    }
    g_locals.hintedIcon = kNoIcon;
}

// Batch mode on or off, with the icons of single scan, batch scan and source that show it.
void SetBatchMode(bool on) {
    g_window.batchMode = on ? 1 : 0;
    DrawIcon(kIconSingle, on ? L"IDD_I" : L"IDD_J");
    DrawIcon(kIconBatch, on ? L"IDD_L" : L"IDD_K");
    DrawIcon(kIconSource, SourceBitmap(on));
}

void ButtonPressed(HWND window, LPARAM lParam) {
    if (!g_window.commandsEnabled || BatchRunBlocks()) return;
    // With the capture the release arrives here even when the pointer has left the window, and
    // ButtonReleased can undo the press.
    SetCapture(window);
    g_locals.iconPress = true;
    const int icon = HitTestIcon(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    g_locals.cursorBeforePress = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    RepaintStatusFrames(window);
    const bool batch = g_window.batchMode != 0;
    switch (icon) {
        case kIconZoom:
            if (FeederInUse()) break;
            if (g_pointer.zoomArmed) {
                g_pointer.zoomArmed = false;
                // The preview is redrawn only when zoom is switched off. Arming it changes just
                // the icon and the flag.
                if (g_previewImage.handle != nullptr && !RedrawPreviewWindow()) LockForPreview(window);
                ZoomSwitchedOff();
                DrawIcon(kIconZoom, L"IDD_9");
            } else {
                g_pointer.zoomArmed = true;
                DrawIcon(kIconZoom, L"IDD_A");
            }
            break;
        case kIconSource:
            if (batch) break;
            if (TransparencyFitted()) {
                DrawIcon(kIconSource, L"IDD_B");
                // SendMessageW runs the command within this call, through the same gate and zoom
                // saving in Command as a menu choice. The menu opens and closes before the press
                // handler goes on.
                SendMessageW(window, WM_COMMAND, cmd_id::kSourceMenu, 0);
            } else if (FeederPresent()) {
                DrawIcon(kIconSource, FeederInUse() ? L"IDD_F" : L"IDD_G");
                SendMessageW(window, WM_COMMAND, cmd_id::kFeederToggle, 0);
            }
            break;
        case kIconSingle:
            // While a batch run applies one of its jobs the mode stays on. The close command for
            // the batch list is sent in either case.
            if (batch && !g_scannerUi.batchRunning) SetBatchMode(false);
            SendMessageW(window, WM_COMMAND, cmd_id::kCloseBatchList, 0);
            break;
        case kIconBatch:
            if (FeederInUse()) break;
            if (!batch) SetBatchMode(true);
            SendMessageW(window, WM_COMMAND, cmd_id::kBatchJob, 0);
            break;
        case kIconTonal:
            // Pressed image of the tonal icon. ButtonReleased draws IDD_M over it again.
            DrawIcon(kIconTonal, L"IDD_N");
            g_scannerUi.systemCommand = true;
            SendMessageW(window, WM_COMMAND, cmd_id::kTonal, 0);
            break;
        default: break;
    }
}

void ButtonReleased(HWND window) {
    if (g_locals.iconPress) {
        // Replaces the pressed feeder image with the resting one. With a transparency unit or in
        // batch mode the source icon is left as drawn.
        if (!g_window.batchMode && FeederPresent() && !TransparencyFitted()) {
            DrawIcon(kIconSource, FeederInUse() ? L"IDD_E" : L"IDD_B");
        }
        DrawIcon(kIconTonal, L"IDD_M");
    }
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED within the call. That handler
    // then finds no press left to end.
    g_locals.iconPress = false;
    // Forgetting the hinted icon makes the next mouse move draw its hint again, as the press has
    // wiped the status line.
    g_locals.hintedIcon = kNoIcon;
    if (g_locals.cursorBeforePress) SetCursor(g_locals.cursorBeforePress);
    if (GetCapture() == window) ReleaseCapture();
    ClearPendingClick();
}

// ---- Commands ----

bool CommandPassesGate(WPARAM wParam) {
    // The mode list passes even while commands are disabled, so that ScanModeChosen can put its
    // selection back.
    return g_window.commandsEnabled || LOWORD(wParam) == ctl::kScanModeList || wParam == ctl::kUnitList;
}

void Command(HWND window, WPARAM wParam) {
    if (!CommandPassesGate(wParam)) return;
    // Saved before the command runs, since a source choice may switch to kViewZoomedFrameEdit.
    // That passing view itself is never saved, or Paint could not leave it.
    if (g_pointer.zoomView != kViewZoomedFrameEdit) g_locals.zoomViewToRestore = g_pointer.zoomView;
    const int id = LOWORD(wParam);
    const WORD notification = HIWORD(wParam);
    switch (id) {
        case kIdScan: ScanCommand(window); break;
        case kIdPrescan: PrescanCommand(window); break;
        case kIdCancel: CancelCommand(window); break;
        case ctl::kScanModeList: ScanModeChosen(window, notification); break;
        case ctl::kResolutionBox:
            // Any notification of the box releases the preview lock; only a change is read.
            ReleasePreviewLock(window);
            if (notification == EN_CHANGE) ResolutionTypedInBox(window);
            break;
        case ctl::kUnitList: UnitChosen(window, notification); break;
        case cmd_id::kSourceMenu: ShowSourceMenu(window); break;
        case cmd_id::kPositive: ChooseFilm(window, false); break;
        case cmd_id::kNegative: ChooseFilm(window, true); break;
        case cmd_id::kReflective: ChooseReflective(window); break;
        case cmd_id::kFeederToggle: ToggleFeeder(window); break;
        case cmd_id::kTonal: RunTonalAdjustment(window); break;
        case cmd_id::kCloseBatchList:
        case cmd_id::kBatchJob: RunBatchListCommand(window, id); break;
        // Ids not handled above belong to the menu.
        default: RunMenuCommand(window, id); break;
    }
}

// Keeps the batch list below and the preview beside the scanner window while it is dragged. The
// preview keeps its size and stays hidden if it was hidden.
void Moved(HWND window) {
    if (g_window.batchMode) PlaceBatchListBelow(window);
    if (g_window.previewLock) return;
    const HWND preview = PreviewWindowHandle();
    if (preview == nullptr) return;
    RECT r;
    GetWindowRect(window, &r);
    SetWindowPos(preview, nullptr, r.right + 1, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// TRUE means handled and FALSE leaves the message to the dialog manager. InitDialog already runs
// inside CreateDialogParamW, before the creator has the window handle.
INT_PTR CALLBACK ScannerDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return InitDialog(window);
        case WM_PAINT: Paint(window); return TRUE;
        case WM_MOVE: Moved(window); return TRUE;
        case WM_CLOSE: CloseCommand(window); return TRUE;
        case WM_COMMAND: Command(window, wParam); return TRUE;
        case WM_SYSCOMMAND: {
            // Set only while the default handling runs, so that commands raised within it can tell
            // they come from the system menu.
            g_scannerUi.systemCommand = true;
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            g_scannerUi.systemCommand = false;
            // A dialog procedure's return value says only whether the message was handled, so the
            // real result goes through DWLP_MSGRESULT.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
            return TRUE;
        }
        case WM_TIMER: TimerTick(window, wParam); return TRUE;
        case WM_HSCROLL: ResolutionScrolled(window, wParam, reinterpret_cast<HWND>(lParam)); return TRUE;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            SetBkColor(reinterpret_cast<HDC>(wParam), kGrey);
            // The colour messages are an exception: the brush itself is the return value. It must
            // outlive the call, which is why it is kept in g_locals.
            return reinterpret_cast<INT_PTR>(g_locals.greyBrush);
        case WM_MOUSEMOVE: MouseMoved(window, lParam); return TRUE;
        case WM_LBUTTONDOWN: ButtonPressed(window, lParam); return TRUE;
        case WM_LBUTTONUP: ButtonReleased(window); return TRUE;
        case WM_CAPTURECHANGED:
            // A press that lost the mouse ends here, or the cursor and the mark would stay.
            if (g_locals.iconPress && reinterpret_cast<HWND>(lParam) != window) {
                g_locals.iconPress = false;
                        }
            return FALSE;
        case WM_DESTROY: ScannerWindowGone(window); return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// ---- Shared with the commands and the preview window ----

void SetFilterMode(HWND window, uint16_t code) {
    g_settings.filterMode = code;
    const HMENU menu = GetMenu(window);
    if (menu == nullptr) return;
    // ApplyModeMenu greys these entries by mode alone. Here the feeder greys them too.
    const bool grayed = FeederInUse() || OneBitScanMode(g_settings.scanMode);
    for (UINT id = 1210; id <= 1214; ++id) SetMenuItemGrayed(menu, id, grayed);
    // Marks change for codes 0 and 2 only: code 2 checks 1209 and unchecks the other ids from 1207
    // to 1214. Other codes leave the marks as they are.
    if (code == 0 || code == 2) {
        for (UINT id = 1207; id <= 1214; ++id) {
            CheckMenuItem(menu, id, MF_BYCOMMAND | (id == 1207u + code ? MF_CHECKED : MF_UNCHECKED));
        }
    }
}

void SyncResolutionMenu() {
    const HWND window = Window();
    if (window == nullptr) return;
    ApplyResolutionMenu(window);
    // Enables Scan without a condition. A caller that has refused a resolution must disable it
    // again, as ResolutionTypedInBox does.
    EnableItem(window, kIdScan, true);
}

// Recomputes size, position and image size from the frame, the scale, the unit and the resolution.
// Call it after a change to one of them. It also releases the preview lock, so a lock meant to
// last is taken afterwards.
void UpdateSizeDisplay() {
    const HWND window = Window();
    if (window == nullptr) return;
    const FrameView view = CurrentView();
    const auto d = ComputeSizeDisplay({view, g_settings.unitFlag, CurrentResolution(), g_settings.scanMode,
                                       FeederInUse(), g_scannerUi.feederPaperSize});
    // Without a result the old texts, the stored image size and the preview lock all stay.
    if (!d) return;
    ReleasePreviewLock(window);
    // Held at the largest 32-bit value: 5,000,000,000 bytes are stored as 4,294,967,295 and do not
    // wrap to a small number.
    g_window.imageBytes = static_cast<uint32_t>(std::min<uint64_t>(d->imageBytes, 0xFFFFFFFFu));
    // The planning's line-art width test reads the width shown here.
    g_scanner.frameWidthValue = d->widthInches;
    WriteUnitNames(window);
    const SizeTexts t = FormatSizeDisplay(*d, g_settings.unitFlag);
    SetText(window, ctl::kWidthValue, t.width);
    SetText(window, ctl::kLengthValue, t.length);
    SetText(window, ctl::kPositionX, t.x);
    SetText(window, ctl::kPositionY, t.y);
    SetText(window, ctl::kImageSizeValue, t.imageKilobytes);
}

// The lighter update: it writes only the position fields and touches neither the preview lock nor
// the stored image size.
void UpdatePositionDisplay() {
    const HWND window = Window();
    if (window == nullptr) return;
    const auto p = ComputePositionDisplay(CurrentView(), g_settings.unitFlag, CurrentResolution());
    if (!p) return;
    SetText(window, ctl::kPositionX, UnitValueText(p->x, g_settings.unitFlag));
    SetText(window, ctl::kPositionY, UnitValueText(p->y, g_settings.unitFlag));
}

// The balance is taken from the part of the preview inside the scan frame, and modes other than
// colour leave it unchanged.
void RefreshFrameBalance() {
    if (g_settings.scanMode != kModeColour) return;
    BalanceFromFrame(g_pointer.scanFrame, g_colourBalance);
}

void UpdateCurrentBatchJob() {
    // Applying a job runs the same handlers as a user's choice. Without the second test they would
    // write the half-applied settings back into the job.
    if (g_window.batchMode && !g_scannerUi.batchApplying) UpdateBatchJob();
}


// This and the short functions after it give other files access to helpers that are local to this
// one.
void ShowResolutionOf(HWND window, uint16_t dpi) { ShowResolution(window, dpi); }

void ClipFrameToPreviewArea() { ClipFrameToArea(); }

void DrawEtchedBorder(HDC dc, const RECT& r) { DrawEtchedEdge(dc, r); }

void ShowPreviewBeside(HWND window) { PlacePreviewBeside(window, true); }

void LockPreview(HWND window) { LockForPreview(window); }

// For callers that changed something the preview shows. Without an image nothing happens; a redraw
// that fails locks Scan and Prescan.
void RedrawPreviewOrLock(HWND window) {
    if (g_previewImage.handle != nullptr && !RedrawPreviewWindow()) LockForPreview(window);
}

PreviewRect LoadedPreviewArea() { return ClientAreaOfPreview(); }

void HideScannerWindow(HWND window) {
    // A drag or a captured mouse must end before the windows vanish, or the hidden window would go
    // on receiving mouse messages.
    EndPreviewDrag();
    if (GetCapture() == window) ReleaseCapture();
    g_locals.iconPress = false;
    if (const HWND preview = PreviewWindowHandle()) ShowWindow(preview, SW_HIDE);
    ShowWindow(window, SW_HIDE);
}

void ShowScannerWindowAgain(HWND window) {
    // The menu and brush may have been freed by DropScannerWindowTools, so they are put back
    // before the window paints.
    RestoreScannerWindowTools(window);
    ShowWindow(window, SW_SHOW);
    if (g_previewImage.handle != nullptr && !FeederInUse()) PlacePreviewBeside(window, true);
}

// Creates only what is missing, so it can be called again on a window that still has its brush and
// menu.
void RestoreScannerWindowTools(HWND window) {
    if (g_locals.greyBrush == nullptr) g_locals.greyBrush = CreateSolidBrush(kGrey);
    if (GetMenu(window) == nullptr) LoadLanguageMenu(window);
    InvalidateRect(window, nullptr, TRUE);
}

void ReloadScannerWindowTexts(HWND window) {
    LoadControlTexts(window);
    // The unit is unchanged but its name is now in another language, so the labels must be forced
    // to update.
    g_locals.lastUnitShown = ~0u;
    UpdateSizeDisplay();
    LoadLanguageMenu(window);
    ReloadBatchListTexts();
    InvalidateRect(window, nullptr, TRUE);
}

void DropScannerWindowTools(HWND window) {
    if (const HMENU menu = GetMenu(window)) {
        // Detached before it is destroyed, so the window never refers to a dead menu.
        SetMenu(window, nullptr);
        DestroyMenu(menu);
    }
    if (g_locals.greyBrush) {
        DeleteObject(g_locals.greyBrush);
        // The null makes RestoreScannerWindowTools create the brush anew. PaintStatusFramesOn
        // skips its fill while there is none.
        g_locals.greyBrush = nullptr;
    }
}

// Unlike ResizePreviewForBed, this may move the scanner window, leaves a hidden preview hidden and
// takes the scale from the bed's own width. The area is read after the resize, and the scale
// depends on that area.
void FitPreviewToBed(HWND window, const BedInches& bed) {
    SizePreviewToFit(window, bed);
    PlacePreviewBeside(window, false);
    g_pointer.previewArea = ClientAreaOfPreview();
    SetScaleFromArea(bed.width, bed.length);
}

void DrawSourceIcon(const wchar_t* bitmap) { DrawIcon(kIconSource, bitmap); }

HWND CreateScannerWindow() {
    const bool chinese = g_session.languageBase == 6000;
    // The three states are reset before creation, since WM_INITDIALOG fills them during
    // CreateDialogParamW. A reset afterwards would discard that work.
    g_locals = WindowLocals{};
    g_pointer = PreviewPointerState{};
    g_scannerUi = ScannerWindowUi{};
    const HWND window = CreateDialogParamW(Instance(), chinese ? L"SCANNER_C" : L"SCANNER", nullptr, ScannerDialogProc, 0);
    if (window == nullptr) {
        g_session.scannerWindow = nullptr;
        // InitDialog may have created the brush before the creation failed, so it is freed here.
        // The caller gets null.
        if (g_locals.greyBrush) DeleteObject(g_locals.greyBrush);
        g_locals.greyBrush = nullptr;
    }
    return window;
}
