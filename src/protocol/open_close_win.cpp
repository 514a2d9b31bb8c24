// MSG_OPENDS and MSG_CLOSEDS: binding to one host, the outside programs' notices, the I/O
// driver, the scanner's identification and everything released again at close.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquire/scan_messages.h"
#include "acquire/transfer_engine.h"
#include "acquire/transfer_state.h"
#include "device/identify.h"
#include "device/io_driver.h"
#include "imaging/preview_image.h"
#include "protocol/handlers.h"
#include "protocol/open_close.h"
#include "protocol/session_defaults.h"
#include "shared/clock.h"
#include "shared/command_blocks.h"
#include "shared/install_dir.h"
#include "shared/profile.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/transfer_setup.h"
#include "ui/hidden_window_win.h"

namespace {
constexpr UINT kMsgWatchOpening = 1224;
constexpr UINT kMsgWatchClosing = 1225;
constexpr UINT kMsgWatchOtherPackage = 1226;
constexpr UINT kMsgCompanionClosing = 1094;
constexpr uint32_t kWatchWaitMs = 3000;
constexpr DWORD kWatchTitleChars = 129;
constexpr wchar_t kWatchSection[] = L"Model Information";
constexpr wchar_t kOpenWatchDefault[] = L"R7M3150";
constexpr wchar_t kCloseWatchDefault[] = L"ORBALUX";
constexpr wchar_t kInterfaceService[] = L"QT418v";

std::wstring WatchWindowTitle(const wchar_t* fallback) {
    wchar_t title[kWatchTitleChars + 1] = {};
    const std::wstring file = WindowsDirectory() + L"\\watch.ini";
    GetPrivateProfileStringW(kWatchSection, L"Model", fallback, title, kWatchTitleChars + 1, file.c_str());
    return title;
}

// An empty title would find whichever untitled window comes first.
HWND WindowTitled(const std::wstring& title) {
    return title.empty() ? nullptr : FindWindowW(nullptr, title.c_str());
}

// A notice to an outside program's window, bounded: a hung window is given up on at once, a
// slow one after g_noticeTimeoutMs, and either way the open or close goes on.
void SendNotice(HWND window, UINT message) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, g_noticeTimeoutMs, &answer);
}

// A notice to an outside program, then the fixed wait it is given to react.
void NotifyAndWait(const std::wstring& title, UINT message) {
    if (const HWND window = WindowTitled(title)) SendNotice(window, message);
    BusyWait(kWatchWaitMs);
}

std::wstring PageWiseValue(const wchar_t* key, const wchar_t* fallback) {
    return ReadProfileValue(L"PageWise", key, fallback);
}

bool OtherScanPackageRunning() {
    const std::wstring package = PageWiseValue(L"Package", L"cover sensor");
    if (PageWiseValueSet(package) && WindowTitled(package) != nullptr) return true;
    const std::wstring title = OtherPackageTitle(PageWiseValue(L"Brand", L""), PageWiseValue(L"Model", L""), package);
    return WindowTitled(title) != nullptr;
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RunningOnNt() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL known = GetVersionExW(&version);
#pragma GCC diagnostic pop
    return known && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// The SCSI interface card's service; its absence or refusal does not matter.
void StopInterfaceService() {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    if (const SC_HANDLE service = OpenServiceW(manager, kInterfaceService, SERVICE_ALL_ACCESS)) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

}  // namespace

void OpenSource() {
    Succeed();
    if (g_session.state != kState300) {
        Fail(TWCC_MAXCONNECTIONS);
        return;
    }
    ReadLanguage();
    const std::wstring installDir = InstallDirectory();
    g_session.companionInstalled = !installDir.empty() && FileExists(installDir + L"UI.EXE");
    g_watchWindowTitle = WatchWindowTitle(kOpenWatchDefault);
    if (OtherScanPackageRunning()) NotifyAndWait(g_watchWindowTitle, kMsgWatchOtherPackage);
    NotifyAndWait(g_watchWindowTitle, kMsgWatchOpening);

    g_session.feederLoadedAsked = 0;
    g_session.reportEmptyFeeder = 1;
    // Left over from an earlier session, these would act on this one.
    g_session.feederHasPaper = 0;
    g_companionAskedClose = 0;
    g_cancelRequested = 0;
    g_session.imagePending = 0;

    if (g_session.hostBound) {
        Fail(TWCC_MAXCONNECTIONS);
        return;
    }
    if (!BindIoDriver()) {
        // Without a driver there is no scanner to find: the user hears it as the
        // identification would say it.
        ShowScanErrorOwnText(nullptr, str::kScannerNotFound);
        Fail(TWCC_OPERATIONERROR);
        return;
    }
    auto* data = static_cast<TW_IDENTITY*>(g_session.callData);
    std::memcpy(&g_session.sourceIdentity, data, sizeof(TW_IDENTITY));
    if (uint16_t why = 0; !IdentifyScanner(why)) {
        // The identification shows 201 with its own text, not the scan-time one.
        if (why == str::kScannerNotFound) {
            ShowScanErrorOwnText(nullptr, why);
        } else {
            ShowScanError(nullptr, why);
        }
        UnbindIoDriver();
        Fail(TWCC_OPERATIONERROR);
        return;
    }
    BindHost(*g_session.callOrigin);
    ResetSessionDefaults();
    std::memcpy(data, &g_session.sourceIdentity, sizeof(TW_IDENTITY));
    g_session.conditionCode = TWCC_SUCCESS;
    g_session.state = kState400;
}

void CloseSource() {
    Succeed();
    if (!StateIn(kState400, kState700)) {
        Fail(TWCC_SEQERROR);
        return;
    }
    g_session.conditionCode = TWCC_SUCCESS;
    UnbindHost();
    // An image the host left unfinished: scanner stopped, buffers and files released.
    AbortImageTransfer();
    FreePreviewImage();  // the next session previews afresh
    g_session.imagePending = 0;
    g_session.feederHasPaper = 0;
    const auto instance = static_cast<HINSTANCE>(g_session.instance);
    if (const auto window = static_cast<HWND>(g_session.scannerWindow)) {
        // The preview window is the scanner window's child and its timers go with it.
        DestroyWindow(window);
        UnregisterClassW(L"Preview", instance);
        g_session.scannerWindow = nullptr;
    }
    if (g_session.companionInstalled) {
        DestroyHiddenWindow();
    }
    if (IoDriverBound()) {
        SendCommand(g_blocks.stop.data(), cmd::kStop);
        UnbindIoDriver();
        if (RunningOnNt()) StopInterfaceService();
    }
    if (g_session.companionInstalled && !g_companionAskedClose && g_session.showUserInterface) {
        if (const auto companion = static_cast<HWND>(FindCompanionWindow())) {
            SendNotice(companion, kMsgCompanionClosing);
        }
    }
    NotifyAndWait(WatchWindowTitle(kCloseWatchDefault), kMsgWatchClosing);
    g_session.state = kState300;
}
