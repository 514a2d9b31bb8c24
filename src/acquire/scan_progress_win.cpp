/*
 * Shows the line count in g_acq.progressLines on the scanner window's bar and, if it is open, the
 * progress dialog, and picks the message for the processing stage. BeginScanProgress resets the
 * count before showing it; ShowScanProgress only reads it, so callers must advance it first.
 */
#include <windows.h>

#include "acquire/acquisition.h"
#include "acquire/scan_progress.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/string_ids.h"

void ShowScanProgress(uint16_t messageId, ProgressTexts texts) {
    UpdateScanProgress(g_session.scannerWindow, g_progressArea, g_acq.progressLines, messageId);
    const auto dialog = static_cast<HWND>(g_progressWindow);
    if (dialog == nullptr) return;
    if (texts != ProgressTexts::kCountOnly) SendMessageW(dialog, kMsgProgressText, messageId, 0);
    if (texts == ProgressTexts::kBoth) SendMessageW(dialog, kMsgProgressSecondText, str::kProgressEscToAbort, 0);
    SendMessageW(dialog, kMsgProgressLines, g_acq.progressLines, 0);
}

void BeginScanProgress() {
    g_acq.progressLines = 0;
    ShowScanProgress(str::kProgressScanning, ProgressTexts::kBoth);
}

uint16_t ProcessingMessage(ProcessingStage stage) {
    // A grey scan with an output mode counts as correction right after the scan, but not while
    // strips are read back.
    const bool correction =
        g_settings.outputMode != 0 && (stage == ProcessingStage::kAfterScan || g_settings.scanMode == kModeColour);
    if (correction) return str::kProgressCorrection;
    return g_settings.deMoire ? str::kProgressDeMoireAndProcessing : str::kProgressImageProcessing;
}

void ClearScanProgress() { ClearProgressArea(g_session.scannerWindow); }
