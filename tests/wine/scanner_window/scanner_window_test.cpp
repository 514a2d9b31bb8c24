// The scanner window as a host shows it and a person uses it: enabled through DS_Entry with the
// user interface, driven with messages to its controls, its timers ticked by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "scanner_window/window_fixture.h"

namespace {

using namespace uibench;

// The expected texts come from LoadText and not from literals, so the same checks serve all three
// language bases. The list checks also pin the order: entry n must be the string n places after
// the list's first.
TEST_F(ScannerWindow, EnablingShowsTheWindowInTheHostsLanguage) {
    struct Case {
        uint16_t base;
        const wchar_t* templateName;
    };
    for (const Case c : {Case{0, L"SCANNER"}, Case{1000, L"SCANNER"}, Case{6000, L"SCANNER_C"}}) {
        SCOPED_TRACE(c.base);
        // The base has to be in place before Enable creates the window.
        g_session.languageBase = c.base;
        const HWND w = Enable();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(g_session.state, kState500);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(Text(kIdScan), LoadText(str::kScanButton));
        EXPECT_EQ(Text(1021), LoadText(str::kScanModeLabel));
        EXPECT_EQ(ListText(1022, 3), LoadText(str::kModeListFirst + 3));
        EXPECT_EQ(ListText(1037, 2), LoadText(str::kUnitListFirst + 2));
        EXPECT_NE(GetMenu(w), nullptr) << "the menu bar";
        EXPECT_FALSE(IsWindowVisible(PreviewWindowHandle())) << "no preview yet";
        CloseWindowOfTest();
    }
}

// What the resolution box does with what the user types, by mechanism.
TEST_F(ScannerWindow, TheResolutionBoxDecidesScanAndTheResolution) {
    // Scan is disabled in two different ways. Text that is no number, or none at all, leaves a
    // resolution of 0, while a number the mechanism cannot use, such as 3000, or 2400 with the
    // native transfer, is still kept as the resolution.
    struct Case {
        const wchar_t* typed;
        uint8_t mech;
        bool scanEnabled;
        uint16_t scanRes;
        // Of the typed values here only 4800 sets this, to 2.
        uint16_t dpiScale;
        // Expected to be 1 just for a typed 1201, which is scanned at 1200.
        uint32_t mark1201;
    };
    const Case cases[] = {
        {L"300", kMemory, true, 300, 0, 0},   {L"30x", kMemory, false, 0, 0, 0},
        {L"", kMemory, false, 0, 0, 0},       {L"1201", kMemory, true, 1200, 0, 1},
        {L"4800", kMemory, true, 4800, 2, 0}, {L"3000", kMemory, false, 3000, 0, 0},
        {L"2400", kNative, false, 2400, 0, 0}, {L"1200", kNative, true, 1200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << std::string(c.typed, c.typed + wcslen(c.typed)) << "\"");
        g_caps.xferMechIndex = c.mech;
        Enable();
        // The mark is global and may survive from an earlier window, so it is cleared right before
        // the typing that is being tested.
        g_report1201Mark = 0;
        Type(c.typed);
        EXPECT_EQ(Enabled(kIdScan), c.scanEnabled);
        EXPECT_EQ(GetScanRes(), c.scanRes);
        EXPECT_EQ(g_settings.dpiScale, c.dpiScale);
        EXPECT_EQ(g_report1201Mark, c.mark1201);
        if (!c.scanEnabled && c.scanRes == 0) EXPECT_EQ(Text(1046), L"0.00") << "no resolution, no image";
        CloseWindowOfTest();
    }
}

// A page is 60 from 300, 120 from 700 and 240 from 1300, so 300 becomes 360 or 240 and 1300
// becomes 1540. The result stays in range: 2300 + 240 would be 2540 but stops at 2400, and the
// left end is 72.
TEST_F(ScannerWindow, TheScrollBarPagesByTheBandOfTheResolution) {
    struct Case {
        const wchar_t* start;
        int code;
        uint16_t expected;
    };
    const Case cases[] = {{L"300", SB_PAGERIGHT, 360},  {L"700", SB_PAGERIGHT, 820}, {L"1300", SB_PAGERIGHT, 1540},
                          {L"300", SB_PAGELEFT, 240},   {L"300", SB_LINERIGHT, 301}, {L"2300", SB_PAGERIGHT, 2400},
                          {L"100", SB_LEFT, 72}};
    Enable();
    for (const Case& c : cases) {
        Type(c.start);
        // A scroll bar control names itself in lParam, and the code sits in the low word of
        // wParam. The window must then bring the resolution, the text and the thumb into line,
        // since the message alone moves none of them.
        SendMessageW(window, WM_HSCROLL, MAKEWPARAM(c.code, 0), reinterpret_cast<LPARAM>(Item(1024)));
        EXPECT_EQ(GetScanRes(), c.expected) << "from " << GetScanRes();
        EXPECT_EQ(Text(1025), std::to_wstring(c.expected));
        EXPECT_EQ(GetScrollPos(Item(1024), SB_CTL), c.expected);
    }
}

TEST_F(ScannerWindow, AReversedFrameShowsTheSameSizeAndPosition) {
    Enable();
    // The literal below is in inches, so the unit is chosen explicitly: 160 / 36 = 4.44.
    SelectUnit(0);
    SetFrame({40, 60, 200, 300});
    const auto forward = SizeTexts();
    SetFrame({200, 300, 40, 60});
    EXPECT_EQ(SizeTexts(), forward);
    EXPECT_EQ(forward[0], L"4.44") << "160 preview pixels at 36 per inch";
}

TEST_F(ScannerWindow, TheFeederShowsItsPaperWhateverTheFrame) {
    Configure("Feeder=1\n");
    g_settings.feederPresent = 1;  // as the identification at open found it
    // Written before Enable, so that the window finds the feeder chosen in the profile when it
    // opens.
    WriteProfileStringW(ModelSectionName().c_str(), L"ScanSource", L"3");
    // The two fax programs start at fax resolution.
    for (const auto& [product, res] : {std::pair{ToAnsi(LoadText(str::kHostWinFax4)), 200},
                                       std::pair{std::string("Acquire Test Host"), 300}}) {
        // The host's name has to be set before Enable, because the starting resolution depends on
        // it.
        std::snprintf(g_session.appIdentity.ProductName, sizeof g_session.appIdentity.ProductName, "%s",
                      product.c_str());
        Enable();
        EXPECT_EQ(GetScanRes(), res) << product;
        CloseWindowOfTest();
        // Set again for the next Enable, so that no round relies on the flag outliving the closed
        // window.
        g_settings.feederPresent = 1;
    }
    Enable();
    EXPECT_TRUE(g_settings.feederInUse());
    EXPECT_EQ(GetScanRes(), 300);
    EXPECT_EQ(g_settings.scanMode, kModeLineArt);
    EXPECT_EQ(g_settings.filterMode, 2) << "pages come out of the feeder flipped";
    EXPECT_FALSE(Enabled(kIdPrescan)) << "the feeder has no preview";
    SetFrame({10, 10, 50, 50});
    // The sizes are those of A4 in inches. The 40 pixel frame just set would read 40 / 36 = 1.11
    // if it were used.
    EXPECT_EQ(Text(1042), L"8.27");
    EXPECT_EQ(Text(1044), L"11.69");
}

// The native round comes first, so the memory round also shows that the graying does not stick.
TEST_F(ScannerWindow, TheNativeTransferGraysTheResolutionsAbove1200) {
    for (const uint8_t mech : {kNative, kMemory}) {
        g_caps.xferMechIndex = mech;
        Enable();
        for (UINT id = 1223; id <= 1226; ++id) {
            // GetMenuState returns -1 for an id that is not in the menu, which also has the grayed
            // bit set. Only the memory round therefore proves that the items exist.
            EXPECT_EQ((GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_GRAYED) != 0, mech == kNative) << id;
        }
        EXPECT_EQ(g_scannerUi.resolutionMax, mech == kNative ? 1200 : 2400);
        CloseWindowOfTest();
    }
}

// The colour limit lies between two neighbouring resolutions: 8.5 inches at 1254 dpi is 10659
// pixels or 31977 bytes, and at 1255 it is 10667 pixels or 32001 bytes, just over 32000. Grey at
// 2400 dpi needs only 20400.
TEST_F(ScannerWindow, ScanRefusesOnlyWhatTheLineBufferCannotHold) {
    struct Case {
        uint16_t mode;
        const wchar_t* res;
        bool planned;
    };
    // 8.5 inches: 1255 dpi makes 10667 colour pixels, over the line buffer; grey goes to 32000.
    // Line art and halftone pass the width test of the planning with the width the window shows.
    const Case cases[] = {{kModeColour, L"1255", false},
                          {kModeColour, L"1254", true},
                          {kModeGrey, L"2400", true},
                          {kModeLineArt, L"150", true},
                          {kModeHalftone, L"300", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res);
        Enable();
        SelectMode(c.mode);
        Type(c.res);
        // The whole width of the preview, so that the width is the full 8.5 inches, and 36 pixels
        // or one inch high.
        SetFrame({g_pointer.previewArea.left, 0, g_pointer.previewArea.right, 36});
        // The recorded boxes add up over the cases, so a message counts only if the list has grown
        // since this point.
        const size_t shownBefore = boxes.boxes().size();
        bench::ClearDsmCalls();
        Press(kIdScan);
        EXPECT_EQ(XferReadySent(), c.planned);
        EXPECT_EQ(boxes.boxes().size() > shownBefore && acqbench::Shown(boxes, str::kInsufficientMemory), !c.planned);
        if (!c.planned) {
            EXPECT_EQ(g_session.conditionCode, TWCC_LOWMEMORY);
            EXPECT_TRUE(Enabled(kIdScan)) << "the window is usable again";
            EXPECT_EQ(g_window.commandsEnabled, 1u);
        }
        // A planned case leaves an image waiting, which has to be given up before the window
        // closes and the next case enables again.
        AbortImageTransfer();
        CloseWindowOfTest();
    }
}

TEST_F(ScannerWindow, ScanHandsTheFrameToThePlanningAndTheHostGetsIt) {
    Enable();
    SelectMode(kModeGrey);
    Type(L"100");
    SetFrame({36, 72, 108, 144});  // 2 x 2 inches from (1, 2)
    bench::ClearDsmCalls();
    Press(kIdScan);
    ASSERT_TRUE(XferReadySent());
    EXPECT_EQ(g_session.state, kState600);
    EXPECT_FALSE(Enabled(kIdScan)) << "busy until the transfer ends";
    const Block& w = g_blocks.setWindow;
    // Preview pixels become 1/1200 inch: 36 / 36 * 1200 = 1200 and 72 / 36 * 1200 = 2400. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(w.u16(cmd::set_window::kLeft), 1200, 1);
    EXPECT_NEAR(w.u16(cmd::set_window::kTop), 2400, 1);
    EXPECT_EQ(w.u16(cmd::set_window::kResolution), 100);
    const auto image = Fetch(xfer::Mech::kMemory, kModeGrey);
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_NEAR(lines, 200u, 1);
    // Fetch sets rc and lines, so the reference can be made only after it.
    EXPECT_EQ(image, Reference(lines)) << "the host has what the scanner scanned";
    // Read back from the profile, so that the check sees what was stored there and not what the
    // settings still hold in memory.
    ReadProfileSettings(ModelSectionName().c_str());
    const SettingsFrame saved = GetSettingsFrame();
    EXPECT_EQ((std::array<uint16_t, 4>{saved.left, saved.top, saved.right, saved.bottom}),
              (std::array<uint16_t, 4>{36, 72, 108, 144}))
        << "the profile keeps the frame scanned";
}

// Zoom on, a click on the preview magnifies the lens's part of the bed; a frame drawn there is
// that part of the bed, at half the distances from the view's origin.
TEST_F(ScannerWindow, AFrameInTheZoomedViewScansThatPartOfTheBed) {
    Enable();
    Press(kIdPrescan);
    ASSERT_NE(g_previewImage.handle, nullptr);
    // The test ticks the timer itself; this tick finds the scanner ready after the prescan and
    // enables Scan again.
    SendMessageW(window, WM_TIMER, kTimerPreviewReady, 0);
    ASSERT_TRUE(Enabled(kIdScan)) << "the scanner reported ready";
    RECT icon;
    GetWindowRect(Item(1114), &icon);
    // GetWindowRect answers in screen coordinates, but mouse messages carry client ones. The
    // rectangle is mapped as two points, hence the 2.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&icon), 2);
    const LPARAM onIcon = MAKELPARAM((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, onIcon);
    SendMessageW(window, WM_LBUTTONUP, 0, onIcon);
    ASSERT_TRUE(g_pointer.zoomArmed);
    const HWND preview = PreviewWindowHandle();
    const LPARAM onBed = MAKELPARAM(150, 300);
    // The move comes before the click, as with a real mouse, so the lens is already at the spot
    // when the button goes down.
    SendMessageW(preview, WM_MOUSEMOVE, 0, onBed);
    SendMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, onBed);
    SendMessageW(preview, WM_LBUTTONUP, 0, onBed);
    ASSERT_EQ(g_pointer.zoomView, kViewZoomed);
    const PreviewRect origin = g_pointer.viewOrigin;
    // With an origin of zero the offsets expected below would vanish, and a frame scanned from the
    // wrong part of the bed could pass.
    EXPECT_GT(origin.left, 0);
    EXPECT_GT(origin.top, 0);

    SelectMode(kModeGrey);
    Type(L"100");
    SetFrame({20, 40, 120, 140});
    EXPECT_EQ(Text(1042), L"1.39") << "half of 100 preview pixels at 36 per inch";
    bench::ClearDsmCalls();
    Press(kIdScan);
    ASSERT_TRUE(XferReadySent());
    const Block& w = g_blocks.setWindow;
    const double ipx = g_scannerUi.inchesPerPixelX;
    const double ipy = g_scannerUi.bedLengthInches / (g_pointer.previewArea.bottom - g_pointer.previewArea.top);
    // View pixels are halved before the origin is added: a left edge of 20 is 10 bed pixels from
    // the origin. Across and down have separate scales, so each axis uses its own.
    EXPECT_NEAR(w.u16(cmd::set_window::kLeft), (20 / 2 + origin.left) * ipx * 1200, 1.0);
    EXPECT_NEAR(w.u16(cmd::set_window::kTop), (40 / 2 + origin.top) * ipy * 1200, 1.0);
    // The planning may move the right edge to a whole scanner pixel (12 units at 100 dpi).
    EXPECT_NEAR(w.u16(cmd::set_window::kRight), (120 / 2 + origin.left) * ipx * 1200, 12.0);
    const auto image = Fetch(xfer::Mech::kMemory, kModeGrey);
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(image, Reference(lines)) << "the host has that part of the bed";
}

// 1201 dpi is scanned at 1200 and reported as 1201 to the host.
TEST_F(ScannerWindow, Typed1201ScansAt1200AndReports1201) {
    Enable();
    SelectMode(kModeGrey);
    Type(L"1201");
    SetFrame({36, 36, 72, 72});
    Press(kIdScan);
    ASSERT_TRUE(XferReadySent());
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kResolution), 1200);
    TW_IMAGEINFO info{};
    // Asked through the entry point as a host would, because 1201 appears only in what is
    // reported; the scanner's window block above holds 1200.
    ASSERT_EQ(DsEntry(&host, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.XResolution.Whole, 1201);
    EXPECT_EQ(info.YResolution.Whole, 1201);
}

