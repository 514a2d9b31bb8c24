#include <windows.h>

#include "acquire/message_pump.h"
#include "acquire/transfer_engine.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"

bool PumpMessages(EscKey esc) {
    const bool escape = PumpPendingMessages(esc);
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
    // The job list ends its run (the rest cancelled, batch mode kept); without a list there is
    // no run to keep and batch mode goes.
    if (batch == BatchOnCancel::kAlwaysEnds || !g_session.companionInstalled) {
        if (!EndRunningBatch()) g_window.batchMode = 0;
    }
}

void CancelTransfer() {
    g_session.returnCode = TWRC_CANCEL;
    ReenableAfterCancel(BatchOnCancel::kEndsUnlessCompanion);
}
