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

namespace uibench {

// The Unix path of a Windows path on drive Z: (the root file system under Wine).
inline std::string UnixPath(const std::wstring& windowsPath) {
    std::string out;
    for (size_t i = windowsPath.rfind(L"Z:", 0) == 0 ? 2 : 0; i < windowsPath.size(); ++i)
        out.push_back(windowsPath[i] == L'\\' ? '/' : static_cast<char>(windowsPath[i]));
    return out;
}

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

}  // namespace uibench
