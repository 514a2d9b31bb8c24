// The scanner window's small boxes driven from inside their own loops: the information box in
// colour and grey, the language box's lists, Cancel and OK (the whole window in the new
// language), the custom size box's scroll, typing and refusal, the temporary-drive box over the
// scanner window, and a photograph of each box in English and Chinese.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/unix_shell.h"
#include "acquire/acquire_bench.h"
#include "acquire/tmp_drive.h"
#include "scanner_window/window_fixture.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "shared/transfer_setup.h"
#include "small_dialogs/dialog_driver.h"
#include "ui/custom_size.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/small_dialogs_win.h"

namespace {

using namespace uibench;
using smallbench::Click;
using smallbench::DialogDriver;
using smallbench::ItemText;
using smallbench::TypeInto;
using smallbench::Visible;

// Runs the scanner window's small modal boxes and checks what they show and what they leave in the
// global settings. Each test prepares globals such as g_settings, g_session or g_customSize, then
// hands Drive a box function and its steps. The box blocks inside its own loop while DialogDriver
// runs one step on each idle notice, so the steps do their checks and clicks while the box is
// open. Once Drive returns, the test compares the globals with what OK, Cancel or a refusal should
// have left. The last step of a script has to close the box.
class SmallDialogs : public ScannerWindow {
protected:
    void SetUp() override {
        ScannerWindow::SetUp();
        ASSERT_NE(Enable(), nullptr);
    }
    // Runs `box` with the script; every step must have run and the box be gone.
    void Drive(void (*box)(HWND), std::vector<smallbench::Step> steps) {
        // Counted before the vector is moved into the driver, which leaves steps unspecified.
        const size_t count = steps.size();
        DialogDriver driver(std::move(steps));
        ASSERT_TRUE(driver.hooked());
        // Returns only when the box has closed. References captured by the steps therefore stay
        // valid, and the checks below see the final state.
        box(window);
        // Catches a box that closed too early. A script that ended without closing its box still
        // reaches the full count, because the driver then posts WM_CLOSE.
        EXPECT_EQ(driver.stepsRun(), count) << "the box closed before its script ended";
        EXPECT_FALSE(IsWindow(driver.dialog()));
        EXPECT_EQ(g_window.modalActive, 0u);
    }
};

// ---- Scanner information ----

TEST_F(SmallDialogs, TheInformationBoxShowsThreeChannelsInColourAndOneValueInGrey) {
    struct Case {
        uint16_t mode;
        uint16_t outputMode;
        const wchar_t *modeText, *outputText;
        std::vector<std::pair<int, std::wstring>> values;  // shown fields
        std::vector<int> hidden;
    };
    // Tones are stored as brightness, contrast and gamma in tenths. Red {25, 10, 18} must appear
    // as 25 in field 847, 10 in 848 and 1.8 in 853. In grey the master group {-30, 20, 14} must
    // appear as -30, 20 and 1.4 in 829, 830 and 832.
    const Case cases[] = {
        {kModeColour, 5, L"Color", L"Barco (2.5 Gamma)",
         {{847, L"25"}, {849, L"-15"}, {851, L"5"}, {848, L"10"}, {850, L"-40"}, {852, L"45"},
          {853, L"1.8"}, {855, L"1.7"}, {857, L"2.2"}, {835, L"R :"}},
         {829, 830, 832}},
        {kModeGrey, 3, L"Gray", L"Printer",
         {{829, L"-30"}, {830, L"20"}, {832, L"1.4"}},
         {847, 849, 851, 848, 853, 835, 841, 845}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeText);
        SelectMode(c.mode);
        g_settings.outputMode = c.outputMode;
        g_settings.autoExposure = 1;
        g_settings.filterMode = 5;
        // The four groups hold different numbers in both cases, so a box that reads the wrong
        // group shows a wrong text instead of passing by chance.
        g_settings.toneBlock.tone[kToneMaster] = {-30, 20, 14, 0};
        g_settings.toneBlock.tone[kToneRed] = {25, 10, 18, 0};
        g_settings.toneBlock.tone[kToneGreen] = {-15, -40, 17, 0};
        g_settings.toneBlock.tone[kToneBlue] = {5, 45, 22, 0};
        Drive(RunInfoDialog, {[&](HWND dlg) {
                  EXPECT_EQ(g_window.modalActive, 1u);
                  EXPECT_EQ(GetWindow(dlg, GW_OWNER), window);
                  wchar_t title[64] = {};
                  GetWindowTextW(dlg, title, 64);
                  EXPECT_STREQ(title, L"Scanner Setup Information");
                  EXPECT_EQ(ItemText(dlg, 51), L"Scan Mode :");
                  EXPECT_EQ(ItemText(dlg, 821), c.modeText);
                  EXPECT_EQ(ItemText(dlg, 824), c.outputText);
                  EXPECT_EQ(ItemText(dlg, 825), L"ON");
                  EXPECT_EQ(ItemText(dlg, 827), L"Sharpen");
                  EXPECT_EQ(ItemText(dlg, 822), std::to_wstring(GetScanRes()));
                  for (const auto& [id, text] : c.values) {
                      EXPECT_TRUE(Visible(dlg, id)) << id;
                      EXPECT_EQ(ItemText(dlg, id), text) << id;
                  }
                  // Visible looks the control up by id, so a control that does not exist counts as
                  // hidden too.
                  for (const int id : c.hidden) EXPECT_FALSE(Visible(dlg, id)) << id;
                  for (const int id : {101, 102, 103, 104}) EXPECT_FALSE(Visible(dlg, id)) << "placeholder " << id;
              },
              [](HWND dlg) { Click(dlg, 859); }});
    }
}

// ---- Language selection ----

std::vector<std::wstring> ListEntries(HWND dlg) {
    std::vector<std::wstring> out;
    // A count of 0 or CB_ERR skips the loop and gives an empty list.
    const LRESULT n = SendDlgItemMessageW(dlg, 73, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // CB_GETLBTEXT is given no buffer size, so an entry must fit in 64 characters with its
        // terminator.
        wchar_t text[64] = {};
        SendDlgItemMessageW(dlg, 73, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

void Pick(HWND dlg, int entry) {
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent by hand. Without it the box would not learn of the pick.
    SendDlgItemMessageW(dlg, 73, CB_SETCURSEL, entry, 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(73, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 73)));
}

TEST_F(SmallDialogs, TheLanguageBoxListsTheLanguagesAndCancelPutsTheOldOneBack) {
    const std::vector<std::wstring> english = {L"English", L"German", L"French", L"Italian", L"Spanish", L"Dutch"};
    const std::vector<std::wstring> own = {L"English", L"Deutsch", L"Francais", L"Italiano", L"Espanol", L"Nederlands"};
    struct Case {
        uint16_t base;
        const std::vector<std::wstring>& entries;
        LRESULT selected;
    };
    // In English the list has English names; under any other base tested here it has each
    // language's own name. Base 1000 selects entry 1, while 6000 has no entry and so must give
    // CB_ERR, no selection.
    const Case cases[] = {{0, english, 0}, {1000, own, 1}, {6000, own, CB_ERR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        g_session.languageBase = c.base;
        // Brings the window into the case's language first, so that scanText is a true reference
        // for the check after Cancel.
        ReloadScannerWindowTexts(window);
        const std::wstring scanText = Text(kIdScan);
        boxes.answerWith({});
        Drive(RunLanguageDialog, {[&](HWND dlg) {
                  EXPECT_EQ(ListEntries(dlg), c.entries);
                  EXPECT_EQ(SendDlgItemMessageW(dlg, 73, CB_GETCURSEL, 0, 0), c.selected);
                  EXPECT_EQ(ItemText(dlg, 72), LoadText(str::kLanguageCancel));
                  // Entry 2 stands for base 2000, which differs from all three starting bases, so
                  // Cancel always has something to undo.
                  Pick(dlg, 2);
                  EXPECT_EQ(g_session.languageBase, 2000) << "the pick is in force at once";
              },
              [](HWND dlg) { Click(dlg, 72); }});
        EXPECT_EQ(g_session.languageBase, c.base);
        EXPECT_EQ(Text(kIdScan), scanText) << "no text was reloaded";
        // LoadText follows the language in force and LoadTextIn names its own. Their agreement
        // shows that Cancel also put back the language used for loading texts, beyond the number
        // in g_session.
        EXPECT_EQ(LoadText(str::kCancelButton), LoadTextIn(c.base, str::kCancelButton)) << "later boxes' language";
    }
    // The last case leaves the global base at 6000, so it goes back to English here.
    g_session.languageBase = 0;
}

// Every control text, list entry and the title in the language of `base`.
void ExpectWindowIn(HWND window, uint16_t base) {
    const std::pair<int, uint16_t> texts[] = {{1021, str::kScanModeLabel}, {1023, str::kResolutionLabel},
                                              {1026, str::kDpiLabel},      {1040, str::kUnitLabel},
                                              {1041, str::kWidthLabel},    {1043, str::kLengthLabel},
                                              {1045, str::kImageSizeLabel}, {kIdPrescan, str::kPrescanButton},
                                              {kIdScan, str::kScanButton}, {kIdCancel, str::kCancelButton}};
    for (const auto& [id, stringId] : texts) {
        wchar_t text[128] = {};
        GetDlgItemTextW(window, id, text, 128);
        EXPECT_EQ(std::wstring(text), LoadTextIn(base, stringId)) << "control " << id;
    }
    // The entries of each list have consecutive string ids, so entry 2 of the mode list is
    // kModeListFirst + 2. The cast is needed because the sum is an int.
    for (int entry = 0; entry < 4; ++entry) {
        wchar_t text[64] = {};
        SendDlgItemMessageW(window, 1022, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::wstring(text), LoadTextIn(base, static_cast<uint16_t>(str::kModeListFirst + entry)));
        SendDlgItemMessageW(window, 1037, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::wstring(text), LoadTextIn(base, static_cast<uint16_t>(str::kUnitListFirst + entry)));
    }
    wchar_t unit[64] = {};
    // Compared with the first unit's name, so this expects the first unit to be selected in the
    // window.
    GetDlgItemTextW(window, 1031, unit, 64);
    EXPECT_EQ(std::wstring(unit), LoadTextIn(base, str::kUnitListFirst)) << "the unit name of the width";
    EXPECT_NE(GetMenu(window), nullptr);
    wchar_t title[128] = {};
    GetWindowTextW(PreviewWindowHandle(), title, 128);
    EXPECT_EQ(std::wstring(title), LoadTextIn(base, str::kPreviewTitle));
}

// The parts build on each other: the second run picks "the same language" only because the first
// one left base 1000 in force.
TEST_F(SmallDialogs, OkWithANewLanguageReloadsTheWholeWindowAndTheSameOneReloadsNothing) {
    // German picked in the box.
    Drive(RunLanguageDialog, {[](HWND dlg) { Pick(dlg, 1); }, [](HWND dlg) { Click(dlg, 71); }});
    EXPECT_EQ(g_session.languageBase, 1000);
    ExpectWindowIn(window, 1000);
    // German again: nothing is reloaded, so a text changed meanwhile stays.
    SetDlgItemTextW(window, kIdScan, L"marker");
    Drive(RunLanguageDialog, {[](HWND dlg) { Pick(dlg, 1); }, [](HWND dlg) { Click(dlg, 71); }});
    EXPECT_EQ(Text(kIdScan), L"marker");
    // Chinese has no entry in the box; its reload is the window's own.
    g_session.languageBase = 6000;
    ReloadScannerWindowTexts(window);
    // ExpectWindowIn also checks the preview window's title, so this path sets it explicitly.
    // After OK in the box, the title is expected to have followed without help.
    SetWindowTextW(PreviewWindowHandle(), LoadText(str::kPreviewTitle).c_str());
    ExpectWindowIn(window, 6000);
    g_session.languageBase = 0;
}

// ---- Custom size ----

void ScrollWidthRight(HWND dlg) {
    // Sends what the scroll bar would send for one click on its right arrow; the handle in lParam
    // tells the box which bar moved.
    SendMessageW(dlg, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(GetDlgItem(dlg, 6004)));
}

TEST_F(SmallDialogs, CustomSizeScrollsTypesAndRefusesWhatIsNoNumber) {
    struct Case {
        const char* name;
        float widthBefore;
        std::vector<smallbench::Step> steps;
        float widthAfter;
        bool confirmed;
        bool refused;  // the refusal box was shown
    };
    // The scroll position counts hundredths of an inch: 8.00 is 800, and one step gives 801 and
    // 8.01. A typed 10.25 is expected to be taken as 10.2. Text that is no number must leave the
    // width at its old value, and the script then has to leave through Cancel, since OK keeps the
    // box open.
    const std::vector<Case> cases = {
        {"one step right of 8.00", 8.0f,
         {[](HWND dlg) {
              EXPECT_EQ(ItemText(dlg, 6005), L" 8.00");
              EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 6004), SB_CTL), 800);
              ScrollWidthRight(dlg);
              EXPECT_EQ(ItemText(dlg, 6005), L" 8.01");
              EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 6004), SB_CTL), 801);
              EXPECT_FLOAT_EQ(g_customSize.widthInches, 8.01f) << "at once";
          },
          [](HWND dlg) { Click(dlg, 6006); }},
         8.01f, true, false},
        {"typed 10.25", 2.0f,
         {[](HWND dlg) { TypeInto(dlg, 6005, L"10.25"); }, [](HWND dlg) { Click(dlg, 6006); }}, 10.2f, true, false},
        {"typed 4 5", 3.0f,
         {[](HWND dlg) { TypeInto(dlg, 6005, L"4 5"); },
          [](HWND dlg) {
              // The click is a sent message, so it returns only after OK has been handled, refusal
              // included. The next line can then tell whether the box survived.
              Click(dlg, 6006);
              EXPECT_TRUE(IsWindow(dlg)) << "the box stays for a number";
          },
          [](HWND dlg) { Click(dlg, 6007); }},
         3.0f, false, true},
        {"typed abc", 3.0f,
         {[](HWND dlg) { TypeInto(dlg, 6005, L"abc"); }, [](HWND dlg) { Click(dlg, 6006); },
          [](HWND dlg) { Click(dlg, 6007); }},
         3.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sizes are set afresh for each case, but confirmed is not. It is true after the
        // second case, so the third also proves that the box clears it.
        g_customSize.widthInches = c.widthBefore;
        g_customSize.lengthInches = 5.0f;
        // Refusals from earlier cases must not count for this one, so the check below also asks
        // for a new box since this point.
        const size_t boxesBefore = boxes.boxes().size();
        Drive(RunCustomSizeDialog, c.steps);
        EXPECT_FLOAT_EQ(g_customSize.widthInches, c.widthAfter);
        EXPECT_FLOAT_EQ(g_customSize.lengthInches, 5.0f);
        EXPECT_EQ(g_customSize.confirmed, c.confirmed);
        EXPECT_EQ(boxes.boxes().size() > boxesBefore && acqbench::Shown(boxes, str::kCustomSizeNotANumber), c.refused);
    }
}

