// Load Settings... and Save Settings... on the real scanner window: the menu command opens the
// modal dialog, whose own loop runs the steps of a case (each posted to the dialog, so that
// they run while the dialog is up and its loop dispatches them).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/unix_shell.h"
#include "scanner_window/window_fixture.h"
#include "shared/install_dir.h"
#include "shared/scanner_window_state.h"

namespace {

using namespace uibench;

// A message from the range that Windows leaves to applications, so it does not meet one of the
// dialog's system messages.
constexpr UINT kStep = WM_APP + 21;
using Step = std::function<void(HWND dialog)>;

// The dialog being driven and the steps still to run in it.
struct Driver {
    HWND owner = nullptr;
    HWND dialog = nullptr;
    // The procedure the dialog had before; messages other than kStep go on to it.
    WNDPROC dialogProc = nullptr;
    std::vector<Step> steps;
    size_t next = 0;
    HHOOK hook = nullptr;
};
// Hook and window procedures are given no pointer of the caller's, so the driver is global, and
// one dialog can be driven at a time.
Driver g_driver;

// Runs one step for each kStep. The next kStep is posted only after the step has returned, so
// steps do not nest, and the dialog's loop can serve other messages between them. If a step closed
// the dialog, the steps after it do not run, which RunDialog notices from the index.
LRESULT CALLBACK DrivenDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kStep) return CallWindowProcW(g_driver.dialogProc, dialog, message, wParam, lParam);
    if (g_driver.next < g_driver.steps.size()) {
        g_driver.steps[g_driver.next++](dialog);
        PostMessageW(dialog, kStep, 0, 0);
    } else {
        // Steps that left the dialog open: it is cancelled, so that the case ends.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

// Finds the dialog when it has been initialised and starts its steps.
LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // This kind of hook is called after the window procedure has dealt with the message, so the
    // dialog has already filled its controls. The owner test passes over dialogs of other windows,
    // and the null test keeps the first match.
    if (code == HC_ACTION && m->message == WM_INITDIALOG && g_driver.dialog == nullptr &&
        GetWindow(m->hwnd, GW_OWNER) == g_driver.owner) {
        g_driver.dialog = m->hwnd;
        g_driver.dialogProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DrivenDialog)));
        // Posted and not sent, so that the first step waits for the dialog's own modal loop.
        PostMessageW(m->hwnd, kStep, 0, 0);
    }
    return CallNextHookEx(g_driver.hook, code, wParam, lParam);
}

// The install directory without a trailing backslash, because InDir adds one itself.
std::wstring SettingsDir() {
    std::wstring dir = InstallDirectory();
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    return dir;
}
std::wstring InDir(const std::wstring& name) { return SettingsDir() + L"\\" + name; }

