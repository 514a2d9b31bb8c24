// The preview window: Win32 shell around the frame rules of preview_frame.h. It turns mouse
// messages into frame edits, draws bands, frames and the zoom lens by inverting (drawn twice they
// vanish), marches the ants round the frame and scrolls the zoomed view.
#include "ui/preview_window_win.h"

#include <string>
#include <vector>

#include "imaging/colour_tables.h"
#include "imaging/preview_image.h"
#include "imaging/preview_win.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "ui/preview_frame.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_win.h"

namespace {

constexpr wchar_t kClassName[] = L"Preview";

HWND g_preview = nullptr;
// The cursor shown again when a press ends (the class cursor of the first press).
HCURSOR g_savedCursor = nullptr;
bool g_antsPhase = false;
// The lens last drawn, still on the screen (a redraw of the preview wipes it).
bool g_lensShown = false;
PreviewRect g_lensRect{};
// We confined the mouse and owe its release.
bool g_mouseConfined = false;
std::vector<PreviewRect> g_batchFrames;

HINSTANCE ModuleInstance() {
    return g_session.instance ? static_cast<HINSTANCE>(g_session.instance) : GetModuleHandleW(nullptr);
}

bool ImageLoaded() { return g_previewImage.handle != nullptr; }
bool ModalActive() { return g_window.modalActive != 0; }
HWND ScannerWindow() { return static_cast<HWND>(g_session.scannerWindow); }

FramePoint PointOf(LPARAM lParam) {
    return {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

HitContext HitContextOf(WPARAM keys) {
    const LONG units = GetDialogBaseUnits();
    return {HitToleranceOf(LOWORD(units), HIWORD(units)), g_pointer.zoomView, (keys & MK_SHIFT) != 0};
}

int32_t ZoneUnder(FramePoint p, WPARAM keys) {
    return HitTestFrame(p, g_pointer.scanFrame, g_pointer.previewArea, HitContextOf(keys));
}

// Sets the named cursor of the module's resources; a cursor the module lacks leaves the cursor
// as it is.
void ShowNamedCursor(const char* name) {
    if (name == nullptr) return;
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    if (HCURSOR cursor = LoadCursorW(ModuleInstance(), wide.c_str())) SetCursor(cursor);
}

// A press shows its own cursor; the class cursor comes back at the release.
void ShowPressCursor(HWND window, const char* name) {
    if (g_savedCursor == nullptr) g_savedCursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(window, GCLP_HCURSOR));
    ShowNamedCursor(name);
}

// The window's device context for the guard's lifetime, clipped to the area.
class AreaDc {
public:
    explicit AreaDc(HWND window) : window_(window), dc_(GetDC(window)) {
        if (dc_ == nullptr) return;
        saved_ = SaveDC(dc_);
        const PreviewRect& a = g_pointer.previewArea;
        IntersectClipRect(dc_, a.left, a.top, a.right, a.bottom);
    }
    ~AreaDc() {
        if (dc_ == nullptr) return;
        RestoreDC(dc_, saved_);
        ReleaseDC(window_, dc_);
    }
    AreaDc(const AreaDc&) = delete;
    AreaDc& operator=(const AreaDc&) = delete;
    HDC dc() const { return dc_; }

    // Inverts the outline of `rect` (both edges included), every pixel once.
    void InvertOutline(const PreviewRect& rect) {
        if (dc_ == nullptr) return;
        if (!inverting_) {
            SetROP2(dc_, R2_NOTXORPEN);
            SelectObject(dc_, GetStockObject(BLACK_PEN));
            inverting_ = true;
        }
        const PreviewRect f = NormaliseFrame(rect);
        const auto line = [this](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            MoveToEx(dc_, x0, y0, nullptr);
            LineTo(dc_, x1, y1);
        };
        line(f.left, f.top, f.right + 1, f.top);
        if (f.bottom > f.top) line(f.left, f.bottom, f.right + 1, f.bottom);
        if (f.bottom - f.top > 1) {
            line(f.left, f.top + 1, f.left, f.bottom);
            if (f.right > f.left) line(f.right, f.top + 1, f.right, f.bottom);
        }
    }

private:
    HWND window_;
    HDC dc_;
    int saved_ = 0;
    bool inverting_ = false;
};

// One round of marching ants on `frame`, starting with `phase` (false white, true black). A frame
// as wide or high as the area has its far edge one pixel in, so that it stays on the screen.
void DrawAnts(HDC dc, const PreviewRect& frame, bool phase) {
    PreviewRect f = NormaliseFrame(frame);
    const PreviewRect& a = g_pointer.previewArea;
    if (f.right - f.left >= a.right - a.left - 1) f.right -= 1;
    if (f.bottom - f.top >= a.bottom - a.top - 1) f.bottom -= 1;
    const auto colour = [](bool black) { return black ? RGB(0, 0, 0) : RGB(255, 255, 255); };
    bool p = phase;
    for (int32_t i = 0; i <= f.right - f.left; ++i) {
        SetPixel(dc, f.left + i, f.top, colour(p));
        SetPixel(dc, f.left + i, f.bottom, colour(p));
        if (i != 0 && i % 4 == 0) p = !p;
    }
    p = phase;
    for (int32_t j = 1; j <= f.bottom - f.top; ++j) {
        SetPixel(dc, f.left, f.top + j, colour(p));
        SetPixel(dc, f.right, f.top + j, colour(p));
        if (j % 4 == 0) p = !p;
    }
}

void MarchAnts(HWND window) {
    if (g_settings.feederInUse()) return;
    const AreaDc dc(window);
    if (dc.dc() == nullptr) return;
    if (g_window.batchMode && !g_scannerUi.batchRunning && !g_batchFrames.empty()) {
        for (size_t k = 0; k < g_batchFrames.size(); ++k)
            DrawAnts(dc.dc(), g_batchFrames[k], k == g_window.currentBatchJob && g_antsPhase);
    } else {
        DrawAnts(dc.dc(), g_pointer.scanFrame, g_antsPhase);
    }
    g_antsPhase = !g_antsPhase;
}

PreviewDrawRequest DrawRequestOf(HWND window) {
    PreviewDrawRequest r{};
    r.scanMode = g_settings.scanMode;
    for (size_t k = 0; k < r.toneGroups.size(); ++k) r.toneGroups[k] = g_settings.toneBlock.tone[k];
    r.balance = g_colourBalance;
    FillPreviewWindowSizes(window, r.view);
    const PreviewRect& origin = g_pointer.viewOrigin;
    r.view.zoomView = g_pointer.zoomView;
    r.view.zoomX = origin.left;
    // The drawing counts its vertical position from the bottom of the shown half; 0 is the top.
    r.view.scrollY = origin.top > 0 ? origin.bottom : 0;
    r.view.shrunk = g_scannerUi.previewShrunk;
    return r;
}

// Erases the lens on the screen (unless a redraw already did) and, over the frame or the area,
// draws it round the mouse; its rectangle becomes the part of the bed a zoom shows.
void TrackZoomLens(HWND window, int32_t zone) {
    if (g_settings.feederInUse()) return;
    AreaDc dc(window);
    if (g_lensShown && !g_pointer.lensEraseSuppressed) dc.InvertOutline(g_lensRect);
    g_lensShown = false;
    if (zone == kZoneInside || zone == kZoneArea) {
        const ZoomLens lens = PlaceZoomLens(g_pointer.mouse, g_pointer.previewArea);
        g_pointer.lensCentre = lens.centre;
        g_pointer.viewOrigin = lens.origin;
        g_lensRect = lens.origin;
        dc.InvertOutline(g_lensRect);
        g_lensShown = true;
    }
    g_pointer.lensEraseSuppressed = false;
}

void ConfineMouseToArea(HWND window) {
    const PreviewRect& a = g_pointer.previewArea;
    POINT corners[2] = {{a.left, a.top}, {a.right, a.bottom}};
    MapWindowPoints(window, nullptr, corners, 2);
    const RECT clip{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&clip);
    g_mouseConfined = true;
}

void ReleaseMouse(HWND window) {
    if (g_mouseConfined) {
        ClipCursor(nullptr);
        g_mouseConfined = false;
    }
    if (GetCapture() == window) ReleaseCapture();
}

void DragFrame(HWND window, FramePoint mouse) {
    PreviewPointerState& s = g_pointer;
    if (!g_mouseConfined) ConfineMouseToArea(window);  // the window cannot move while it holds the capture
    AreaDc dc(window);
    if (s.dragZone == kZoneInside) {
        dc.InvertOutline(s.scanFrame);
        s.scanFrame = MoveFrame(s.scanFrame, s.press, mouse, s.previewArea);
        dc.InvertOutline(s.scanFrame);
        s.press = mouse;
        UpdatePositionDisplay();
    } else if (s.dragZone == kZoneArea) {
        const RubberBandStep step = RubberBand(s.scanFrame, s.firstMove, s.press, mouse, s.previewArea);
        if (step.erasePrevious) dc.InvertOutline(s.scanFrame);
        s.scanFrame = step.frame;
        s.firstMove = false;
        dc.InvertOutline(s.scanFrame);
        UpdateSizeDisplay();
    } else if (IsSizingZone(s.dragZone)) {
        if (s.zoomView == kViewZoomedFrameEdit) s.zoomView = s.savedZoomView;
        dc.InvertOutline(s.scanFrame);
        s.scanFrame = ResizeFrame(s.scanFrame, s.dragZone, s.press, mouse, s.previewArea,
                                  MinimumFrameSize(g_scannerUi.inchesPerPixelX));
        UpdateSizeDisplay();
        dc.InvertOutline(s.scanFrame);
        s.press = mouse;
    }
}

void OnMouseMove(HWND window, WPARAM keys, FramePoint mouse) {
    PreviewPointerState& s = g_pointer;
    s.mouse = mouse;
    if ((!s.pressActive && !s.moving) || s.zoomArmed) {
        const int32_t zone = ZoneUnder(mouse, keys);
        // During a press the zone of the press decides what its release does.
        if (!s.pressActive) s.dragZone = zone;
        if (g_savedCursor != nullptr && zone != kZoneNone) SetCursor(g_savedCursor);
        ShowNamedCursor(ZoneCursor(zone, s.zoomArmed, s.zoomView));
        if (s.zoomArmed && s.zoomView == kViewWholeBed) TrackZoomLens(window, zone);
        if (zone != kZoneNone) s.lastZone = zone;
        return;
    }
    if (!g_settings.feederInUse()) DragFrame(window, mouse);
}

void OnButtonDown(HWND window, WPARAM keys, FramePoint mouse) {
    if (g_scannerUi.batchRunning && !g_scannerUi.batchApplying) return;
    KillTimer(window, kTimerAnts);
    SetCapture(window);
    g_pointer.mouse = mouse;
    const int32_t zone = ZoneUnder(mouse, keys);
    const PressResult pressed = PressFrame(g_pointer, mouse, zone);
    g_pointer = pressed.state;
    switch (pressed.action) {
        case PressAction::kToggleZoom:
            g_lensShown = false;
            UpdateSizeDisplay();
            RedrawPreviewWindow();
            break;
        case PressAction::kResize:
        case PressAction::kMove: ShowPressCursor(window, ZoneCursor(zone, false, g_pointer.zoomView)); break;
        case PressAction::kNewFrame: ShowPressCursor(window, kCursorNewFrame); break;
        case PressAction::kScroll:
            ShowNamedCursor(ZoneCursor(zone, false, g_pointer.zoomView));
            UpdatePositionDisplay();
            SetTimer(window, kTimerScroll, kPreviewTimerMs, nullptr);
            break;
        case PressAction::kScrollStop: ShowNamedCursor(kCursorStop); break;
        case PressAction::kNone: break;
    }
}

void FinishFrameEdit() {
    PreviewPointerState& s = g_pointer;
    if (s.zoomView == kViewZoomedFrameEdit) s.zoomView = s.savedZoomView;
    StartMarchingAnts();
    if (ImageLoaded()) RedrawPreviewWindow();
    if (!g_window.batchMode) return;
    if (s.zoomArmed) {
        UpdateCurrentBatchJob();
    } else if (HWND scanner = ScannerWindow()) {
        // Adds a job while Shift is held, else updates the current one.
        SendMessageW(scanner, WM_COMMAND, cmd_id::kBatchJob, 0);
    }
}

// The press ends, by the button or by losing the mouse.
void EndPress(HWND window) {
    const ReleaseResult released = ReleaseFrame(g_pointer);
    g_pointer = released.state;
    RefreshFrameBalance();
    if (g_savedCursor != nullptr) SetCursor(g_savedCursor);
    ReleaseMouse(window);
    switch (released.action) {
        case ReleaseAction::kFinishEdit: FinishFrameEdit(); break;
        case ReleaseAction::kEndScroll:
            KillTimer(window, kTimerScroll);
            StartMarchingAnts();
            SendMessageW(window, WM_ACTIVATE, 0, 0);
            break;
        case ReleaseAction::kNone: break;
    }
}

void ScrollView() {
    PreviewPointerState& s = g_pointer;
    if (s.zoomView != kViewZoomed || !IsScrollZone(s.dragZone)) return;
    const ScrollStep step = ScrollZoomedView(s.viewOrigin, s.dragZone, s.previewArea);
    s.viewOrigin = step.origin;
    RedrawPreviewWindow();
    if (g_window.batchMode) UpdateCurrentBatchJob();
    UpdatePositionDisplay();
    ShowNamedCursor(step.stopped ? kCursorStop : ZoneCursor(s.dragZone, false, s.zoomView));
}

// The user cannot size the window: it goes back beside the scanner window at its own size.
void KeepBesideScannerWindow(HWND window) {
    HWND scanner = ScannerWindow();
    const int32_t width = g_scannerUi.previewWidth;
    const int32_t height = g_scannerUi.previewHeight;
    if (scanner == nullptr || width <= 0 || height <= 0) return;
    RECT beside{};
    RECT own{};
    if (!GetWindowRect(scanner, &beside) || !GetWindowRect(window, &own)) return;
    if (own.left == beside.right && own.top == beside.top && own.right - own.left == width &&
        own.bottom - own.top == height)
        return;
    SetWindowPos(window, nullptr, beside.right, beside.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND window) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    if (dc != nullptr && ImageLoaded()) DrawPreviewOnDc(dc, DrawRequestOf(window));
    EndPaint(window, &ps);
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            g_preview = window;
            SetTimer(window, kTimerAnts, kPreviewTimerMs, nullptr);
            UpdateSizeDisplay();
            g_pointer.dragZone = kZoneNone;
            g_pointer.lastZone = kZoneNone;
            return 0;
        case WM_SIZE:
            if (!ModalActive()) KeepBesideScannerWindow(window);
            return 0;
        case WM_ACTIVATE: return 0;
        case WM_PAINT: Paint(window); return 0;
        case WM_TIMER:
            if (ModalActive() || g_scannerUi.systemCommand) return 0;
            if (wParam == kTimerAnts) MarchAnts(window);
            if (wParam == kTimerScroll) ScrollView();
            return 0;
        case WM_MOUSEMOVE:
            if (!ModalActive()) OnMouseMove(window, wParam, PointOf(lParam));
            return 0;
        case WM_LBUTTONDOWN:
            if (!ModalActive()) OnButtonDown(window, wParam, PointOf(lParam));
            return 0;
        case WM_LBUTTONUP:
            if (ModalActive()) {
                RefreshFrameBalance();
            } else {
                EndPress(window);
            }
            return 0;
        // A drag whose mouse is taken away, or whose window goes, ends here: no button-up follows.
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) != window) EndPreviewDrag();
            break;
        case WM_SHOWWINDOW:
            if (!wParam) EndPreviewDrag();
            break;
        case WM_NCDESTROY:
            EndPreviewDrag();
            g_preview = nullptr;
            break;
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPreviewClass(HINSTANCE instance) {
    WNDCLASSW existing{};
    if (GetClassInfoW(instance, kClassName, &existing)) return true;
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = PreviewProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
}

}  // namespace

