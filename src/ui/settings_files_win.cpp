// Load Settings... and Save Settings...: the two file dialogs, the reading and writing of a
// settings file, and the loaded set applied to the scanner window.
#include "ui/settings_files_win.h"

#include <algorithm>
#include <string>

#include "imaging/preview_image.h"
#include "imaging/tone_tables.h"
#include "shared/install_dir.h"
#include "shared/profile.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "ui/preview_window_win.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/scanner_window_win.h"
#include "ui/settings_file.h"

namespace {

using settings_file::NameOutcome;
using settings_file::SettingsSet;

constexpr int kLoadSettings = 1087;
constexpr int kSaveSettings = 1088;
constexpr COLORREF kGrey = RGB(192, 192, 192);

// Menu items whose marks show a loaded set.
constexpr UINT kAutoExposureItem = 1205;
constexpr UINT kDeMoireItem = 1206;
constexpr UINT kFilterFirstItem = 1207;  // + FilterMode
constexpr UINT kFilterLastItem = 1214;
constexpr UINT kOutputNoneItem = 1201;
constexpr UINT kOutputMonitorBase = 1310;  // + OutputMode 1 ... 11
constexpr UINT kOutputLastItem = 1321;

// The controls of one dialog: the load dialog's are 500 + n, the save dialog's 600 + n.
struct DialogIds {
    int base;
    int Id(int n) const { return base + n; }
    int FileList() const { return Id(5); }
    int DirList() const { return Id(6); }
    int NameBox() const { return Id(8); }
    int CurrentDir() const { return Id(9); }
    int Pattern() const { return Id(12); }
    int Button() const { return Id(10); }
    int Cancel() const { return Id(11); }
};

// Labels and buttons with the offset of their text from the dialog's title string.
constexpr std::pair<int, uint16_t> kTexts[] = {{3, 1}, {0, 2}, {1, 3}, {4, 4}, {2, 5}, {10, 6}, {11, 7}};
constexpr int kPlaceholders[] = {13, 14, 15};
constexpr UINT kDirectoryListing = DDL_DRIVES | DDL_DIRECTORY | DDL_EXCLUSIVE;

struct DialogContext {
    bool saving;
    DialogIds ids;
    PreviewRect area;   // handed over for the writer: the preview area and the frame
    PreviewRect frame;
    HBRUSH brush = nullptr;
    std::wstring directoryBefore;  // the process's, given back when the dialog closes
};

// Set when the load dialog opens, cleared by Cancel and a refused load, set by a successful one.
bool g_loaded = false;

HINSTANCE Instance() { return static_cast<HINSTANCE>(g_session.instance); }

std::wstring CurrentDirectory() {
    wchar_t dir[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    return n > 0 && n < MAX_PATH ? std::wstring(dir, n) : std::wstring();
}

std::string SectionName() { return ToAnsi(ModelSectionName()); }

uint16_t FrameEdge(int32_t v) { return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 0xFFFF)); }

SettingsSet CurrentSet(const PreviewRect& frame) {
    SettingsSet set{};
    set.settings = g_settings;
    set.frame = {FrameEdge(frame.left), FrameEdge(frame.top), FrameEdge(frame.right), FrameEdge(frame.bottom)};
    set.scanRes = GetScanRes();
    set.velocity = GetVelocity();
    set.scanSource = GetScanSource();
    return set;
}

void Commit(const SettingsSet& set) {
    g_settings = set.settings;
    SetSettingsFrame(set.frame);
    SetScanRes(set.scanRes);
    SetVelocity(set.velocity);
    SetScanSource(set.scanSource);
}

// ---- The file ----

// The whole file, if it opens and is no larger than a settings file can be.
bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              size.QuadPart <= static_cast<LONGLONG>(settings_file::kMaxFileBytes);
    if (ok) {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                               got == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

// The whole text goes to a fresh file beside the target, which then takes the target's name:
// a failure on the way leaves the old file as it was, never a part of the new one.
bool ReplaceWholeFile(const std::wstring& path, const std::string& text) {
    const std::wstring dir = path.substr(0, path.rfind(L'\\') + 1);
    wchar_t temp[MAX_PATH] = {};
    if (dir.empty() || dir.size() >= MAX_PATH - 14 || GetTempFileNameW(dir.c_str(), L"par", 0, temp) == 0) return false;
    const HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        DWORD written = 0;
        ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
             written == text.size() && FlushFileBuffers(file);
        CloseHandle(file);
    }
    ok = ok && MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp);
    return ok;
}

// ---- The dialogs ----

std::wstring NameBoxText(HWND dialog, const DialogIds& ids) {
    wchar_t text[settings_file::kMaxNameChars + 1] = {};
    GetDlgItemTextW(dialog, ids.NameBox(), text, static_cast<int>(std::size(text)));
    return text;
}