// ---- Temporary drive over the scanner window ----

TEST_F(SmallDialogs, TheTemporaryDriveBoxWorksOverTheScannerWindow) {
    const std::string oldName = TransferFileName();
    g_window.imageBytes = 1000;
    // Drive takes a plain function pointer; a lambda without captures converts to one and drops
    // whatever the dialog function may return.
    Drive([](HWND owner) { RunTempDriveDialog(owner); },
          {[&](HWND dlg) {
               EXPECT_EQ(GetWindow(dlg, GW_OWNER), window);
               SetDlgItemTextW(dlg, 7, L"C:\\windows\\temp\\");
               // The change notice is sent explicitly, so the check that button 8 is enabled does
               // not depend on the control sending it.
               SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(7, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 7)));
               EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 8)));
           },
           [](HWND dlg) { Click(dlg, 8); }});
    EXPECT_EQ(g_tempDriveConfirmed, 1);
    const size_t slash = oldName.find_last_of('\\');
    // Only the folder changes and the backslash is not doubled: D:\x\scan.tmp has its last one at
    // index 4, so \scan.tmp is appended to C:\windows\temp. The npos test keeps substr from
    // throwing on a name without a backslash.
    EXPECT_EQ(TransferFileName(), "C:\\windows\\temp" + oldName.substr(slash == std::string::npos ? 0 : slash));
    // Puts the old name back into the global setup, so the temporary path does not carry over to
    // later tests.
    std::strncpy(g_defaultFileSetup.FileName, oldName.c_str(), sizeof g_defaultFileSetup.FileName - 1);
}

