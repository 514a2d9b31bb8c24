// A person's whole scan with real X input on the test display: Prescan, a frame dragged on the
// preview, 300 dpi colour typed and chosen, Scan; the host must receive exactly the framed area.
// Also the window after a preview, photographed in English, German and Chinese.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "scanner_window/window_fixture.h"
#include "imaging/colour_tables.h"
#include "shared/clock.h"

namespace {

using namespace uibench;

// The Unix path of a Windows path on drive Z: (the root file system under Wine).
std::string UnixPath(const std::wstring& windowsPath) {
    std::string out;
    for (size_t i = windowsPath.rfind(L"Z:", 0) == 0 ? 2 : 0; i < windowsPath.size(); ++i)
        out.push_back(windowsPath[i] == L'\\' ? '/' : static_cast<char>(windowsPath[i]));
    return out;
}

std::wstring CurrentDirectory() {
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    return dir;
}

class PersonAtTheWindow : public ScannerWindow {
protected:
    void SetUp() override {
        ScannerWindow::SetUp();
        // Real time here: the timers of the windows and the preview module run on it.
        BindSystemClock();
    }

    // Runs a shell command line of Unix programs; its completion is marked by a file, which
    // the messages are pumped for (the windows must see the X input meanwhile).
    bool Shell(const std::string& line, DWORD boundMs = 15000) {
        std::fprintf(stderr, "shell: %s\n", line.c_str());
        const std::wstring mark = CurrentDirectory() + L"\\shell.done";
        DeleteFileW(mark.c_str());
        const std::string script = line + " ; touch '" + UnixPath(mark) + "'";
        std::wstring command = L"/bin/sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
        return PumpUntil([&] { return GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES; }, boundMs);
    }

    // Dispatches the thread's messages until `done` holds, at most `boundMs`.
    bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 15000) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > boundMs) return false;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageW(window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }

    POINT CentreOf(int id) const {
        RECT r;
        GetWindowRect(Item(id), &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static std::string At(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    std::string Click(int id) const { return "xdotool mousemove " + At(CentreOf(id)) + " click 1"; }

    bool Ready() const { return g_window.commandsEnabled && Enabled(kIdScan) && Enabled(kIdPrescan); }

    // Prescan by a click, then the wait for the preview to be shown and the scanner ready.
    void Preview() {
        ASSERT_TRUE(Shell(Click(kIdPrescan)));
        ASSERT_TRUE(PumpUntil([&] { return g_previewImage.handle != nullptr && Ready(); }))
            << "the preview is shown and the window usable again";
        ASSERT_TRUE(IsWindowVisible(PreviewWindowHandle()));
    }

    std::wstring ScreenshotDir() const { return CurrentDirectory() + L"\\..\\screenshots"; }
};

TEST_F(PersonAtTheWindow, PreviewsFramesAndScansWhatWasFramed) {
    Enable();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window) != 0; }));
    Preview();

    // A frame from (60, 90) to (150, 200) in the preview's client area.
    const HWND preview = PreviewWindowHandle();
    POINT from{60, 90}, to{150, 200};
    ClientToScreen(preview, &from);
    ClientToScreen(preview, &to);
    ASSERT_TRUE(Shell("xdotool mousemove " + At(from) + " mousedown 1 sleep 0.1 mousemove " +
                      At({(from.x + to.x) / 2, (from.y + to.y) / 2}) + " sleep 0.1 mousemove " + At(to) +
                      " sleep 0.1 mouseup 1"));
    ASSERT_TRUE(PumpUntil([&] { return !g_pointer.pressActive; }));
    const PreviewRect frame = g_pointer.scanFrame;
    EXPECT_EQ(frame.left, 60);
    EXPECT_EQ(frame.top, 90);
    EXPECT_EQ(frame.right, 150);
    EXPECT_EQ(frame.bottom, 200);

    // 300 dpi typed into the box, colour chosen from the list by the keyboard.
    ASSERT_TRUE(Shell(Click(1025) + " key End BackSpace BackSpace BackSpace BackSpace BackSpace type 300"));
    ASSERT_TRUE(PumpUntil([&] { return GetScanRes() == 300; }));
    ASSERT_TRUE(Shell(Click(1022) + " sleep 0.2 key End Return"));
    ASSERT_TRUE(PumpUntil([&] { return g_settings.scanMode == kModeColour; }));

    bench::ClearDsmCalls();
    ASSERT_TRUE(Shell(Click(kIdScan)));
    ASSERT_TRUE(PumpUntil([&] { return XferReadySent(); })) << "the scan was planned";

    // The scanner's window is the frame in 1/1200 inch, at 300 dpi.
    const Block& w = g_blocks.setWindow;
    const double inchesPerPixel = g_scannerUi.inchesPerPixelX;
    EXPECT_EQ(w.u16(cmd::set_window::kResolution), 300);
    EXPECT_NEAR(w.u16(cmd::set_window::kLeft), 60 * inchesPerPixel * 1200, 1.0);
    EXPECT_NEAR(w.u16(cmd::set_window::kTop), 90 * g_scannerUi.bedLengthInches / g_pointer.previewArea.bottom * 1200,
                1.0);

    const auto image = Fetch(xfer::Mech::kMemory, kModeColour);
    ASSERT_EQ(rc, TWRC_XFERDONE);
    const double expectedLines = (200 - 90) * g_scannerUi.inchesPerPixelY * 300;
    EXPECT_NEAR(lines, expectedLines, 2.0);
    // A colour frame is balanced from the preview at the release; the host's lines are the
    // scanner's through those tables.
    ColourBalanceTables identity{};
    SetIdentityColourBalance(identity);
    EXPECT_NE(g_colourBalance.red, identity.red) << "the balance was taken from the frame";
    auto expected = Reference(lines);
    const std::array<const std::array<uint8_t, 256>*, 3> tables = {&g_colourBalance.red, &g_colourBalance.green,
                                                                   &g_colourBalance.blue};
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = (*tables[i % 3])[expected[i]];
    EXPECT_EQ(image, expected) << "the host has exactly the framed area";
}

TEST_F(PersonAtTheWindow, TheWindowAfterAPreviewInThreeLanguages) {
    CreateDirectoryW(ScreenshotDir().c_str(), nullptr);
    struct Case {
        uint16_t base;
        const wchar_t* name;
    };
    for (const Case c : {Case{0, L"window_en.png"}, Case{1000, L"window_de.png"}, Case{6000, L"window_zh.png"}}) {
        SCOPED_TRACE(c.base);
        g_session.languageBase = c.base;
        Enable();
        ASSERT_NE(window, nullptr);
        Preview();
        UpdateWindow(window);
        UpdateWindow(PreviewWindowHandle());
        const std::wstring shot = ScreenshotDir() + L"\\" + c.name;
        DeleteFileW(shot.c_str());
        ASSERT_TRUE(Shell("import -window root '" + UnixPath(shot) + "'"));
        EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES) << "the screenshot was written";
        CloseWindowOfTest();
        FreePreviewImage();
    }
}

}  // namespace