void ListFiles(HWND dialog, const DialogIds& ids, const std::wstring& pattern) {
    wchar_t spec[MAX_PATH] = {};
    pattern.copy(spec, MAX_PATH - 1);
    DlgDirListW(dialog, spec, ids.FileList(), 0, DDL_READWRITE);
    SetDlgItemTextW(dialog, ids.Pattern(), pattern.c_str());
}

// Lists the subdirectories and drives of `directory` (ending in a backslash, or a drive as "C:"),
// which becomes the current directory.
bool ListDirectories(HWND dialog, const DialogIds& ids, const std::wstring& directory) {
    wchar_t spec[MAX_PATH] = {};
    (directory + L"*.*").copy(spec, MAX_PATH - 1);
    return DlgDirListW(dialog, spec, ids.DirList(), ids.CurrentDir(), kDirectoryListing) != 0;
}

void ResetPattern(HWND dialog, const DialogIds& ids) {
    const std::wstring pattern(settings_file::kPattern);
    SetDlgItemTextW(dialog, ids.NameBox(), pattern.c_str());
    ListFiles(dialog, ids, pattern);
}

void SelectedFileToNameBox(HWND dialog, const DialogIds& ids) {
    wchar_t name[settings_file::kMaxNameChars + 1] = {};
    if (SendDlgItemMessageW(dialog, ids.FileList(), LB_GETCURSEL, 0, 0) == LB_ERR) return;
    DlgDirSelectExW(dialog, name, static_cast<int>(std::size(name)), ids.FileList());
    SetDlgItemTextW(dialog, ids.NameBox(), name);
}

bool Load(const std::wstring& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    SettingsSet set = CurrentSet(g_pointer.scanFrame);
    settings_file::ReadSettingsText(bytes, SectionName(), set);
    Commit(set);
    return true;
}

bool Save(const DialogContext& c, const std::wstring& path) {
    const int32_t fullHeight = static_cast<int32_t>(g_scannerUi.bedLengthInches * 36.0 * (g_scannerUi.previewShrunk ? 7.0 / 8.0 : 1.0));
    const std::string text = settings_file::WriteSettingsText(CurrentSet(c.frame), SectionName(),
                                                              {c.area.bottom - c.area.top, fullHeight});
    return ReplaceWholeFile(path, text);
}

// The Load or Save button, or a double click on a file: true when the dialog may end.
bool Attempt(HWND dialog, const DialogContext& c) {
    const settings_file::NameResult name =
        settings_file::ResolveSettingsName(CurrentDirectory(), NameBoxText(dialog, c.ids), !c.saving);
    switch (name.outcome) {
        case NameOutcome::kTooLong: MessageBeep(MB_OK); return false;
        case NameOutcome::kListFiles: ListFiles(dialog, c.ids, name.pattern); return false;
        case NameOutcome::kRefused: break;
        case NameOutcome::kFile:
            if (c.saving) return Save(c, name.path);
            g_loaded = Load(name.path);
            return g_loaded;
    }
    if (!c.saving) g_loaded = false;
    return false;
}

void DirectoryChosen(HWND dialog, const DialogIds& ids) {
    wchar_t chosen[MAX_PATH] = {};
    if (!DlgDirSelectExW(dialog, chosen, MAX_PATH, ids.DirList())) return;  // not a directory or drive
    ListDirectories(dialog, ids, chosen);
    ResetPattern(dialog, ids);
}

void InitDialog(HWND dialog, DialogContext& c) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&c));
    c.brush = CreateSolidBrush(kGrey);
    c.directoryBefore = CurrentDirectory();
    SetFocus(dialog);
    const std::wstring dir = InstallDirectory();
    // Where the install directory cannot be listed, the lists show where the process is.
    if (dir.empty() || !ListDirectories(dialog, c.ids, dir)) ListDirectories(dialog, c.ids, L"");
    ResetPattern(dialog, c.ids);
    for (const int n : kPlaceholders) ShowWindow(GetDlgItem(dialog, c.ids.Id(n)), SW_HIDE);
    const uint16_t title = c.saving ? str::kSaveSettingsTitle : str::kLoadSettingsTitle;
    SetWindowTextW(dialog, LoadText(title).c_str());
    for (const auto& [n, offset] : kTexts) SetDlgItemTextW(dialog, c.ids.Id(n), LoadText(title + offset).c_str());
}

void Paint(HWND dialog, const DialogContext& c) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(dialog, &ps);
    for (const int n : kPlaceholders) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, c.ids.Id(n)), &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        DrawEtchedBorder(dc, r);
    }
    EndPaint(dialog, &ps);
}

void Close(HWND dialog, const DialogContext& c, INT_PTR result) {
    if (!c.saving && result == 0) g_loaded = false;
    EndDialog(dialog, result);
}

