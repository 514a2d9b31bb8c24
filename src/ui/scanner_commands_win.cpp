// The scanner window's Scan, Prescan and Cancel commands, closing the window, and its timed
// duties: readiness polling after a preview or a transfer, and the batch step.
#include <windows.h>

#include "acquire/preview_request.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/transfer_buffers.h"
#include "acquire/transfer_engine.h"
#include "acquire/transfer_state.h"
#include "device/identify.h"
#include "device/io_driver.h"
#include "imaging/colour_tables.h"
#include "imaging/frame_balance.h"
#include "imaging/preview_image.h"
#include "shared/clock.h"
#include "shared/command_blocks.h"
#include "shared/profile.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "ui/batch_list_win.h"
#include "ui/preview_window_win.h"
#include "ui/scan_window.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/scanner_window_win.h"

namespace {

uint32_t g_previewReadyStart;  // tick at which timer 99 began

bool FeederInUse() { return g_settings.feederInUse(); }

void EnableItem(HWND window, int id, bool on) { EnableWindow(GetDlgItem(window, id), on ? TRUE : FALSE); }

void SetButtons(HWND window, bool scan, bool prescan, bool cancel) {
    EnableItem(window, kIdScan, scan);
    EnableItem(window, kIdPrescan, prescan);
    EnableItem(window, kIdCancel, cancel);
}

// The commands are usable again: Scan, Cancel and (unless the feeder is in use) Prescan.
void MarkReady(HWND window) {
    g_window.commandsEnabled = 1;
    SetButtons(window, true, !FeederInUse(), true);
}

void SendStop() { SendCommand(g_blocks.stop.data(), cmd::kStop); }


// A transfer holds the buffers, the spool and the scanner: state 600 or 700 with an image.
bool TransferUnderway() {
    return (g_session.state == kState600 || g_session.state == kState700) && g_session.imagePending;
}

// Cancel and Close while a transfer runs: the transfer's own clean-up ends it. Inside a
// transfer call the loops see the request at their next pump and end with TWRC_CANCEL, after
// which the host is asked to close; between calls the host is asked at once, and its disable
// and close release the image.
void CancelUnderwayTransfer() {
    if (g_session.callDepth > 0) {
        g_cancelRequested = 1;
        g_window.closeAfterCancel = 1;
        return;
    }
    RequestCloseSource();
}

void KillReadinessTimers(HWND window) {
    KillTimer(window, kTimerReady);
    KillTimer(window, kTimerPreviewReady);
}

void PollReadiness(HWND window, UINT_PTR timer, uint32_t start) {
    // After a transfer the scanner has a ready test of its own; after a preview it is asked
    // with test unit ready.
    const bool afterTransfer = timer == kTimerReady;
    Block& block = afterTransfer ? g_blocks.readyAfterTransfer : g_blocks.testUnitReady;
    const uint16_t status = SendCommand(block.data(), afterTransfer ? cmd::kReadyAfterTransfer : cmd::kTestUnitReady);
    if (status != kStatusGood && !DeadlinePassed(start, kReadyDeadlineMs)) return;
    KillTimer(window, timer);
    MarkReady(window);
}

void StartPreviewReadiness(HWND window) {
    StartMarchingAnts();
    g_previewReadyStart = TickNow();
    SetTimer(window, kTimerPreviewReady, kPreviewReadyPollMs, nullptr);
}

}  // namespace

void TimerTick(HWND window, WPARAM timer) {
    switch (timer) {
        case kTimerReady: PollReadiness(window, kTimerReady, g_window.readyDeadlineStart); break;
        case kTimerPreviewReady: PollReadiness(window, kTimerPreviewReady, g_previewReadyStart); break;
        case kTimerBatch:
            // Only a run in progress goes on: a late tick must not start the jobs again.
            if (BatchRunInProgress() && g_window.currentBatchJob <= BatchJobCount()) {
                SendMessageW(window, WM_COMMAND, kIdScan, 0);
            } else {
                KillTimer(window, kTimerBatch);
            }
            break;
        default: break;
    }
}

