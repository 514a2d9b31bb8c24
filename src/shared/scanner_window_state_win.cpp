/*
 * Applies IdleButtonRule to the real buttons once a transfer has ended.
 */
#include <windows.h>

#include "shared/scanner_window_state.h"
#include "shared/session.h"

void ReenableAfterTransfer() {
    const auto window = static_cast<HWND>(g_session.scannerWindow);
    if (window == nullptr) return;
    // KillTimer merely fails for a timer that is not running, so this may be called whether or not
    // readiness was being polled.
    KillTimer(window, kTimerReady);
    g_window.commandsEnabled = 1;
    const IdleButtons buttons = IdleButtonRule();
    EnableWindow(GetDlgItem(window, kIdScan), buttons.scan);
    EnableWindow(GetDlgItem(window, kIdPrescan), buttons.prescan);
    EnableWindow(GetDlgItem(window, kIdCancel), buttons.cancel);
}
