// A person's whole scan with real X input on the test display: Prescan, a frame dragged on the
// preview, 300 dpi colour typed and chosen, Scan; the host must receive exactly the framed area.
// Also the window after a preview, photographed in English, German and Chinese.
#include <gtest/gtest.h>
#include <windows.h>

#include "imaging/colour_tables.h"
#include "ui_flow/person_fixture.h"

namespace {

using namespace uibench;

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