// A preview that could not be drawn holds Scan and Prescan until the user changes something.
TEST_F(ScannerWindow, ThePreviewLockHoldsUntilTheResolutionChanges) {
    Enable();
    // The lock and the two disabled buttons are set by hand to stand for the failed preview, so no
    // drawing has to fail here.
    g_window.previewLock = 1;
    EnableWindow(Item(kIdScan), FALSE);
    EnableWindow(Item(kIdPrescan), FALSE);
    SendMessageW(window, WM_MOVE, 0, 0);
    EXPECT_FALSE(Enabled(kIdScan)) << "moving the window is no release";
    Type(L"250");
    EXPECT_EQ(g_window.previewLock, 0u);
    EXPECT_TRUE(Enabled(kIdScan));
    EXPECT_TRUE(Enabled(kIdPrescan));
}

// Timer 0 after a transfer and 99 after a preview: the window comes back when the scanner is
// ready, or after 30 s whatever it says.
TEST_F(ScannerWindow, ReadinessPollingEndsWhenReadyOrAfterItsDeadline) {
    // Timer 0 gives up at exactly 30000 ms. For timer 99 the cases bracket the deadline, with
    // 29000 still waiting and 30001 released.
    struct Case {
        UINT_PTR timer;
        bool ready;
        uint32_t elapsed;
        bool enabled;
    };
    const Case cases[] = {{0, true, 2000, true},   {0, false, 2000, false},  {0, false, 30000, true},
                          {99, true, 1000, true},  {99, false, 29000, false}, {99, false, 30001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " after " << c.elapsed);
        Enable();
        BusyAsAfter(c.timer);
        // Timer 0 asks with the ready test after a transfer, timer 99 with test unit ready.
        if (!c.ready) Configure(c.timer == 0 ? "[Faults]\nFault1=9,1,255,from\n" : "[Faults]\nFault1=0,1,255,from\n");
        // Advanced after BusyAsAfter, because the elapsed time is counted from the moment the
        // window became busy.
        bench::VirtualClock::Set(bench::VirtualClock::Now() + c.elapsed);
        SendMessageW(window, WM_TIMER, c.timer, 0);
        EXPECT_EQ(g_window.commandsEnabled != 0, c.enabled);
        EXPECT_EQ(Enabled(kIdScan), c.enabled);
        // Removes the fault, which would otherwise still be configured when the next case enables.
        Configure("");
        CloseWindowOfTest();
    }
}