// A file that cannot be opened gives "<missing>", which sets it apart from an empty one.
std::string FileText(const std::wstring& path) {
    std::string text;
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

// Replaces an existing file. A failed ASSERT here leaves this helper only; the calling case goes
// on with the failure recorded.
void WriteText(const std::wstring& path, const std::string& text) {
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

// Files of the settings directory matching `pattern`.
std::vector<std::wstring> FilesLike(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(InDir(pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

// A control that is not there yields no count, and so an empty list.
std::vector<std::wstring> ListEntries(HWND dialog, int id) {
    std::vector<std::wstring> entries;
    const LRESULT n = SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t text[MAX_PATH] = {};
        SendDlgItemMessageW(dialog, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Compares without regard to case, as file names on Windows are.
bool Has(const std::vector<std::wstring>& entries, const std::wstring& name) {
    for (const auto& e : entries)
        if (_wcsicmp(e.c_str(), name.c_str()) == 0) return true;
    return false;
}

std::wstring TextOf(HWND dialog, int id) {
    wchar_t text[MAX_PATH] = {};
    GetDlgItemTextW(dialog, id, text, MAX_PATH);
    return text;
}

// Runs each case on an enabled scanner window, with the settings directory emptied before and
// after it.
class SettingsDialogs : public ScannerWindow {
protected:
    void SetUp() override {
        ScannerWindow::SetUp();
        // Cleared before the window opens, so that files of an earlier, broken-off run cannot
        // appear in the lists.
        ClearFiles();
        Enable();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        ClearFiles();
        ScannerWindow::TearDown();
    }
    // Deletes everything in the settings directory with these three extensions, so a case must not
    // count on such files of the installation.
    static void ClearFiles() {
        for (const std::wstring pattern : {L"*.PAR", L"*.TXT", L"*.tmp"}) {
            for (const auto& name : FilesLike(pattern)) {
                // DeleteFileW refuses a read-only file, so the attribute is taken off first.
                SetFileAttributesW(InDir(name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(InDir(name).c_str());
            }
        }
        // The saving case makes a directory of this name, which DeleteFileW cannot remove.
        RemoveDirectoryW(InDir(L"DIR.PAR").c_str());
    }

    // Menu command `id` with `steps` run in the dialog it opens; whether the dialog appeared.
    bool RunDialog(int id, std::vector<Step> steps) {
        // The driver must be complete before the hook is set, since the hook compares owners as
        // soon as a dialog is initialised.
        g_driver = Driver{window, nullptr, nullptr, std::move(steps), 0, nullptr};
        g_driver.hook = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
        // The command returns only when the modal dialog has ended, so the steps have had their
        // chance to run by the next line.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        UnhookWindowsHookEx(g_driver.hook);
        // This also fails when no dialog appeared, as the index is then still 0.
        EXPECT_EQ(g_driver.next, g_driver.steps.size()) << "every step ran: the dialog closed only after the last";
        const bool shown = g_driver.dialog != nullptr;
        EXPECT_FALSE(IsWindow(g_driver.dialog)) << "the dialog has closed";
        // Drops the steps, which may hold references to the variables of the case.
        g_driver = Driver{};
        return shown;
    }

    // Steps: the name typed into the box, the Load or Save button pressed.
    static Step Name(int box, const std::wstring& name) {
        // The name is captured by value, because the step runs after the expression that built it.
        return [box, name](HWND d) { SetDlgItemTextW(d, box, name.c_str()); };
    }
    static Step Click(int id) {
        // Sends the notification the button itself would send. It is handled before the step
        // returns, so the next step sees its result.
        return [id](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id))); };
    }
    static Step StillOpen(const char* why) {
        // The check proper is that this step runs at all: had the click before it closed the
        // dialog, RunDialog would count a step too few.
        return [why](HWND d) { EXPECT_TRUE(IsWindow(d)) << why; };
    }
    // Command 1088 opens the save dialog with its name box 608 and button 610; command 1087 opens
    // the load dialog with 508 and 510. True means that the dialog appeared, not that the file was
    // accepted, because a dialog left open is cancelled by the driver.
    bool Save(const std::wstring& name) { return RunDialog(1088, {Name(608, name), Click(610)}); }
    bool Load(const std::wstring& name) { return RunDialog(1087, {Name(508, name), Click(510)}); }

    LRESULT Selected(int list) const { return SendMessageW(Item(list), CB_GETCURSEL, 0, 0); }
};

// Saves one set of values, changes them all, and loads the file, so that a value which the load
// leaves out shows up as the changed one.
TEST_F(SettingsDialogs, ASavedSetLoadsBackIntoTheWindow) {
    SelectMode(kModeGrey);
    SelectUnit(3);
    Type(L"600");
    SetFrame({20, 30, 200, 260});
    g_settings.toneBlock.tone[kToneRed].brightness = -40;
    g_settings.toneBlock.tone[kToneMaster].gamma = 22;
    ASSERT_TRUE(RunDialog(1088, {[](HWND d) {
                                     EXPECT_EQ(g_window.modalActive, 1u) << "while the dialog is open";
                                     EXPECT_EQ(TextOf(d, 612), L"*.PAR");
                                     EXPECT_EQ(TextOf(d, 608), L"*.PAR");
                                     wchar_t title[64] = {};
                                     GetWindowTextW(d, title, 64);
                                     EXPECT_STREQ(title, L"Save Setting File");
                                     EXPECT_EQ(TextOf(d, 610), L"&Save");
                                 },
                                 Name(608, L"ROUND"), Click(610)}));
    EXPECT_EQ(g_window.modalActive, 0u);
    const std::string saved = FileText(InDir(L"ROUND.PAR"));
    // Position 0 means that the file begins with the section line.
    EXPECT_EQ(saved.find("[Corvane]\r\n"), 0u) << saved;
    EXPECT_NE(saved.find("ScanRes=600\r\n"), std::string::npos) << saved;
    // The numbers are left, top, right and bottom, each padded to three places and followed by a
    // space, so 20 takes two spaces after it and 200 one.
    EXPECT_NE(saved.find("Frame=20  30  200 260 \r\n"), std::string::npos) << saved;

    SelectMode(kModeColour);
    SelectUnit(0);
    Type(L"300");
    SetFrame({50, 60, 100, 120});
    g_settings.toneBlock.tone[kToneRed].brightness = 0;
    g_settings.toneBlock.tone[kToneMaster].gamma = 10;
    // The name is typed in small letters and without an extension, and still has to find
    // ROUND.PAR.
    ASSERT_TRUE(RunDialog(1087, {[](HWND d) {
                                     EXPECT_TRUE(Has(ListEntries(d, 505), L"ROUND.PAR")) << "the file list";
                                     EXPECT_EQ(TextOf(d, 510), L"&Load");
                                 },
                                 Name(508, L"round"), Click(510)}));
    EXPECT_EQ(Text(1025), L"600");
    EXPECT_EQ(GetScrollPos(Item(1024), SB_CTL), 600);
    EXPECT_EQ(GetScanRes(), 600);
    EXPECT_EQ(Selected(1022), 2) << "grey";
    EXPECT_EQ(g_settings.scanMode, kModeGrey);
    EXPECT_EQ(Selected(1037), 3) << "mm";
    EXPECT_EQ(Text(1031), Text(1032));
    const PreviewRect f = g_pointer.scanFrame;
    EXPECT_EQ(f.left, 20);
    EXPECT_EQ(f.top, 30);
    EXPECT_EQ(f.right, 200);
    EXPECT_EQ(f.bottom, 260);
    EXPECT_EQ(g_settings.toneBlock.tone[kToneRed].brightness, -40);
    EXPECT_EQ(g_settings.toneBlock.tone[kToneMaster].gamma, 22);
    wchar_t width[32];
    // The frame is 180 preview pixels wide; at 0.05 inches a pixel, for example, that would be 9
    // inches or 228.60 mm.
    std::swprintf(width, 32, L"%4.2f", (200 - 20) * g_scannerUi.inchesPerPixelX * 25.4);
    EXPECT_EQ(Text(1042), width) << "the size fields show the loaded frame in mm";
    EXPECT_EQ(g_window.modalActive, 0u);
}

// All refused names are tried in one dialog, which shows that a refusal leaves it usable. The
// files hold 900 and 800, so a resolution still at 300 means that neither was loaded.
TEST_F(SettingsDialogs, RefusedNamesLeaveTheDialogOpenAndTheSettingsAsTheyWere) {
    WriteText(InDir(L"KEEP.PAR"), "[Corvane]\r\nScanRes=900\r\n");
    WriteText(InDir(L"SCAN.TXT"), "[Corvane]\r\nScanRes=800\r\n");
    Type(L"300");
    EXPECT_TRUE(RunDialog(1087, {
        [](HWND d) {
            EXPECT_TRUE(Has(ListEntries(d, 505), L"KEEP.PAR"));
            EXPECT_FALSE(Has(ListEntries(d, 505), L"SCAN.TXT")) << "only settings files at first";
        },
        Name(508, L"SCAN.TXT"), Click(510), StillOpen("a TXT name is refused"),
        Name(508, L"..\\ORBALUX\\KEEP.PAR"), Click(510), StillOpen("a name with a path is refused"),
        Name(508, L"C:KEEP.PAR"), Click(510), StillOpen("a name with a drive is refused"),
        Name(508, L"MISSING"), Click(510), StillOpen("a file that is not there"),
        Name(508, L"SCAN.*"), Click(510), StillOpen("a wildcard extension lists"),
        [](HWND d) {
            // The wildcard extension widens the list and the filter to *.*, and the bare * further
            // down brings the settings files back.
            EXPECT_TRUE(Has(ListEntries(d, 505), L"SCAN.TXT")) << "every file of the directory";
            EXPECT_EQ(TextOf(d, 512), L"*.*");
        },
        Name(508, L"*"), Click(510), StillOpen("a wildcard name lists"),
        [](HWND d) { EXPECT_FALSE(Has(ListEntries(d, 505), L"SCAN.TXT")) << "the settings files again"; },
    }));
    EXPECT_EQ(GetScanRes(), 300);
    EXPECT_EQ(Text(1025), L"300");
    // The same file loads once its name is given plainly, so the refusals above were due to the
    // names and not to the file.
    EXPECT_TRUE(Load(L"KEEP"));
    EXPECT_EQ(GetScanRes(), 900) << "KEEP is KEEP.PAR";
}

// Feeds the load a file with a section name in small letters, an unknown mode, too many digits and
// a unit that is no number. A value that cannot be used must leave the setting as it was or be
// brought into range.
TEST_F(SettingsDialogs, ALoadedFileIsOutsideInput) {
    SelectMode(kModeGrey);
    WriteText(InDir(L"ODD.PAR"),
              "[corvane]\r\nScanMode=1015\r\nScanSource=2\r\nScanRes=99999\r\nUnitFlag=x\r\nFrame=5   6   999999999999\r\n");
    // The flag and its list are set to 2 beforehand, a value by which an untouched unit can be
    // told from one reset to 0.
    g_settings.unitFlag = 2;
    SendMessageW(Item(1037), CB_SETCURSEL, 2, 0);
    ASSERT_TRUE(Load(L"ODD.PAR"));
    EXPECT_EQ(g_settings.scanMode, kModeGrey) << "1015 is no mode";
    EXPECT_EQ(Selected(1022), 2);
    EXPECT_EQ(GetScanSource(), g_settings.feederPresent ? 2 : 0) << "without a feeder: reflective";
    // The first four digits of 99999 make 9999, which is then lowered to 9600.
    EXPECT_EQ(GetScanRes(), 9600) << "four digits read, within the highest resolution";
    EXPECT_EQ(g_settings.unitFlag, 2u) << "no number: the unit stays";
    // The smaller of the two is expected, so the check also holds where the preview is narrower
    // than 306.
    EXPECT_EQ(g_pointer.scanFrame.right, std::min<int32_t>(306, g_pointer.previewArea.right));
}

TEST_F(SettingsDialogs, SavingReplacesTheWholeFileOrNothing) {
    WriteText(InDir(L"OLD.PAR"), "[Other]\r\nKey=1\r\n[Corvane]\r\nExtra=5\r\n");
    // A name in small letters must replace OLD.PAR, and with it the foreign section and the extra
    // key.
    ASSERT_TRUE(Save(L"old.par"));
    const std::string replaced = FileText(InDir(L"OLD.PAR"));
    EXPECT_EQ(replaced.find("[Other]"), std::string::npos) << replaced;
    EXPECT_EQ(replaced.find("Extra"), std::string::npos) << replaced;
    EXPECT_EQ(replaced.find("[Corvane]\r\nLength Unit=0\r\n"), 0u) << replaced;

    // A file another program holds open cannot be replaced: it stays whole, and no piece of
    // the new one is left beside it.
    const std::string held = "[Corvane]\r\nScanRes=450\r\n";
    WriteText(InDir(L"HELD.PAR"), held);
    // Sharing for reading only keeps others from writing, deleting or renaming the file while this
    // handle is open.
    const HANDLE holder = CreateFileW(InDir(L"HELD.PAR").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Makes a directory with the very name that a later step tries to save to.
    CreateDirectoryW(InDir(L"DIR.PAR").c_str(), nullptr);
    EXPECT_TRUE(RunDialog(1088, {Name(608, L"HELD"), Click(610), StillOpen("the save failed"),
                                 Name(608, L"DIR.PAR"), Click(610), StillOpen("a directory is no file"),
                                 Name(608, L"..\\ESCAPE"), Click(610), StillOpen("no path in the name"),
                                 Name(608, L"SCAN.*"), Click(610), StillOpen("no wildcards when saving")}));
    // Closed after the dialog has ended, and before TearDown has to delete the file.
    CloseHandle(holder);
    EXPECT_EQ(FileText(InDir(L"HELD.PAR")), held);
    EXPECT_TRUE(FilesLike(L"*.tmp").empty());
    // The name with a path would have ended up one level above the settings directory.
    EXPECT_EQ(GetFileAttributesW((SettingsDir() + L"\\..\\ESCAPE.PAR").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A name that would load is typed before both ways of leaving, so a resolution of 900 would show
// that the cancelled dialog had loaded it. The current directory is compared across both dialogs.
TEST_F(SettingsDialogs, CancelLoadsNothingAndTheProcessKeepsItsDirectory) {
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    WriteText(InDir(L"SET.PAR"), "[Corvane]\r\nScanRes=900\r\n");
    Type(L"300");
    EXPECT_TRUE(RunDialog(1087, {Name(508, L"SET"), Click(511)}));
    EXPECT_EQ(GetScanRes(), 300);
    EXPECT_TRUE(RunDialog(1087, {Name(508, L"SET"), [](HWND d) { SendMessageW(d, WM_CLOSE, 0, 0); }}));
    EXPECT_EQ(GetScanRes(), 300) << "closing by the system menu is Cancel";
    wchar_t after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(after, before);
}

// The save dialog in English and Chinese, for a person to look at: ImageMagick's import of the
// whole display, the messages served meanwhile.
void Photograph(const std::wstring& shot) {
    // The old picture goes first, so that finding the file afterwards proves it was taken now.
    DeleteFileW(shot.c_str());
    ASSERT_TRUE(unixshell::RunShell("import -window root '" + unixshell::UnixPath(shot) + "'"));
    EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES) << "the screenshot was written";
}

TEST_F(SettingsDialogs, TheSaveDialogInEnglishAndChinese) {
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    const std::wstring shots = std::wstring(dir) + L"\\..\\screenshots";
    // Fails when the directory is already there, which is as good.
    CreateDirectoryW(shots.c_str(), nullptr);
    for (const auto& [base, name, save] :
         {std::tuple{uint16_t{0}, L"settings_en.png", L"&Save"}, std::tuple{uint16_t{6000}, L"settings_zh.png", L"儲存(&S)"}}) {
        SCOPED_TRACE(base);
        // The window is closed and enabled again around the change of language base, so that it is
        // built with the new one.
        CloseWindowOfTest();
        g_session.languageBase = base;
        Enable();
        ASSERT_NE(window, nullptr);
        const std::wstring shot = shots + L"\\" + name;
        // Plain variables for the step to capture, since C++17 does not let a lambda capture a
        // structured binding.
        const std::wstring saveText = save;
        // Capturing by reference is sound because RunDialog returns only after the dialog has gone
        // and its steps are dropped. No step closes the dialog, so the driver cancels it.
        EXPECT_TRUE(RunDialog(1088, {[&](HWND d) {
                                         EXPECT_EQ(TextOf(d, 610), saveText);
                                         ShowWindow(d, SW_SHOW);
                                         // Paints at once: the picture is taken inside this step,
                                         // before the dialog's loop could get to a paint message.
                                         UpdateWindow(d);
                                         Photograph(shot);
                                     }}));
    }
}

}  // namespace