void ScanCommand(HWND window) {
    // 1. A batch scan takes its next job from the batch list; without one nothing happens.
    if (g_window.batchMode) {
        if (!TakeNextBatchJob(window)) return;
        RefreshFrameBalance();
    }
    // 2. Warm-up, without processing messages.
    RepaintStatusFrames(window);
    DrawStatusText(window, LoadText(str::kWarmingUp));
    WarmUp();
    // 3.
    g_session.feederLoadedAsked = 1;
    // 4. The scan window by the feeder's paper or the frame.
    const ScanWindowInput input{{g_pointer.scanFrame, g_pointer.previewArea, g_scannerUi.inchesPerPixelX,
                                 g_scannerUi.inchesPerPixelY, g_pointer.zoomView},
                                g_pointer.viewOrigin.left,
                                g_pointer.viewOrigin.top,
                                g_scannerUi.bedLengthInches,
                                FeederInUse(),
                                g_scannerUi.feederPaperSize};
    const auto choice = ChooseScanWindow(input);
    if (choice && !FeederInUse()) g_pointer.scanFrame = choice->frame;
    // 6.
    SetButtons(window, false, false, false);
    // 7.
    const double width = ScanFrameWidthInches(g_pointer.scanFrame, g_scannerUi.inchesPerPixelX, g_pointer.zoomView);
    const bool feasible = choice.has_value() && (FeederInUse() || ScanFeasible(width, GetScanRes(), g_settings.scanMode,
                                                                               g_settings.dpiScale));
    // 8.
    g_window.commandsEnabled = 0;
    int planned = 0;
    if (!feasible) {
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
    } else {
        // 9.
        ScanFrame frame{choice->window.x0, choice->window.y0, choice->window.x1, choice->window.y1};
        planned = PrepareScan(window, g_scannerUi.source, frame);
        if (planned) {
            const auto& f = g_pointer.scanFrame;
            SaveProfileSettings({static_cast<uint16_t>(f.left), static_cast<uint16_t>(f.top),
                                 static_cast<uint16_t>(f.right), static_cast<uint16_t>(f.bottom)});
        }
    }
    // 10.
    if (!planned) {
        g_window.commandsEnabled = 1;
        if (g_window.previewLock) {
            EnableItem(window, kIdCancel, true);
        } else {
            SetButtons(window, true, !FeederInUse(), true);
        }
        SendCommand(g_blocks.stop.data(), cmd::kEndPreview);
        SendStop();
        RepaintStatusFrames(window);
        // Whatever stopped it, this job shows as cancelled when the run goes on.
        if (g_window.batchMode) g_window.batchInterrupted = 1;
    }
    // 11.
    if (g_window.batchMode) g_window.commandsEnabled = 1;
}

void PrescanCommand(HWND window) {
    // 1. (the preview request asks again just before the module runs)
    const uint16_t status = SendCommand(g_blocks.testUnitReady.data(), cmd::kTestUnitReady);
    if (status != kStatusGood) {
        SendStop();
        RepaintStatusFrames(window);
        ShowScanError(window, (status & 0xFF) == 0xFF ? str::kScannerNotReady : str::kScannerNotFound);
        return;
    }
    // 2.
    RefreshModelData();
    StopMarchingAnts();
    g_window.commandsEnabled = 0;
    SetCapture(window);
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // 4. The module dispatches messages while it runs; the area is doubled meanwhile.
    const PreviewRect area = g_pointer.previewArea;
    g_pointer.previewArea.right = area.left + 2 * (area.right - area.left);
    g_pointer.previewArea.bottom = area.top + 2 * (area.bottom - area.top);
    SetButtons(window, false, false, false);
    // 3, 5.
    const int written = RequestPreviewScan(window, g_scannerUi.source, false);
    g_pointer.previewArea = area;
    SetCursor(previous);
    if (GetCapture() == window) ReleaseCapture();
    if (!written) {
        // 6. (a refused module load or a scanner that is not ready end the same way)
        StartPreviewReadiness(window);
        RepaintStatusFrames(window);
        return;
    }
    // 7.
    FreePreviewImage();
    RepaintStatusFrames(window);
    if (LoadPreviewImage(PreviewFilePath())) {
        g_pointer.zoomView = kViewWholeBed;
        if (g_settings.scanMode == kModeColour && !g_settings.transparencyUnitPresent) RefreshFrameBalance();
        ShowPreviewBeside(window);
        g_pointer.previewArea = LoadedPreviewArea();
        if (!RedrawPreviewWindow()) LockPreview(window);
    } else {
        ShowScanError(window, str::kReadFileFailure);
    }
    StartPreviewReadiness(window);
}

namespace {
// What Cancel and Close share once the request to close has been decided.
void CloseRequested(HWND window) {
    RequestCloseSource();
    DropScannerWindowTools(window);
    KillReadinessTimers(window);
}

void CloseOrCancel(HWND window, bool lockCounts) {
    SendMessageW(window, WM_COMMAND, cmd_id::kCloseBatchList, 0);
    if (TransferUnderway()) {
        CancelUnderwayTransfer();
        return;
    }
    const bool usable = IsWindowEnabled(GetDlgItem(window, kIdScan)) || IsWindowEnabled(GetDlgItem(window, kIdPrescan));
    if (usable || (lockCounts && g_window.previewLock)) CloseRequested(window);
    ReleaseTransferBuffers();
}
}  // namespace

void CancelCommand(HWND window) { CloseOrCancel(window, true); }

void CloseCommand(HWND window) { CloseOrCancel(window, false); }

void ScannerWindowGone(HWND window) {
    KillReadinessTimers(window);
    KillTimer(window, kTimerBatch);
    EndPreviewDrag();
    DropScannerWindowTools(window);
}
