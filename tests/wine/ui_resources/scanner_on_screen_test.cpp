// The scanner window's template on screen in English, German and Chinese, with the texts the
// window loads. A screenshot run (tests/wine/support/screenshots.sh) names a folder: each window
// then stays up, announced by "<name>.ready", until the script has taken it ("<name>.done").
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shared/strings.h"
#include "support/bench.h"
#include "ui_resources/scanner_dialog.h"

namespace {

constexpr DWORD kLookEveryMs = 20;
constexpr int kGiveUpAfterLooks = 1500;

bool FileThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Keeps the window painted until the script's ".done" file appears (bounded).
void HoldForScreenshot(const std::wstring& folder, const std::wstring& name) {
    const std::wstring base = folder + L"\\" + name;
    const HANDLE f = CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    for (int look = 0; look < kGiveUpAfterLooks && !FileThere(base + L".done"); ++look) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kLookEveryMs, QS_ALLINPUT);
        PumpMessages();
    }
    EXPECT_TRUE(FileThere(base + L".done")) << "no screenshot taken of " << testing::PrintToString(name);
}

TEST(ScannerOnScreen, TheWindowInEnglishGermanAndChinese) {
    bench::AttachFreshModule();
    wchar_t folder[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"ORBALUX_SCREENSHOTS", folder, MAX_PATH);
    const struct {
        const wchar_t* name;
        uint16_t base;
    } cases[] = {{L"scanner_en", 0}, {L"scanner_de", 1000}, {L"scanner_zh", 6000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language base " << c.base);
        const HWND dialog = scanner_look::Create(scanner_look::TemplateFor(c.base));
        ASSERT_NE(dialog, nullptr);
        scanner_look::FillAsTheWindowDoes(dialog, c.base);
        SetWindowPos(dialog, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        UpdateWindow(dialog);
        PumpMessages();
        EXPECT_TRUE(IsWindowVisible(dialog));
        for (const auto& control : scanner_look::kControls) {
            if (control.textId == 0) continue;
            wchar_t shown[128] = {};
            GetDlgItemTextW(dialog, control.id, shown, static_cast<int>(std::size(shown)));
            EXPECT_EQ(std::wstring(shown), LoadTextIn(c.base, control.textId)) << "control " << control.id;
        }
        if (n > 0 && n < MAX_PATH) HoldForScreenshot(folder, c.name);
        DestroyWindow(dialog);
        PumpMessages();
    }
}

}  // namespace
