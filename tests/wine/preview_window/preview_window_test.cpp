// The preview window driven by real mouse and timer messages: frame edits, zoom, scrolling, the
// inverted drawing of bands, the marching ants and the release of the mouse when a drag is cut off.
// The scanner window's displays are counted by the stand-ins below.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/scan_settings.h"
#include "support/import_patch.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "ui/preview_window_win.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_win.h"

namespace {

// SetUp clears these counts as its last step, so a test sees only what its own messages caused.
struct ScannerCalls {
    int sizeDisplay = 0;
    int positionDisplay = 0;
    int balance = 0;
    int batchJob = 0;
    // The whole wParam is kept, notification code in the high word included, so an expected entry
    // has to match both halves.
    std::vector<WPARAM> commands;  // WM_COMMAND the scanner window received
};
ScannerCalls g_calls;

}  // namespace

// The scanner window's side, as the preview window sees it.
void UpdateSizeDisplay() { ++g_calls.sizeDisplay; }
void UpdatePositionDisplay() { ++g_calls.positionDisplay; }
void RefreshFrameBalance() { ++g_calls.balance; }
void UpdateCurrentBatchJob() { ++g_calls.batchJob; }

namespace {

using Edges = std::array<int32_t, 4>;
// Two arrays compare with == and gtest prints all four numbers when a check fails.
Edges E(const PreviewRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The tests run no message loop of their own and look right after the mouse message, so a command
// counts only if it is sent; a posted one would still be waiting in the queue.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_calls.commands.push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class is registered by the first call alone, as a second registration under the same name
// would fail. A null result, from the class or the window, is caught by the ASSERT in
// SetUpTestSuite.
HWND CreateOwner() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PreviewTestOwner";
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, L"PreviewTestOwner", L"owner", WS_OVERLAPPED | WS_CAPTION, 20, 30, 240, 200, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The mouse confinement as the window asked for it (a display without the input extension
// refuses the clip itself). Empty while the mouse is free.
RECT g_clip{};
// WatchClipCursor calls through this pointer, so it has to be filled by the patch before the first
// confinement is asked for.
BOOL(WINAPI* g_realClipCursor)(const RECT*) = nullptr;
// The request is noted before the real call and whatever that call returns, while the caller still
// gets the real result. A null rectangle frees the mouse and is noted as an empty one, which
// IsRectEmpty recognises.
BOOL WINAPI WatchClipCursor(const RECT* rect) {
    g_clip = rect ? *rect : RECT{};
    return g_realClipCursor(rect);
}

// Both halves are cut to 16 bits, as mouse messages carry them. The coordinates are relative to
// the client area.
LPARAM At(int32_t x, int32_t y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// The client area copied into 32-bit pixels.
class Snapshot {
public:
    // The pixels are read from the window's own device context, so they show what is drawn at this
    // moment, inverted bands and ants included. The window therefore has to be visible and
    // painted, which SetUp sees to.
    explicit Snapshot(HWND window) {
        RECT r{};
        GetClientRect(window, &r);
        width_ = r.right;
        height_ = r.bottom;
        pixels_.assign(static_cast<size_t>(width_) * height_, 0);
        BITMAPINFO info{};
        // The negative height makes row 0 the top row, so at() can index with y * width + x. At 32
        // bits a row needs no padding, which lets the bits be copied in one piece.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
        // GDI may still hold the BitBlt in its batch; without the flush the bits could be read
        // before the copy has reached them.
        GdiFlush();
        if (bits) std::memcpy(pixels_.data(), bits, pixels_.size() * 4);
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, screen);
    }
    // The mask drops the top byte, which carries no colour in this format. There is no range
    // check: x and y have to lie inside the client area.
    uint32_t at(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

class PreviewWindowTest : public ::testing::Test {
protected:
    // One owner and one preview window for all the cases: showing and destroying windows is slow
    // under Wine without a window manager.
    static void SetUpTestSuite() {
        // The watch goes in before the preview window exists, so that no confinement is missed.
        ASSERT_TRUE(bench::Patch("user32.dll", "ClipCursor", &WatchClipCursor, g_realClipCursor));
        owner_ = CreateOwner();
        ASSERT_NE(owner_, nullptr);
        g_session.scannerWindow = owner_;
        // The owner spans x 20 to 260, so the window is created one pixel to the right of its
        // edge; the first test expects it exactly on the edge after an attempt to move it.
        window_ = CreatePreviewWindow(owner_, 261, 30, kPreviewWidth, kPreviewHeight);
        ASSERT_NE(window_, nullptr);
        // This has to be noted here, because SetUp shows the window before the first test can
        // look.
        createdHidden_ = !IsWindowVisible(window_);
    }
    // The preview goes first: destroying the owner would destroy the window it owns as well and
    // leave window_ a dead handle.
    static void TearDownTestSuite() {
        DestroyWindow(window_);
        DestroyWindow(owner_);
        g_session.scannerWindow = nullptr;
    }
    // The globals are rebuilt from empty for each case because the window itself lives on through
    // the suite. A fatal failure here keeps the test body from running without a window.
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        g_window = {};
        g_window.commandsEnabled = 1;
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
        g_scannerUi = {};
        g_scannerUi.previewWidth = kPreviewWidth;
        g_scannerUi.previewHeight = kPreviewHeight;
        g_pointer = {};
        RECT client{};
        GetClientRect(window_, &client);
        area_ = {0, 0, client.right, client.bottom};
        g_pointer.previewArea = area_;
        g_pointer.scanFrame = kFrame;
        // The client area stands for a bed of 8.5 by 14 inches, whatever its size in pixels turns
        // out to be.
        g_scannerUi.inchesPerPixelX = 8.5 / area_.right;
        g_scannerUi.inchesPerPixelY = 14.0 / area_.bottom;
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        // The window is erased and painted before this returns, so bands or ants of an earlier
        // case are gone and a snapshot starts from a finished picture.
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        // Cleared last, so that display updates set off by showing and painting are not counted.
        g_calls = {};
    }
    // A case that stops at a failed ASSERT may still hold the mouse; it must not reach the next
    // case captured or confined.
    void TearDown() override {
        ReleaseCapture();
        ClipCursor(nullptr);
    }

    // SendMessageW returns only after the window has handled the message, so its effect can be
    // checked on the next line.
    void Press(int32_t x, int32_t y, WPARAM keys = 0) { SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(x, y)); }
    void Move(int32_t x, int32_t y, WPARAM keys = MK_LBUTTON) { SendMessageW(window_, WM_MOUSEMOVE, keys, At(x, y)); }
    void Release(int32_t x, int32_t y) { SendMessageW(window_, WM_LBUTTONUP, 0, At(x, y)); }
    // The message is sent by hand, so a test decides exactly how many ticks happen and does not
    // wait for the real timer.
    void Tick(uintptr_t timer) { SendMessageW(window_, WM_TIMER, timer, 0); }
    // With an empty path the release falls on the press point, which makes a plain click without
    // any move message.
    void Drag(FramePoint from, const std::vector<FramePoint>& path, WPARAM keys = 0) {
        Press(from.x, from.y, keys);
        for (FramePoint p : path) Move(p.x, p.y, MK_LBUTTON | keys);
        const FramePoint last = path.empty() ? from : path.back();
        Release(last.x, last.y);
    }
    // ClipCursor works in screen coordinates, so the client area has to be converted before it can
    // be compared with g_clip.
    RECT AreaOnScreen() const {
        POINT c[2] = {{area_.left, area_.top}, {area_.right, area_.bottom}};
        MapWindowPoints(window_, nullptr, c, 2);
        return {c[0].x, c[0].y, c[1].x, c[1].y};
    }

    // Its middle is 125,125 and its right edge runs through 150,125, the points the tests press to
    // move or resize it; 50,50 lies outside.
    static constexpr PreviewRect kFrame{100, 100, 150, 150};
    static constexpr int32_t kPreviewWidth = 320;
    static constexpr int32_t kPreviewHeight = 360;
    static inline HWND owner_ = nullptr;
    static inline HWND window_ = nullptr;
    static inline bool createdHidden_ = false;
    PreviewRect area_{};
};

TEST_F(PreviewWindowTest, OwnedTitledHiddenUntilShownAndKeptBesideTheScannerWindow) {
    wchar_t title[64]{};
    GetWindowTextW(window_, title, 64);
    EXPECT_STREQ(title, L"Preview Window");
    EXPECT_EQ(GetWindow(window_, GW_OWNER), owner_);
    EXPECT_EQ(GetClassLongW(window_, GCL_STYLE), static_cast<DWORD>(CS_DBLCLKS | CS_SAVEBITS));
    EXPECT_EQ(PreviewWindowHandle(), window_);
    EXPECT_TRUE(createdHidden_);

    // The user cannot size or move it away: it goes back next to the scanner window.
    SetWindowPos(window_, nullptr, 500, 400, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT own{}, scanner{};
    GetWindowRect(window_, &own);
    GetWindowRect(owner_, &scanner);
    EXPECT_EQ(own.left, scanner.right);
    EXPECT_EQ(own.top, scanner.top);
    // SetUp put 320 by 360 there, and it is the outer size of the window, borders included, that
    // has to match.
    EXPECT_EQ(own.right - own.left, g_scannerUi.previewWidth);
    EXPECT_EQ(own.bottom - own.top, g_scannerUi.previewHeight);
}

TEST_F(PreviewWindowTest, FrameEditsByTheMouse) {
    // The width is asked of the window because borders take part of the 320 pixels.
    const int32_t w = area_.right;
    struct Case {
        const char* what;
        PreviewRect frame;
        FramePoint press;
        std::vector<FramePoint> path;
        WPARAM keys;
        PreviewRect expected;
    };
    // A move shifts all edges by the mouse's way: from 125,125 to 135,140 is +10 and +15, so
    // 100,100,150,150 becomes 110,115,160,165. For the frame as wide as the area, the +30 sideways
    // is refused while the +10 downwards still counts.
    const Case cases[] = {
        {"a click beside the frame without moving", kFrame, {50, 50}, {}, 0, kFrame},
        {"a band drawn towards the top left is normal at the release", kFrame, {180, 180}, {{120, 130}, {60, 70}}, 0,
         {60, 70, 180, 180}},
        {"the right edge dragged past the left stops there", kFrame, {150, 125}, {{120, 125}, {80, 125}}, 0,
         {100, 100, 100, 150}},
        {"a frame as wide as the area does not move right", {0, 100, w, 150}, {w / 2, 125}, {{w / 2 + 30, 135}}, 0,
         {0, 110, w, 160}},
        {"a press inside moves the frame", kFrame, {125, 125}, {{135, 140}}, 0, {110, 115, 160, 165}},
        {"with Shift a press inside starts a new frame", kFrame, {125, 125}, {{200, 210}}, MK_SHIFT,
         {125, 125, 200, 210}},
    };
    for (const Case& c : cases) {
        // Each case starts from its own frame, since the one before has left its result in
        // g_pointer.
        g_pointer.scanFrame = c.frame;
        Drag(c.press, c.path, c.keys);
        EXPECT_EQ(E(g_pointer.scanFrame), E(c.expected)) << c.what;
        EXPECT_FALSE(g_pointer.pressActive) << c.what;
        EXPECT_EQ(GetCapture(), nullptr) << c.what;
    }
    EXPECT_EQ(g_calls.balance, static_cast<int>(std::size(cases))) << "every release refreshes the colours";
}

// The first drag starts inside the frame and would move it, the second starts outside and would
// draw a new one, so both kinds of edit are tried. The two releases account for the two balance
// calls.
TEST_F(PreviewWindowTest, NothingMovesWhileAModalDialogIsOpenButTheReleaseRefreshesColours) {
    g_window.modalActive = 1;
    Drag({125, 125}, {{160, 170}});
    Drag({50, 50}, {{90, 90}});
    EXPECT_EQ(E(g_pointer.scanFrame), E(kFrame));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(g_calls.sizeDisplay + g_calls.positionDisplay, 0);
    EXPECT_EQ(g_calls.balance, 2);
}

TEST_F(PreviewWindowTest, ZoomArmedClicksSwitchBetweenTheWholeBedAndTheZoomedView) {
    g_pointer.zoomArmed = true;
    // No button is held here, so this is a hover and not a drag.
    Move(1, 1, 0);  // the lens follows the mouse, into the corner at most
    const PreviewRect o = g_pointer.viewOrigin;
    EXPECT_TRUE(o.left >= 0 && o.top >= 0 && o.right < area_.right && o.bottom < area_.bottom)
        << "the lens at the corner stays on the area: " << o.left << "," << o.top << "," << o.right << "," << o.bottom;
    // The lens is half the area in each direction; one pixel of tolerance covers the rounding of
    // an odd size.
    EXPECT_LE(std::abs(o.right - o.left - area_.right / 2), 1);
    EXPECT_LE(std::abs(o.bottom - o.top - area_.bottom / 2), 1);
    // The first click is expected to zoom in, so the cleared state from SetUp counts as the whole
    // bed. The click lies inside the frame, where without the armed zoom it would grab the frame.
    for (const uint16_t view : {kViewZoomed, kViewWholeBed, kViewZoomed}) {
        Drag({125, 125}, {});
        EXPECT_EQ(g_pointer.zoomView, view);
        EXPECT_EQ(E(g_pointer.scanFrame), E(kFrame)) << "a zoom click leaves the frame alone";
    }
}

TEST_F(PreviewWindowTest, ScrollingTowardsTheTopRightStopsAtTheCorner) {
    // The zoomed view is half the area, so its left edge can run from 0 to this value and its top
    // edge from 0 to mostY.
    const int32_t mostX = area_.right / 2;
    const int32_t mostY = area_.bottom / 2;
    g_pointer.zoomView = kViewZoomed;
    // The view starts 25 pixels short of the right limit and 15 below the top. At the 10 pixels
    // sideways per tick that the next test sees, the third tick reaches the limit and the later
    // ones push against it.
    g_pointer.viewOrigin = {mostX - 25, 15, 2 * mostX - 25, 15 + mostY};
    Press(area_.right - 1, 1);
    EXPECT_EQ(g_pointer.dragZone, kZoneScrollUpRight);
    for (int tick = 0; tick < 8; ++tick) {
        Tick(kTimerScroll);
        const PreviewRect o = g_pointer.viewOrigin;
        EXPECT_LE(o.left, mostX) << "tick " << tick;
        EXPECT_GE(o.top, 0) << "tick " << tick;
        // At the limit the view has to stop as a whole; holding the top while the bottom went on
        // would change its height.
        EXPECT_EQ(o.bottom, o.top + mostY) << "tick " << tick;
    }
    // 2 * mostX and not area_.right, because halving an odd width loses a pixel.
    EXPECT_EQ(E(g_pointer.viewOrigin), (Edges{mostX, 0, 2 * mostX, mostY}));
    // One update for the press and one for each tick, those that could no longer move the view
    // included.
    EXPECT_EQ(g_calls.positionDisplay, 1 + 8);
    Release(area_.right - 1, 1);
    // KillTimer succeeds only if the timer exists, so it serves as the probe. The next check also
    // removes the ants' timer in passing.
    EXPECT_FALSE(KillTimer(window_, kTimerScroll)) << "the release stops scrolling";
    EXPECT_TRUE(KillTimer(window_, kTimerAnts)) << "and marches the ants again";

    // At the corner a press there starts no scrolling at all.
    Press(area_.right - 1, 1);
    EXPECT_FALSE(KillTimer(window_, kTimerScroll));
    Release(area_.right - 1, 1);
}

TEST_F(PreviewWindowTest, TimersWaitWhileASystemCommandRuns) {
    g_pointer.zoomView = kViewZoomed;
    g_pointer.viewOrigin = {50, 50, 50 + area_.right / 2, 50 + area_.bottom / 2};
    // Half way down the right edge the view scrolls to the right. The press alone moves nothing:
    // the left edge is still 50 after the held-back tick and 60 after the first one that counts.
    Press(area_.right - 1, area_.bottom / 2);
    g_scannerUi.systemCommand = true;
    Tick(kTimerScroll);
    EXPECT_EQ(g_pointer.viewOrigin.left, 50);
    g_scannerUi.systemCommand = false;
    Tick(kTimerScroll);
    EXPECT_EQ(g_pointer.viewOrigin.left, 60);
    Release(area_.right - 1, area_.bottom / 2);
}

TEST_F(PreviewWindowTest, AFinishedEditInBatchModeGoesToTheBatchList) {
    g_window.batchMode = 1;
    Drag({125, 125}, {{130, 130}});
    // Comparing the whole list also proves that the edit sent one command and no other.
    EXPECT_EQ(g_calls.commands, std::vector<WPARAM>{static_cast<WPARAM>(cmd_id::kBatchJob)});
    EXPECT_EQ(g_calls.batchJob, 0);

    // With the zoom armed the current job takes the zoom click's view itself.
    g_calls = {};
    g_pointer.zoomArmed = true;
    Drag({125, 125}, {});
    EXPECT_TRUE(g_calls.commands.empty());
    EXPECT_EQ(g_calls.batchJob, 1);
}

TEST_F(PreviewWindowTest, BandsAreInvertedAndTheOldBandIsRestored) {
    const Snapshot before(window_);
    Press(60, 60);
    Move(120, 140);
    Move(90, 80);
    // Taken while the button is still down, because the release ends the band.
    const Snapshot after(window_);
    Release(90, 80);
    const PreviewRect band{60, 60, 90, 80};
    int32_t changed = 0;
    for (int32_t y = 0; y < before.height(); ++y) {
        for (int32_t x = 0; x < before.width(); ++x) {
            // The band is one pixel wide and includes its right and bottom lines. A corner belongs
            // to two sides but must be inverted once; a second inversion would bring the old
            // colour back. Remains of the larger band to 120,140 show up as failures off the band.
            const bool onBand = (x >= band.left && x <= band.right && (y == band.top || y == band.bottom)) ||
                                (y >= band.top && y <= band.bottom && (x == band.left || x == band.right));
            const uint32_t want = onBand ? (~before.at(x, y) & 0xFFFFFF) : before.at(x, y);
            if (after.at(x, y) != want) {
                ADD_FAILURE() << "pixel " << x << "," << y << (onBand ? " on" : " off") << " the band";
                // The sixth wrong pixel ends the test, so a wholly wrong picture does not flood
                // the log.
                if (++changed > 5) return;
            }
        }
    }
}

TEST_F(PreviewWindowTest, AntsOfAWholeAreaFrameMarchOnItsRightAndBottomEdges) {
    g_pointer.scanFrame = area_;
    // The client rectangle excludes its right and bottom, so the last visible column and row are
    // one less.
    const int32_t right = area_.right - 1;
    const int32_t bottom = area_.bottom - 1;
    // Offsets along an edge change colour every four pixels.
    const auto pattern = [](int32_t offset, bool first) { return ((offset - 1) / 4 % 2 == 1) != first; };
    Tick(kTimerAnts);
    const Snapshot one(window_);
    // The test does not presume which colour the ants start with: it reads the pixel at offset 1
    // and derives the rest from it.
    const uint32_t start = one.at(right, 1);
    ASSERT_TRUE(start == kWhite || start == kBlack) << std::hex << start;
    const bool firstBlack = start == kBlack;
    // A failed ASSERT leaves only this lambda, so the second tick is still checked when the first
    // one fails.
    const auto check = [&](const Snapshot& s, bool first, const char* tick) {
        for (int32_t y = 1; y <= bottom; ++y)
            ASSERT_EQ(s.at(right, y), pattern(y, first) ? kBlack : kWhite) << tick << " right edge row " << y;
        // The corner pixel is left out here because the loop over the right edge has already
        // covered it.
        for (int32_t x = 1; x < right; ++x)
            ASSERT_EQ(s.at(x, bottom), pattern(x, first) ? kBlack : kWhite) << tick << " bottom edge column " << x;
    };
    check(one, firstBlack, "first tick");
    Tick(kTimerAnts);
    // The pattern repeats every eight pixels, so a march of four looks the same as swapping black
    // and white.
    check(Snapshot(window_), !firstBlack, "second tick");
}

TEST_F(PreviewWindowTest, HoverCursorsComeFromTheModuleOrStayTheClassArrow) {
    const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A test module without these cursor resources gets the arrow, which is then what the window
    // has to show.
    const auto named = [arrow](const wchar_t* name) {
        const HCURSOR c = LoadCursorW(GetModuleHandleW(nullptr), name);
        return c ? c : arrow;
    };
    struct Case {
        FramePoint at;
        HCURSOR cursor;
    };
    // In order: on the right edge of the frame, inside it and beside it.
    const Case cases[] = {
        {{150, 125}, named(L"IDSIZEWE")},
        {{125, 125}, named(L"IDHAND1")},
        {{50, 50}, arrow},
    };
    for (const Case& c : cases) {
        // The cursor is put back each time, so that one left by the case before cannot satisfy the
        // check.
        SetCursor(arrow);
        Move(c.at.x, c.at.y, 0);
        EXPECT_EQ(GetCursor(), c.cursor) << c.at.x << "," << c.at.y;
    }
}

TEST_F(PreviewWindowTest, ADragCutOffReleasesTheMouseAndItsConfinement) {
    struct Case {
        const char* how;
        std::function<void(HWND preview, HWND other)> cut;
    };
    const Case cases[] = {
        {"another window takes the capture", [](HWND, HWND other) { SetCapture(other); }},
        {"the window is hidden", [](HWND preview, HWND) { ShowWindow(preview, SW_HIDE); }},
    };
    const RECT area = AreaOnScreen();
    for (const Case& c : cases) {
        // The second case hides the window, so each round shows it again before pressing.
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        g_pointer.scanFrame = kFrame;
        // The button is never released in this test: capture and confinement have to end through
        // the cut alone. The move of +5,+5 turns 100,100,150,150 into 105,105,155,155.
        Press(125, 125);
        Move(130, 130);
        ASSERT_EQ(GetCapture(), window_) << c.how;
        EXPECT_TRUE(EqualRect(&g_clip, &area)) << c.how << ": the drag keeps the mouse on the area";
        c.cut(window_, owner_);
        EXPECT_TRUE(IsRectEmpty(&g_clip)) << c.how << ": the mouse is free again";
        EXPECT_NE(GetCapture(), window_) << c.how;
        EXPECT_FALSE(g_pointer.pressActive) << c.how;
        EXPECT_EQ(E(g_pointer.scanFrame), (Edges{105, 105, 155, 155})) << c.how << ": the frame keeps the move";
        // In the first case the owner now holds the capture; it is let go so that the next case
        // starts with a free mouse.
        ReleaseCapture();
    }
}

}  // namespace
