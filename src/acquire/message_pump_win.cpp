#include <windows.h>

#include "acquire/message_pump.h"
#include "acquire/transfer_engine.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"

namespace {
constexpr WPARAM kEscape = 27;

bool IsEsc(const MSG& msg, EscKey esc) {
    if (msg.wParam != kEscape) return false;
    switch (esc) {
        case EscKey::kCancelsScan: return msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
        case EscKey::kStopsFilter: return msg.message == WM_KEYDOWN;
        case EscKey::kNotWatched: return false;
    }
    return false;
}
}  // namespace

bool PumpMessages(EscKey esc) {
    bool escape = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsEsc(msg, esc)) escape = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (esc == EscKey::kCancelsScan) {
        if (escape) g_cancelRequested = 1;
        return g_cancelRequested != 0;
    }
    return escape;
}

void ReenableAfterCancel(BatchOnCancel batch) {
    const bool wasBusy = !g_window.commandsEnabled;
    if (wasBusy) {
        ReenableAfterTransfer();
        g_window.commandsEnabled = 1;  // also while no scanner window exists
    }
    if (batch == BatchOnCancel::kAlwaysEnds || (wasBusy && !g_session.companionInstalled)) g_window.batchMode = 0;
}