// With only the preview lock set, the close box is ignored while the Cancel button still reaches
// the host, so the user is never left without a way out.
TEST_F(ScannerWindow, ClosingAsksTheHostOnlyWhileTheCommandsAreUsable) {
    struct Case {
        const char* name;
        bool previewLock;
        bool cancel;  // the Cancel button instead of the window's close box
        bool asked;
    };
    const Case cases[] = {{"close idle", false, false, true},
                          {"close with only the preview lock", true, false, false},
                          {"cancel with only the preview lock", true, true, true},
                          {"cancel idle", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enable();
        if (c.previewLock) {
            g_window.previewLock = 1;
            EnableWindow(Item(kIdScan), FALSE);
            EnableWindow(Item(kIdPrescan), FALSE);
        }
        bench::ClearDsmCalls();
        if (c.cancel) Press(kIdCancel);
        else SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(CloseRequestSent(), c.asked);
        CloseWindowOfTest();
    }
}

// A host that enables again after Cancel gets a whole window: menu, brush, and timers.
TEST_F(ScannerWindow, ReEnablingAfterCancelGivesAWorkingWindow) {
    Enable();
    Press(kIdCancel);
    // Cancel takes the menu away, so finding one after the second enable proves that it was built
    // anew.
    EXPECT_EQ(GetMenu(window), nullptr);
    ASSERT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_NE(GetMenu(window), nullptr);
    // A dialog answers this message with its background brush, so zero would mean that the brush
    // was not made again.
    EXPECT_NE(SendMessageW(window, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(GetDC(window)), 0), 0);
    Type(L"150");
    EXPECT_TRUE(Enabled(kIdScan));
}

// Close during a scan: the transfer ends as cancelled through its own clean-up, and only then is
// the host asked to close.
TEST_F(ScannerWindow, ClosingDuringATransferCancelsItCleanly) {
    Enable();
    SelectMode(kModeGrey);
    Type(L"300");
    SetFrame({36, 36, 144, 144});
    Press(kIdScan);
    ASSERT_EQ(g_session.state, kState600);
    bench::ClearDsmCalls();
    // The close is posted, not sent, so it waits in the queue until messages are handled during
    // the transfer. Sending it would run the close before the call had begun.
    beforeCall = [this](int call) {
        if (call == 1) PostMessageW(window, WM_CLOSE, 0, 0);
    };
    Fetch(xfer::Mech::kMemory, kModeGrey, 16);
    EXPECT_EQ(rc, TWRC_CANCEL);
    EXPECT_TRUE(CloseRequestSent());
    // Both flags must be down again, or the next transfer would start out already cancelled or
    // closing.
    EXPECT_EQ(g_cancelRequested, 0u);
    EXPECT_EQ(g_window.closeAfterCancel, 0u);
    EXPECT_TRUE(Enabled(kIdScan)) << "the window is usable until the host closes";
}

// Between the host's calls a close while an image waits asks the host at once and frees nothing:
// the host's disable releases it.
TEST_F(ScannerWindow, ClosingWhileAnImageWaitsLeavesItToTheHost) {
    Enable();
    SelectMode(kModeGrey);
    Type(L"100");
    Press(kIdScan);
    ASSERT_EQ(g_session.state, kState600);
    bench::ClearDsmCalls();
    // Fetch has not been called, so no transfer loop is running that could carry out a cancel, and
    // the request must go to the host directly.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(CloseRequestSent());
    EXPECT_EQ(g_session.imagePending, 1u) << "the image still belongs to its transfer";
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(g_session.imagePending, 0u);
}

}  // namespace
