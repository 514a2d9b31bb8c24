// The menus opened by a real click on the menu bar and keys, photographed in English and Chinese:
// Settings, Output Matching and Monitor open at once, the longest captions of the bar.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui_flow/person_fixture.h"

namespace {

using namespace uibench;

TEST_F(PersonAtTheWindow, TheOpenedMenusInEnglishAndChinese) {
    CreateDirectoryW(ScreenshotDir().c_str(), nullptr);
    struct Case {
        uint16_t base;
        const wchar_t* name;
    };
    for (const Case c : {Case{0, L"menu_en.png"}, Case{6000, L"menu_zh.png"}}) {
        SCOPED_TRACE(c.base);
        g_session.languageBase = c.base;
        Enable();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window) != 0; }));
        RECT settings{};
        ASSERT_TRUE(GetMenuItemRect(window, GetMenu(window), 0, &settings));
        const POINT at{(settings.left + settings.right) / 2, (settings.top + settings.bottom) / 2};
        const std::wstring shot = ScreenshotDir() + L"\\" + c.name;
        DeleteFileW(shot.c_str());
        // Down five times reaches Output Matching (separators are skipped), Right opens it,
        // Down and Right open Monitor.
        ASSERT_TRUE(Shell("xdotool mousemove " + At(at) + " click 1 sleep 0.3 key Down Down Down Down Down Right " +
                          "sleep 0.2 key Down Right sleep 0.3 ; import -window root '" + UnixPath(shot) +
                          "' ; xdotool key Escape Escape Escape Escape"));
        EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES) << "the screenshot was written";
        CloseWindowOfTest();
    }
}

}  // namespace