HWND CreatePreviewWindow(HWND owner, int x, int y, int width, int height) {
    const HINSTANCE instance = ModuleInstance();
    if (!RegisterPreviewClass(instance)) return nullptr;
    const std::wstring title = LoadText(str::kPreviewTitle);
    return CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, x, y, width,
                           height, owner, nullptr, instance, nullptr);
}

HWND PreviewWindowHandle() { return g_preview; }

int RedrawPreviewWindow() {
    if (g_preview == nullptr || !ImageLoaded()) return 1;
    const int drawn = DrawPreview(g_preview, DrawRequestOf(g_preview));
    if (drawn) g_lensShown = false;
    return drawn;
}

void StartMarchingAnts() {
    if (g_preview) SetTimer(g_preview, kTimerAnts, kPreviewTimerMs, nullptr);
}

void StopMarchingAnts() {
    if (g_preview) KillTimer(g_preview, kTimerAnts);
}

void ZoomSwitchedOff() {
    g_pointer.lensEraseSuppressed = true;
    g_lensShown = false;
}

void ClearPendingClick() { g_pointer.pressActive = false; }

void EndPreviewDrag() {
    if (g_preview == nullptr) return;
    if (g_pointer.pressActive) {
        EndPress(g_preview);
    } else {
        ReleaseMouse(g_preview);
    }
}

void SetBatchJobFrames(std::span<const PreviewRect> frames) { g_batchFrames.assign(frames.begin(), frames.end()); }
