// Enabling and disabling the data source: the scanner window, the companion's hidden
// window, or the scan without user interface.
#include <windows.h>

#include "acquire/scan_start.h"
#include "acquire/transfer_state.h"
#include "device/identify.h"
#include "protocol/handlers.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"
#include "ui/hidden_window_win.h"
#include "ui/batch_list_win.h"
#include "ui/scanner_window_win.h"

void EnableUserInterface() {
    Succeed();
    if (g_session.state != kState400) {
        Fail(TWCC_SEQERROR);
        return;
    }
    auto& ui = *static_cast<TW_USERINTERFACE*>(g_session.callData);
    g_session.conditionCode = TWCC_SUCCESS;
    g_hostParentWindow = ui.hParent;
    g_session.showUserInterface = ui.ShowUI;
    if (!ui.ShowUI) {
        StartScanWithoutUI();  // its MSG_XFERREADY moves the session on
        return;
    }
    if (g_session.companionInstalled) {
        if (CreateHiddenWindow() == nullptr) {
            Fail(TWCC_LOWMEMORY);
            return;
        }
        g_session.state = kState500;
        return;
    }
    if (const auto window = static_cast<HWND>(g_session.scannerWindow)) {
        ShowScannerWindowAgain(window);
        if (!g_window.commandsEnabled) ReenableAfterTransfer();
        g_session.state = kState500;
        return;
    }
    const HWND window = CreateScannerWindow();
    if (window == nullptr) {
        Fail(TWCC_LOWMEMORY);
        return;
    }
    g_session.scannerWindow = window;
    ui.ModalUI = 1;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    g_session.state = kState500;
}

void DisableUserInterface() {
    Succeed();
    if (!StateIn(kState500, kState700)) {
        Fail(TWCC_SEQERROR);
        return;
    }
    // The call carries no structure for some hosts: then the window stays as it is.
    const auto* ui = static_cast<const TW_USERINTERFACE*>(g_session.callData);
    if (ui != nullptr && ui->ShowUI == 0 && g_session.scannerWindow != nullptr) {
        HideScannerWindow(static_cast<HWND>(g_session.scannerWindow));
    }
    // A batch run stops with the image the host has: the jobs after it are cancelled.
    EndBatchRunForHost();
    // Back in 400 no image can be transferred any more: release a planned or running one.
    AbortImageTransfer();
    g_session.imagePending = 0;
    g_session.state = kState400;
}
