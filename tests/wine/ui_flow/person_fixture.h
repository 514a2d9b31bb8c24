// A person at the scanner window: real X input on the test display through xdotool, and
// screenshots with import, run by /bin/sh while the test pumps the window's messages.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "scanner_window/window_fixture.h"
#include "shared/clock.h"
#include "support/unix_shell.h"

namespace uibench {

using unixshell::UnixPath;

inline std::wstring CurrentDirectory() {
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

    // Runs a line of Unix programs (xdotool, import) while the windows are served.
    bool Shell(const std::string& line, DWORD boundMs = 15000) {
        std::fprintf(stderr, "shell: %s\n", line.c_str());
        return unixshell::RunShell(line, boundMs, window);
    }
    bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 15000) {
        return unixshell::PumpUntil(done, boundMs, window);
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

}  // namespace uibench