// ---- Photographs ----

std::wstring Directory() {
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    return dir;
}

// The box's own rectangle of the screen into `file` (ImageMagick's import on the test display);
// the messages are pumped meanwhile, so the box keeps painting. False when no picture came.
bool Photograph(HWND dlg, const std::wstring& file) {
    // RDW_UPDATENOW paints the box and its children before the call returns, so the capture does
    // not start on a stale picture.
    RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    GetWindowRect(dlg, &r);
    // A margin round the box: an unmanaged window on the test display sits a caption's height
    // below where Wine reports it.
    InflateRect(&r, 10, 10);
    r.bottom += 24;
    // Clamped before the size is computed, so width and height match the corner actually used. A
    // box from (100, 50) to (400, 250) becomes (90, 40) to (410, 284), which gives the crop
    // 320x244+90+40.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    // Removes a picture from an earlier run; otherwise the existence check at the end could pass
    // on the old file.
    DeleteFileW(file.c_str());
    const std::string target = unixshell::UnixPath(file);
    char crop[64];
    std::snprintf(crop, sizeof crop, "%ldx%ld+%ld+%ld", r.right - r.left, r.bottom - r.top, r.left, r.top);
    // The picture is written under a temporary name and renamed only if import succeeded, so a
    // failed capture leaves nothing under the final name.
    const std::string script = "import -window root -crop " + std::string(crop) + " +repage '" + target +
                               ".part.png' && mv '" + target + ".part.png' '" + target + "'";
    return unixshell::RunShell(script) && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(SmallDialogs, EachBoxPhotographedInEnglishAndChinese) {
    const std::wstring dir = Directory() + L"\\..\\screenshots";
    // The result is ignored because the folder may exist already; if it cannot be made, the
    // captures fail and report it.
    CreateDirectoryW(dir.c_str(), nullptr);
    struct Box {
        const wchar_t* name;
        void (*run)(HWND);
    };
    // This local array hides the fixture's member of the same name, which the other tests use for
    // the message boxes shown.
    const Box boxes[] = {{L"infodlg", RunInfoDialog}, {L"languagedlg", RunLanguageDialog},
                         {L"custom_size", RunCustomSizeDialog}};
    const std::pair<uint16_t, const wchar_t*> languages[] = {{0, L"en"}, {6000, L"zh"}};
    // Colour mode makes the information box show its three channels in the picture.
    SelectMode(kModeColour);
    for (const auto& [base, suffix] : languages) {
        g_session.languageBase = base;
        ReloadScannerWindowTexts(window);
        for (const Box& b : boxes) {
            const std::wstring file = dir + L"\\" + b.name + L"_" + suffix + L".png";
            SCOPED_TRACE(unixshell::UnixPath(file));
            // The capture pumps messages, so further idle notices can arrive during the first
            // step. The driver ignores them while a step is running, which keeps the closing step
            // from running before the picture is taken.
            Drive(b.run, {[&](HWND dlg) { EXPECT_TRUE(Photograph(dlg, file)); },
                          [](HWND dlg) { SendMessageW(dlg, WM_CLOSE, 0, 0); }});
            EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
    g_session.languageBase = 0;
}

}  // namespace