void Command(HWND dialog, DialogContext& c, int id, WORD notification) {
    const DialogIds& ids = c.ids;
    if (id == ids.FileList()) {
        if (notification == LBN_SELCHANGE || notification == LBN_DBLCLK) SelectedFileToNameBox(dialog, ids);
        if (notification == LBN_DBLCLK && Attempt(dialog, c)) Close(dialog, c, 1);
    } else if (id == ids.DirList()) {
        if (notification == LBN_DBLCLK) DirectoryChosen(dialog, ids);
    } else if (id == ids.Button() || id == IDOK) {
        SelectedFileToNameBox(dialog, ids);
        if (Attempt(dialog, c)) Close(dialog, c, 1);
    } else if (id == ids.Cancel() || id == IDCANCEL) {
        Close(dialog, c, 0);
    }
}

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<DialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        InitDialog(dialog, *reinterpret_cast<DialogContext*>(lParam));
        return FALSE;  // the focus was given to the dialog
    }
    if (c == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND: Command(dialog, *c, LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_CLOSE: Close(dialog, *c, 0); return TRUE;
        case WM_PAINT: Paint(dialog, *c); return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            SetBkColor(reinterpret_cast<HDC>(wParam), kGrey);
            return reinterpret_cast<INT_PTR>(c->brush);
        case WM_DESTROY:
            if (c->brush) DeleteObject(c->brush);
            c->brush = nullptr;
            if (!c->directoryBefore.empty()) SetCurrentDirectoryW(c->directoryBefore.c_str());
            return FALSE;
        default: return FALSE;
    }
}

// ---- The loaded set on the window ----

void CheckOneOf(HMENU menu, UINT first, UINT last, UINT checked) {
    for (UINT id = first; id <= last; ++id) CheckMenuItem(menu, id, MF_BYCOMMAND | (id == checked ? MF_CHECKED : MF_UNCHECKED));
}

void ApplyLoadedSet(HWND window) {
    // The record holds the file's values now; the window's controls follow them.
    const SettingsSet loaded = CurrentSet(g_pointer.scanFrame);
    const SettingsFrame frame = GetSettingsFrame();
    SendDlgItemMessageW(window, ctl::kUnitList, CB_SETCURSEL, std::min<uint32_t>(loaded.settings.unitFlag, 3), 0);
    ShowResolutionOf(window, loaded.scanRes);

    // The source: film or the reflective bed, with the bed and the preview they have.
    if (g_settings.transparencyUnitPresent) {
        const int choice = loaded.scanSource == 1 ? (loaded.settings.slideKit == 2 ? cmd_id::kNegative : cmd_id::kPositive)
                                                  : cmd_id::kReflective;
        SendMessageW(window, WM_COMMAND, choice, 0);
    }

    // The mode as if chosen in its list: its menu entries, filters and preview follow.
    const uint16_t mode = loaded.settings.scanMode;
    SendDlgItemMessageW(window, ctl::kScanModeList, CB_SETCURSEL, mode - kModeLineArt, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(ctl::kScanModeList, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, ctl::kScanModeList)));
    SetScanRes(loaded.scanRes);
    g_pointer.scanFrame = {frame.left, frame.top, frame.right, frame.bottom};
    ClipFrameToPreviewArea();

    const HMENU menu = GetMenu(window);
    if (menu) {
        SetFilterMode(window, g_settings.filterMode);
        CheckOneOf(menu, kFilterFirstItem, kFilterLastItem, kFilterFirstItem + g_settings.filterMode);
        CheckMenuItem(menu, kDeMoireItem, MF_BYCOMMAND | (g_settings.deMoire ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(menu, kAutoExposureItem, MF_BYCOMMAND | (g_settings.autoExposure ? MF_CHECKED : MF_UNCHECKED));
        const UINT output = g_settings.outputMode == 0 ? kOutputNoneItem : kOutputMonitorBase + g_settings.outputMode;
        CheckOneOf(menu, kOutputNoneItem, kOutputNoneItem, output);
        CheckOneOf(menu, kOutputMonitorBase + 1, kOutputLastItem, output);
    }

    UpdateSizeDisplay();
    UpdateCurrentBatchJob();
    RequestToneTablesRebuild();  // the set brought its own tone values
    RedrawPreviewOrLock(window);
}

}  // namespace

bool RunSettingsFileCommand(HWND window, int id) {
    if (id != kLoadSettings && id != kSaveSettings) return false;
    const bool saving = id == kSaveSettings;
    DialogContext context{saving, DialogIds{saving ? 600 : 500}, g_pointer.previewArea, g_pointer.scanFrame,
                          nullptr, {}};
    const bool chinese = CurrentLanguageIndex() == 6;
    const wchar_t* name = saving ? (chinese ? L"SAVE_SET_C" : L"SAVE_SET") : (chinese ? L"LOAD_SET_C" : L"LOAD_SET");
    if (!saving) g_loaded = true;
    g_window.modalActive = 1;
    const INT_PTR result =
        DialogBoxParamW(Instance(), name, window, SettingsDialogProc, reinterpret_cast<LPARAM>(&context));
    g_window.modalActive = 0;
    if (!saving && result == 1 && g_loaded) ApplyLoadedSet(window);
    return true;
}
