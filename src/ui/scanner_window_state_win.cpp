/*
 * Gives the scanner window its commands back: it stops the ready timer, then enables Scan, Cancel
 * and, unless the feeder is selected, Prescan.
 */
#include <windows.h>

#include "protocol/scan_settings.h"
#include "protocol/session.h"
#include "ui/scanner_window_state.h"

void ReenableAfterTransfer() {
    const auto window = static_cast<HWND>(g_session.scannerWindow);
    if (window == nullptr) return;
    KillTimer(window, kTimerReady);
    g_window.commandsEnabled = 1;
    EnableWindow(GetDlgItem(window, kIdScan), TRUE);
    EnableWindow(GetDlgItem(window, kIdCancel), TRUE);
    if (!(g_settings.feederPresent && g_settings.feederSelected)) EnableWindow(GetDlgItem(window, kIdPrescan), TRUE);
}
