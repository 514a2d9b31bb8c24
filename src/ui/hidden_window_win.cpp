#include "ui/hidden_window_win.h"

#include <windows.h>

#include <string>

#include "acquire/preview_request.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/scan_start.h"
#include "shared/install_dir.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "ui/progress_dialog_win.h"

namespace {

constexpr wchar_t kClassName[] = L"HiddenWnd";
constexpr wchar_t kCompanionFile[] = L"\\TWAIN_32\\ORBALUX\\UI.EXE";

HWND g_hidden = nullptr;

HINSTANCE Module() { return static_cast<HINSTANCE>(g_session.instance); }

// The companion program itself; a missing or broken file leaves the window without it.
void StartCompanion() {
    const std::wstring program = WindowsDirectory() + kCompanionFile;
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

void CompanionScan(HWND hidden, WPARAM w) {
    const uint32_t n = LOWORD(w);
    const bool batch = n != 0;
    g_window.batchMode = batch ? 1 : 0;
    if (batch && g_newBatchDue) {
        g_batchJobCount = static_cast<int32_t>(n);
        g_window.currentBatchJob = 0;
        g_newBatchDue = 0;
    }
    if (batch) {
        ++g_window.currentBatchJob;
        if (static_cast<int64_t>(g_batchJobCount) < static_cast<int64_t>(g_window.currentBatchJob)) g_newBatchDue = 1;
    }
    const bool inBatch = batch && static_cast<int64_t>(g_batchJobCount) >= static_cast<int64_t>(g_window.currentBatchJob);
    if (!inBatch && batch) return;  // the index has passed the count
    const HWND dialog = OpenProgressDialog(hidden);
    if (dialog != nullptr) SendMessageW(dialog, kMsgProgressLines, 0, 0);
    StartCompanionScan(hidden);
}

void CompanionPreview(HWND hidden) {
    const HWND dialog = OpenProgressDialog(hidden);
    if (dialog != nullptr) {
        SendMessageW(dialog, kMsgProgressText, str::kProgressPrescanning, 0);
        SendMessageW(dialog, kMsgProgressValue, 0, 0);
    }
    const SourceSelection selection{0, 0, static_cast<uint16_t>(g_settings.feederInUse() ? 3 : 0)};
    // A failed preview has shown its box, which closed the dialog.
    if (!RequestPreviewScan(hidden, selection, false)) return;
    if (const auto companion = static_cast<HWND>(FindCompanionWindow()))
        PostMessageW(companion, kMsgPreviewTaken, 0, 0);
    CloseProgressWindow();
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CREATE:
            if (!g_panelOfficeScan) StartCompanion();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(w) == WA_ACTIVE) {
                if (const auto companion = static_cast<HWND>(FindCompanionWindow())) BringWindowToTop(companion);
            }
            return 0;
        case kMsgCompanionScan: CompanionScan(window, w); return 0;
        case kMsgCompanionPreview: CompanionPreview(window); return 0;
        case kMsgCompanionClose:
            g_companionAskedClose = 1;
            RequestCloseSource();
            return 0;
        case kMsgScanWithoutUI: PrepareScanWithoutUI(); return 0;
        case WM_DESTROY:
            if (g_hidden == window) g_hidden = nullptr;
            return 0;
        default: return DefWindowProcW(window, message, w, l);
    }
}

bool RegisterHiddenClass() {
    WNDCLASSW existing{};
    if (GetClassInfoW(Module(), kClassName, &existing)) return true;
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hInstance = Module();
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
}

}  // namespace

uint32_t g_companionAskedClose;

void* CreateHiddenWindow() {
    if (g_hidden != nullptr) return g_hidden;
    if (!RegisterHiddenClass()) return nullptr;
    g_hidden = CreateWindowW(kClassName, kClassName, WS_THICKFRAME, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, Module(), nullptr);
    return g_hidden;
}

void* HiddenWindow() { return g_hidden; }

void DestroyHiddenWindow() {
    if (g_hidden != nullptr) DestroyWindow(g_hidden);
    g_hidden = nullptr;
    UnregisterClassW(kClassName, Module());
}
