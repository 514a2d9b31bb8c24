// The menu bar's commands on the real scanner window, sent as WM_COMMAND of the menu ids as a
// click on the menu sends them; the menus of all seven languages against the English one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "acquire/scan_plan.h"
#include "device/identify.h"
#include "scanner_window/window_fixture.h"
#include "shared/install_dir.h"
#include "shared/scan_plan.h"
#include "ui/scanner_window_internal_win.h"

namespace {

using namespace uibench;

// The helpers send a command and read back the check marks. SendMessageW returns only after the
// window has handled the command, so a test can check settings, marks and box texts on the next
// line.
class MenuBar : public ScannerWindow {
protected:
    void Menu(int id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    UINT State(int id) const { return GetMenuState(GetMenu(window), id, MF_BYCOMMAND); }
    // GetMenuState answers -1 for an id the menu lacks. That value has every bit set, so without
    // the first test a missing item would count as checked.
    bool Checked(int id) const { return State(id) != static_cast<UINT>(-1) && (State(id) & MF_CHECKED) != 0; }
    // The ids among first .. last that carry a check mark.
    std::vector<int> CheckedAmong(int first, int last) const {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            if (Checked(id)) ids.push_back(id);
        return ids;
    }
    // The Output Matching items that carry a check mark.
    std::vector<int> OutputMatchingChecked() const {
        // 1201 lies outside the range 1311 to 1321 and is asked for separately. It goes to the
        // front to keep the ids ascending: with 1201 and 1313 both marked the result is {1201,
        // 1313}, so a mark left behind shows up in the comparison.
        std::vector<int> ids = CheckedAmong(1311, 1321);
        if (Checked(1201)) ids.insert(ids.begin(), 1201);
        return ids;
    }
    static std::array<int32_t, 4> Edges(const PreviewRect& r) { return {r.left, r.top, r.right, r.bottom}; }
    // Two decimals, as the size boxes show them: 4 becomes "4.00" and 11.5 becomes "11.50".
    static std::wstring Inches(double value) {
        wchar_t text[32];
        std::swprintf(text, 32, L"%4.2f", value);
        return text;
    }
};

TEST_F(MenuBar, ResetReturnsTheWindowToItsOpeningResolutionAndTheDefaults) {
    // The stored resolution has to be in the profile before Enable opens the window, because 300
    // is the value the reset must come back to.
    bench::SetProfile(ModelSectionName().c_str(), L"ScanRes", L"300");
    Enable();
    ASSERT_EQ(GetScanRes(), 300);
    // Resolution, unit, marks, frame and mode are all changed first, so that the checks after the
    // reset cannot pass on values that were never touched.
    Type(L"600");
    SelectUnit(2);
    Menu(1313);
    Menu(1205);
    Menu(1206);
    Menu(1212);
    SetFrame({10, 10, 200, 300});
    SelectMode(kModeGrey);

    Menu(1004);
    EXPECT_EQ(GetScanRes(), 300);
    EXPECT_EQ(Text(1025), L"300");
    EXPECT_EQ(g_settings.scanMode, kModeColour);
    EXPECT_EQ(SendMessageW(Item(1022), CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(g_settings.unitFlag, 0u);
    EXPECT_EQ(SendMessageW(Item(1037), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Edges(g_pointer.scanFrame), (std::array<int32_t, 4>{78, 81, 150, 145})) << "the default frame";
    EXPECT_EQ(g_settings.outputMode, 0);
    EXPECT_EQ(OutputMatchingChecked(), std::vector<int>{1201}) << "only None of Output Matching";
    EXPECT_EQ(g_settings.filterMode, 0);
    EXPECT_EQ(CheckedAmong(1207, 1214), std::vector<int>{1207});
    EXPECT_EQ(g_settings.autoExposure, 0u);
    EXPECT_EQ(g_settings.deMoire, 0u);
    EXPECT_FALSE(Checked(1205));
    EXPECT_FALSE(Checked(1206));
    // The expected text comes from the default frame's edges, 72 pixels wide and 64 high, times
    // the inches per pixel. A box still showing the old frame of 190 by 290 would differ.
    EXPECT_EQ(Text(1042), Inches((150 - 78) * g_scannerUi.inchesPerPixelX)) << "the new frame's width at once";
    EXPECT_EQ(Text(1044), Inches((145 - 81) * g_scannerUi.inchesPerPixelY));
    EXPECT_EQ(Text(1031), LoadText(str::kUnitListFirst)) << "inches";
}

// The ruler slider raised the area's bottom; OCR and FAX take the whole bed again.
TEST_F(MenuBar, OcrAndFaxGiveLineArtOverTheWholeBed) {
    struct Case {
        int id;
        uint16_t ocrMode, scanRes;
    };
    for (const Case c : {Case{1216, 1, 300}, Case{1217, 2, 200}}) {
        SCOPED_TRACE(c.id);
        Enable();
        ASSERT_EQ(g_settings.scanMode, kModeColour);
        const PreviewRect full = LoadedPreviewArea();
        ASSERT_GT(full.bottom, 150);
        // Takes 100 pixels off the area as the slider would. The assertion above keeps more than
        // 50 pixels of height, so the area stays a valid rectangle.
        g_pointer.previewArea.bottom = full.bottom - 100;
        Menu(c.id);
        EXPECT_EQ(g_settings.ocrMode, c.ocrMode);
        EXPECT_EQ(GetScanRes(), c.scanRes);
        EXPECT_EQ(Text(1025), std::to_wstring(c.scanRes));
        EXPECT_EQ(g_settings.scanMode, kModeLineArt);
        EXPECT_EQ(SendMessageW(Item(1022), CB_GETCURSEL, 0, 0), 0);
        // Only the height is compared with the opening area, measured from the present top edge.
        EXPECT_EQ(g_pointer.previewArea.bottom, g_pointer.previewArea.top + full.bottom - full.top)
            << "the shortening is undone";
        EXPECT_EQ(Edges(g_pointer.scanFrame), Edges(g_pointer.previewArea)) << "the frame is the whole area";
        EXPECT_EQ(Text(1044), Inches(g_scannerUi.bedLengthInches)) << "the length shown is the bed's";
        // Each case needs a newly opened window; otherwise the second would start in line art and
        // fail the colour assertion at its top.
        CloseWindowOfTest();
    }
}

// The preview has 36 pixels per inch here: 306 / 8.5 and 414 / 11.5 both give 36. So 4 x 6 inches
// are 4 * 36 = 144 by 6 * 36 = 216 pixels.
TEST_F(MenuBar, PhotoFourBySixIsAFrameOf144By216AtTheCorner) {
    // A bed of 8.5 x 11.5 inches (bed type 1); the simulated scanner reports type 0.
    const uint16_t bedType = g_scanner.bedType;
    g_scanner.bedType = 1;
    Enable();
    // The simulated type is put back before the first assertion, since a fatal failure leaves the
    // test at once and would carry type 1 into later tests.
    g_scanner.bedType = bedType;
    ASSERT_DOUBLE_EQ(g_scannerUi.bedLengthInches, 11.5);
    ASSERT_EQ(Edges(g_pointer.previewArea), (std::array<int32_t, 4>{0, 0, 306, 414}));
    Menu(1354);
    EXPECT_EQ(Edges(g_pointer.scanFrame), (std::array<int32_t, 4>{0, 0, 144, 216}));
    EXPECT_EQ(Text(1042), L"4.00");
    EXPECT_EQ(Text(1044), L"6.00");
    Menu(1350);
    EXPECT_EQ(Edges(g_pointer.scanFrame), Edges(g_pointer.previewArea)) << "A4 is the whole bed";
}

// Memory transfer: the interpolated items scan at the resolution their captions name.
TEST_F(MenuBar, TheInterpolatedResolutionsScanAtTheirCaptions) {
    struct Case {
        int id;
        const wchar_t* box;
        uint16_t dpiScale;
        int16_t imageDpi;
    };
    // The number in the box is 2400 times the scale: 7200 is 2400 * 3. The image information must
    // report that product and not the 2400 alone.
    const Case cases[] = {{1223, L"2400", 1, 2400}, {1224, L"4800", 2, 4800}, {1225, L"7200", 3, 7200},
                          {1226, L"9600", 4, 9600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Enable();
        SelectMode(kModeGrey);
        // A frame of 4 by 4 preview pixels keeps the planned image small even at 9600 dpi.
        SetFrame({36, 36, 40, 40});
        Menu(c.id);
        EXPECT_EQ(Text(1025), c.box);
        EXPECT_EQ(g_settings.dpiScale, c.dpiScale);
        EXPECT_EQ(CheckedAmong(1219, 1226), std::vector<int>{c.id});
        EXPECT_TRUE(Enabled(kIdScan));
        // Calls recorded for the previous case are dropped, so the check after Press looks at this
        // scan.
        bench::ClearDsmCalls();
        Press(kIdScan);
        ASSERT_TRUE(XferReadySent()) << "the scan was planned";
        EXPECT_EQ(g_plan.interpolating, 1u);
        TW_IMAGEINFO info{};
        ASSERT_EQ(DsEntry(&host, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(info.XResolution.Whole, c.imageDpi);
        EXPECT_EQ(info.YResolution.Whole, c.imageDpi);
        CloseWindowOfTest();
    }
}

TEST_F(MenuBar, TheMonitorsSetTheColourGammasAndLeaveTheMaster) {
    Enable();
    // Three values that differ from the 0, 0 and 18 to 25 the commands give the colours, so a
    // command that also wrote the master would be noticed.
    const ToneGroup master{7, -3, 14, 0};
    g_settings.toneBlock.tone[kToneMaster] = master;
    struct Case {
        int id;
        uint16_t outputMode;
        int8_t gamma;
    };
    const Case cases[] = {{1311, 1, 18}, {1313, 3, 22}, {1314, 4, 22}, {1315, 5, 25},
                          {1320, 10, 25}, {1321, 11, 18}, {1201, 0, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Set again before every command. A gamma of 30 is none of the expected ones, so a channel
        // the command skips fails, also for 1201, which has to write 18 and not just leave the
        // tones alone.
        for (const int ch : {kToneRed, kToneGreen, kToneBlue}) g_settings.toneBlock.tone[ch] = {5, 5, 30, 0};
        Menu(c.id);
        EXPECT_EQ(g_settings.outputMode, c.outputMode);
        for (const int ch : {kToneRed, kToneGreen, kToneBlue}) {
            const ToneGroup& g = g_settings.toneBlock.tone[ch];
            EXPECT_EQ(g.brightness, 0) << ch;
            EXPECT_EQ(g.contrast, 0) << ch;
            EXPECT_EQ(g.gamma, c.gamma) << ch;
        }
        const ToneGroup& m = g_settings.toneBlock.tone[kToneMaster];
        EXPECT_EQ((std::array<int8_t, 3>{m.brightness, m.contrast, m.gamma}),
                  (std::array<int8_t, 3>{master.brightness, master.contrast, master.gamma}))
            << "grey scans keep their gamma";
        // Exactly one mark: choosing a monitor must also clear the mark of the one before.
        EXPECT_EQ(OutputMatchingChecked(), std::vector<int>{c.id});
    }
}

// ---- The seven languages ----

struct ItemShape {
    int position;
    UINT id;   // the submenu's place for a popup
    bool popup, separator, checked, grayed;
    std::vector<ItemShape> children;
    // The comparison goes down through the children, so one differing mark deep in a submenu makes
    // two whole menus unequal.
    bool operator==(const ItemShape&) const = default;
};

// Walks the menu in order and calls itself for each submenu. For an invalid handle the count is
// -1, the loop does not run and the result is empty.
std::vector<ItemShape> ShapeOf(HMENU menu) {
    std::vector<ItemShape> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        // GetMenuItemInfoW fails unless the structure's size is filled in.
        info.cbSize = sizeof info;
        // Captions are not asked for, because they differ between languages while everything
        // recorded here must agree.
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // A popup is stored with id 0, so it is compared by its position, marks and children.
        ItemShape item{i, info.hSubMenu ? 0u : info.wID, info.hSubMenu != nullptr, (info.fType & MFT_SEPARATOR) != 0,
                       (info.fState & MFS_CHECKED) != 0, (info.fState & MFS_GRAYED) != 0, {}};
        if (info.hSubMenu) item.children = ShapeOf(info.hSubMenu);
        items.push_back(item);
    }
    return items;
}

std::wstring CaptionAt(HMENU menu, int position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

// Yields the commands alone, in menu order: popups contribute their contents and separators
// nothing.
void CollectIds(const std::vector<ItemShape>& items, std::vector<UINT>& ids) {
    for (const ItemShape& item : items) {
        if (item.popup) CollectIds(item.children, ids);
        else if (!item.separator) ids.push_back(item.id);
    }
}

// What a row of commands leaves in the settings, to compare between languages.
struct Outcome {
    std::array<int32_t, 4> frame;
    uint16_t filterMode, outputMode, dpiScale, scanRes;
    uint32_t autoExposure, deMoire;
    // One channel is enough, as the Output Matching commands give red, green and blue the same
    // gamma; 1315 leaves 25.
    int8_t redGamma;
    bool operator==(const Outcome&) const = default;
};

TEST_F(MenuBar, EveryLanguageHasTheEnglishItemsMarksAndCommands) {
    const UINT commands[] = {1354, 1212, 1205, 1206, 1315, 1222, 1008};
    std::vector<ItemShape> english;
    Outcome englishOutcome{};
    std::vector<ItemShape> englishMarked;
    // English, base 0, has to come first: its shape and outcome are what the later rounds are
    // compared with.
    for (const uint16_t base : {0, 1000, 2000, 3000, 4000, 5000, 6000}) {
        SCOPED_TRACE(base);
        // Set before Enable, since the window takes its menu when it opens.
        g_session.languageBase = base;
        Enable();
        const HMENU menu = GetMenu(window);
        ASSERT_NE(menu, nullptr);
        const std::vector<ItemShape> shape = ShapeOf(menu);
        if (base == 0) {
            english = shape;
            std::vector<UINT> ids;
            CollectIds(shape, ids);
            // The other languages are only compared with English, so an item missing from all
            // seven would go unnoticed without this count.
            EXPECT_EQ(ids.size(), 53u) << "every command of the menu bar";
        } else {
            EXPECT_EQ(shape, english) << "the same ids, places, marks and grayed items";
            // An English menu loaded by mistake would pass the shape comparison; the differing
            // first caption rules that out.
            EXPECT_NE(CaptionAt(menu, 0), L"Se&ttings") << "the language's own menu";
        }
        // Only the languages whose commands are checked against English.
        if (base == 0 || base == 1000 || base == 6000) {
            // The commands run in array order on one window, so the outcome is their combined
            // effect. The opening shape was read before them, while the marks were still
            // untouched.
            for (const UINT id : commands) Menu(static_cast<int>(id));
            const Outcome outcome{Edges(g_pointer.scanFrame), g_settings.filterMode, g_settings.outputMode,
                                  g_settings.dpiScale, GetScanRes(), g_settings.autoExposure, g_settings.deMoire,
                                  g_settings.toneBlock.tone[kToneRed].gamma};
            const std::vector<ItemShape> marked = ShapeOf(GetMenu(window));
            if (base == 0) {
                englishOutcome = outcome;
                englishMarked = marked;
            } else {
                EXPECT_EQ(outcome, englishOutcome) << "the same commands did the same";
                EXPECT_EQ(marked, englishMarked) << "and left the same marks";
            }
        }
        CloseWindowOfTest();
    }
}

// ---- About ----

struct AboutSeen {
    bool shown = false;
    uint32_t modalActive = 0;
    std::wstring text;
};
// Global because a hook procedure receives no pointer of the caller's; the test clears it before
// each use.
AboutSeen g_aboutSeen;
HHOOK g_aboutHook = nullptr;

BOOL CALLBACK CollectText(HWND child, LPARAM) {
    wchar_t text[512] = {};
    GetWindowTextW(child, text, 512);
    // The texts are joined without a separator, which is why the test searches for parts of the
    // result.
    g_aboutSeen.text += text;
    return TRUE;
}

// The box is closed as soon as it becomes active, after what it shows was read.
LRESULT CALLBACK CloseAboutBox(int code, WPARAM wParam, LPARAM lParam) {
    // Menu does not return while the modal box is open, so the box has to be read and closed from
    // inside this hook.
    if (code == HCBT_ACTIVATE) {
        const auto box = reinterpret_cast<HWND>(wParam);
        wchar_t cls[32] = {};
        GetClassNameW(box, cls, 32);
        // #32770 is the window class of system dialogs. The flag keeps a second activation from
        // collecting the text twice or posting another OK.
        if (std::wstring(cls) == L"#32770" && !g_aboutSeen.shown) {
            g_aboutSeen.shown = true;
            g_aboutSeen.modalActive = g_window.modalActive;
            EnumChildWindows(box, CollectText, 0);
            // Posted and not sent, so the box finishes its activation and handles the OK later in
            // its own message loop.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    // A nonzero result would forbid the activation, so the decision is left to the next hook.
    return CallNextHookEx(g_aboutHook, code, wParam, lParam);
}

TEST_F(MenuBar, AboutShowsTheModulesBoxModallyAndAMissingModuleChangesNothing) {
    Enable();
    g_session.conditionCode = TWCC_SUCCESS;
    g_aboutSeen = {};
    // Limited to this thread, which is what allows the null module handle.
    g_aboutHook = SetWindowsHookExW(WH_CBT, CloseAboutBox, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_aboutHook, nullptr);
    Menu(1084);
    // The hook comes off before the assertion, which would otherwise leave it installed on
    // failure.
    UnhookWindowsHookEx(g_aboutHook);
    ASSERT_TRUE(g_aboutSeen.shown) << "the module's box (About.dll installed beside the source)";
    EXPECT_EQ(g_aboutSeen.modalActive, 1u) << "the preview ignores the mouse while it is open";
    EXPECT_NE(g_aboutSeen.text.find(L"model 1200"), std::wstring::npos) << std::string(g_aboutSeen.text.begin(), g_aboutSeen.text.end());
    EXPECT_NE(g_aboutSeen.text.find(L"version V1.0"), std::wstring::npos);
    EXPECT_EQ(g_window.modalActive, 0u);
    EXPECT_EQ(g_session.conditionCode, TWCC_SUCCESS);

    // Without the module: condition code 5, and the window goes on as before.
    const std::wstring module = InstallDirectory() + L"About.dll";
    const std::wstring away = module + L".away";
    ASSERT_TRUE(MoveFileW(module.c_str(), away.c_str()));
    // Without clearing, the flag from the first box would still be set and the check that nothing
    // is shown would fail.
    g_aboutSeen = {};
    g_aboutHook = SetWindowsHookExW(WH_CBT, CloseAboutBox, nullptr, GetCurrentThreadId());
    Menu(1084);
    UnhookWindowsHookEx(g_aboutHook);
    // The module goes back under its name before any check, so later tests find it whatever the
    // results are.
    MoveFileW(away.c_str(), module.c_str());
    EXPECT_FALSE(g_aboutSeen.shown) << "nothing is shown";
    EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
    EXPECT_EQ(g_window.modalActive, 0u) << "the preview's mouse handling is not blocked";
    Type(L"200");
    EXPECT_EQ(GetScanRes(), 200) << "the window stays usable";
}

}  // namespace
