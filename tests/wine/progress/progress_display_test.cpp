// The scanner window's progress bar and percentage box as they show on screen, and the
// companion's progress dialog with its two-colour bar.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "progress/progress_bench.h"
#include "shared/progress_window.h"
#include "shared/scan_plan.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "support/bench.h"
#include "ui/progress_dialog_win.h"

namespace {

// Ids of the status line and the percentage box. The tests below judge the drawing by reading
// pixels back from real windows and comparing exact colours, so those windows must be visible,
// uncovered and already painted when they are read.
constexpr int kStatusLine = 1089;
constexpr int kPercentBox = 1090;
constexpr int kBarWidth = 200;  // one pixel a line of a 200-line image
// Inverting light grey gives 255 - 192 = 63 in each channel.
constexpr COLORREF kInvertedGrey = RGB(63, 63, 63);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// The default procedure only erases with the class brush, so other colours in the client area come
// from the progress drawing.
LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// A window with a status line and a percentage box where the scanner window has them; the
// two controls stay hidden so that only the progress drawing paints there.
class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override {
        bench::AttachFreshModule();
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = L"ProgressBarTest";
        // The class stays registered for the life of the process. In a later test this call fails
        // and the window is made from the first registration.
        RegisterClassW(&wc);
        // Topmost and visible, because GetPixel cannot read a part that another window covers.
        window_ = CreateWindowExW(WS_EX_TOPMOST, L"ProgressBarTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 60,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        CreateWindowW(L"STATIC", L"", WS_CHILD, 10, 10, kBarWidth, 40, window_, HMENU(kStatusLine), wc.hInstance,
                      nullptr);
        CreateWindowW(L"STATIC", L"", WS_CHILD, 230, 10, 60, 24, window_, HMENU(kPercentBox), wc.hInstance, nullptr);
        // Paints the white background now, so that a later paint cannot wipe out progress already
        // drawn.
        UpdateWindow(window_);
        // The same rectangle as the status line control: left 10, width 200, so right is 210.
        g_progressArea = {10, 10, 10 + kBarWidth, 50};
        g_plan.imageLength = 200;
    }
    void TearDown() override {
        DestroyWindow(window_);
        // The plan is a global shared with other tests; zero means no image.
        g_plan.imageLength = 0;
    }
    // Inverted pixels along a row below the text.
    int BarPixels() const {
        const HDC dc = GetDC(window_);
        int n = 0;
        // Counts matching pixels over the full width of one row, 47 here, so it gives the bar's
        // length but not its position.
        for (int x = g_progressArea.left; x < g_progressArea.right; ++x) n += GetPixel(dc, x, g_progressArea.bottom - 3) == kInvertedGrey;
        ReleaseDC(window_, dc);
        return n;
    }
    std::vector<COLORREF> PercentBox() const {
        const HDC dc = GetDC(window_);
        std::vector<COLORREF> pixels;
        // Stays one pixel inside the 60 by 24 control at (230, 10). The pixels serve only for a
        // before and after comparison; the text itself is not recognised.
        for (int y = 11; y < 33; ++y)
            for (int x = 231; x < 289; ++x) pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(window_, dc);
        return pixels;
    }
    HWND window_ = nullptr;
};

// One call to UpdateScanProgress and what must show after it. Steps run on from each other within
// a case.
struct Shown {
    uint32_t lines;
    int barPixels;      // the bar's length afterwards
    bool percentDrawn;  // the percentage box changed
};
struct DisplayCase {
    const char* name;
    uint16_t messageId;
    std::vector<Shown> steps;
};

TEST_F(ProgressBar, WhatTheBarAndThePercentageShowAtEachStep) {
    const DisplayCase cases[] = {
        // 9 of 200 lines are 4 %: nothing moves; 10 lines are 5 %; 11 lines still 5 %.
        {"scanning", str::kProgressScanning, {{0, 0, true}, {9, 0, false}, {10, 10, true}, {11, 10, false}}},
        // Colour correction moves both on every percent (two lines).
        {"correction", str::kProgressCorrection, {{0, 0, true}, {2, 2, true}, {3, 2, false}, {4, 4, true}}},
        // A full bar fills the inside and leaves the edges.
        {"full", str::kProgressScanning, {{0, 0, true}, {200, kBarWidth - 2, true}}},
    };
    for (const DisplayCase& c : cases) {
        for (const Shown& s : c.steps) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << s.lines << " lines");
            const std::vector<COLORREF> before = PercentBox();
            UpdateScanProgress(window_, g_progressArea, s.lines, c.messageId);
            EXPECT_EQ(BarPixels(), s.barPixels);
            EXPECT_EQ(PercentBox() != before, s.percentDrawn);
        }
    }
}

TEST_F(ProgressBar, NothingIsDrawnWithoutAWindowOrAnImageLength) {
    UpdateScanProgress(nullptr, g_progressArea, 100, str::kProgressScanning);  // no window: no crash
    // With a length of zero there is no percentage to work out, so neither 0 nor 150 lines may
    // draw a bar.
    g_plan.imageLength = 0;
    UpdateScanProgress(window_, g_progressArea, 0, str::kProgressScanning);
    UpdateScanProgress(window_, g_progressArea, 150, str::kProgressScanning);
    EXPECT_EQ(BarPixels(), 0);
}

class ProgressDialog : public ::testing::Test {
protected:
    void SetUp() override {
        bench::AttachFreshModule();
        g_session.languageBase = 0;
        dialog_ = OpenProgressDialog(nullptr);
        ASSERT_NE(dialog_, nullptr);
        // Keeps other windows from covering the pixels BarEnds reads; the flags make the four
        // zeros ignored.
        SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        progress_bench::PumpUntil([] { return true; });
    }
    void TearDown() override {
        // A test may have closed the dialog itself, and then g_progressWindow is already null.
        if (g_progressWindow) SendMessageW(static_cast<HWND>(g_progressWindow), WM_CLOSE, 0, 0);
    }
    // The bar's colour just inside its left and right ends, on the text's row.
    std::pair<COLORREF, COLORREF> BarEnds() const {
        const HWND bar = GetDlgItem(dialog_, kProgressBar);
        RECT r{};
        GetClientRect(bar, &r);
        const HDC dc = GetDC(bar);
        // Two pixels in from each end, which keeps clear of the outermost columns.
        const std::pair<COLORREF, COLORREF> ends{GetPixel(dc, 2, r.bottom / 2), GetPixel(dc, r.right - 3, r.bottom / 2)};
        ReleaseDC(bar, dc);
        return ends;
    }
    HWND dialog_ = nullptr;
};

TEST_F(ProgressDialog, AFullValueOfZeroShowsTheBarWithoutDividing) {
    struct BarCase {
        uint32_t value, full;
        COLORREF left, right;
    };
    // All rows use one open dialog, so 0 of 100 after a full bar also checks that blue turns back
    // to yellow. At 45 of 100 the fill has passed the left sample but not the right one.
    const BarCase cases[] = {
        {0, 0, kYellow, kYellow},  // 0 %
        {1, 0, kBlue, kBlue},      // value x 100 %, filled to the end
        {0, 100, kYellow, kYellow},
        {45, 100, kBlue, kYellow},
        {100, 100, kBlue, kBlue},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.full);
        // The value goes in wParam and the full value in lParam. The pixels are read straight
        // afterwards, so the bar has to be repainted before the message returns.
        SendMessageW(dialog_, kMsgProgressValue, c.value, c.full);
        const auto [left, right] = BarEnds();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
    EXPECT_EQ(g_progressWindow, dialog_);
    SendMessageW(dialog_, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_progressWindow, nullptr) << "a closed dialog is forgotten";
}

TEST_F(ProgressDialog, ScreenshotsAtZeroFortyFiveAndAHundredPercent) {
    const std::wstring dir = progress_bench::ProgramDirectory() + L"..\\screenshots";
    // Fails harmlessly when the directory is left from an earlier run.
    CreateDirectoryW(dir.c_str(), nullptr);
    SendMessageW(dialog_, kMsgProgressText, str::kProgressScanning, 0);
    SendMessageW(dialog_, kMsgProgressSecondText, str::kProgressEscToAbort, 0);
    RECT r{};
    GetWindowRect(dialog_, &r);
    for (const uint32_t percent : {0u, 45u, 100u}) {
        SendMessageW(dialog_, kMsgProgressValue, percent, 100);
        progress_bench::PumpUntil([] { return true; });
        const std::wstring shot = dir + L"\\progress_" + std::to_wstring(percent) + L".png";
        // Removes an earlier run's picture, so that the existence check below proves this capture
        // wrote one.
        DeleteFileW(shot.c_str());
        // ImageMagick's geometry is width x height + left + top: a 300 by 120 dialog at (10, 20)
        // gives "300x120+10+20".
        const std::string crop = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                                 std::to_string(r.left) + "+" + std::to_string(r.top);
        // The capture runs in the Unix shell and takes the X root window, hence the converted path
        // and the screen coordinates in the crop.
        ASSERT_TRUE(progress_bench::Shell("import -window root -crop " + crop + " '" +
                                          progress_bench::UnixPath(shot) + "'"));
        // Only the file's existence is checked; what the picture shows is left to a person.
        EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES) << "written";
    }
}

}  // namespace
