#include <windows.h>

#include <algorithm>

#include "acquire/message_pump.h"
#include "acquire/scan_start.h"
#include "acquire/transfer_state.h"
#include "device/identify.h"
#include "device/polling.h"
#include "protocol/handlers.h"
#include "protocol/pending_transfers.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"
#include "ui/hidden_window_win.h"
#include "ui/batch_list_win.h"

namespace {
constexpr TW_UINT16 kCountUnknown = 0xFFFF;  // -1: the feeder decides how many follow

// Waits for the scanner with a bound, so that a scanner that never gets ready cannot hang
// the host's call.
int ScannerGetsReady() {
    return PollUntilReadyBounded(g_blocks.testUnitReady, cmd::kTestUnitReady, kReadyPollBoundMs) != 0;
}

// Count and paper flag from the feeder; a scanner that never gets ready ends the run.
TW_UINT16 FeederCount() {
    const bool paper = ScannerGetsReady() && FeederHasPaper();
    g_session.feederHasPaper = paper ? 1 : 0;
    return paper ? kCountUnknown : 0;
}

TW_UINT16 JobsLeft() {
    const int64_t left = static_cast<int64_t>(g_batchJobCount) - static_cast<int64_t>(g_window.currentBatchJob);
    return static_cast<TW_UINT16>(std::clamp<int64_t>(left, 0, 0x7FFF));
}

// The codes of the host's call survive whatever the scan that follows reports.
class KeepCodes {
public:
    KeepCodes() : rc_(g_session.returnCode), cc_(g_session.conditionCode) {}
    ~KeepCodes() {
        g_session.returnCode = rc_;
        g_session.conditionCode = cc_;
    }
    KeepCodes(const KeepCodes&) = delete;
    KeepCodes& operator=(const KeepCodes&) = delete;

private:
    TW_UINT16 rc_, cc_;
};

// After MSG_ENDXFER announced more images: a follow-on scan that did not get planned
// leaves nothing to transfer.
void SettleAfterFollowOn() {
    if (g_session.imagePending || g_session.state != kState600) return;
    g_session.state = kState500;
    g_pendingXfers.Count = 0;
    if (g_session.callDat == DAT_PENDINGXFERS && g_session.callData != nullptr) {
        static_cast<TW_PENDINGXFERS*>(g_session.callData)->Count = 0;
    }
}

void SendScanCommand() {
    if (const auto window = static_cast<HWND>(g_session.scannerWindow)) {
        SendMessageW(window, WM_COMMAND, kIdScan, 0);
    }
}

void StartNextBatchJob() {
    KeepCodes keep;
    if (g_session.companionInstalled) {
        if (const auto hidden = static_cast<HWND>(HiddenWindow())) {
            SendMessageW(hidden, kMsgCompanionScan, static_cast<WPARAM>(g_batchJobCount), 0);
        }
    } else {
        SendScanCommand();
    }
}

void GetPending(TW_PENDINGXFERS& host) {
    TW_UINT16 count = 1;
    if (g_settings.feederInUse()) {
        count = FeederCount();
    } else if (g_window.batchMode) {
        count = JobsLeft();
    }
    g_pendingXfers.Count = count;
    host.Count = count;
}

void EndTransfer(TW_PENDINGXFERS& host) {
    AbortImageTransfer();  // a host may end an image before its last strip
    g_session.imagePending = 0;  // the image is over, whatever follows
    TW_UINT16 count = 0;
    bool batchScan = false;
    if (g_settings.feederInUse()) {
        count = FeederCount();
    } else if (g_window.batchMode && (g_session.companionInstalled || BatchRunInProgress()) &&
               static_cast<int64_t>(g_window.currentBatchJob) <= g_batchJobCount) {
        // A run the job list ended (cancelled) or finished has nothing more for the host.
        count = JobsLeft();
        batchScan = ScannerGetsReady();
        if (!batchScan) count = 0;
    }
    g_pendingXfers.Count = count;
    host.Count = count;
    host.Reserved = g_pendingXfers.Reserved;
    g_session.state = count != 0 ? kState600 : kState500;
    if (batchScan) {
        StartNextBatchJob();
        SettleAfterFollowOn();
    }
}

void ResetPending(TW_PENDINGXFERS& host) {
    AbortImageTransfer();
    g_session.state = kState500;
    g_session.imagePending = 0;
    g_session.feederHasPaper = 0;
    g_pendingXfers.Count = 0;
    host.Count = 0;
}
}  // namespace

void PendingTransfers() {
    Succeed();
    auto& host = *static_cast<TW_PENDINGXFERS*>(g_session.callData);
    switch (g_session.callMsg) {
        case MSG_GET:
            if (!StateIn(kState400, kState700)) break;
            GetPending(host);
            return;
        case MSG_ENDXFER:
            if (!StateIn(kState600, kState700)) break;
            EndTransfer(host);
            return;
        case MSG_RESET:
            if (!StateIn(kState600, kState700)) break;
            ResetPending(host);
            return;
        default:
            Fail(TWCC_BADPROTOCOL);
            return;
    }
    Fail(TWCC_SEQERROR);
}

void RunFeederStep() {
    const TW_UINT16 msg = g_session.callMsg;
    if (g_session.returnCode != TWRC_SUCCESS || (msg != MSG_GET && msg != MSG_ENDXFER)) return;
    if (g_session.feederLoadedAsked && g_session.reportEmptyFeeder) g_session.reportEmptyFeeder = 0;
    if (!g_session.feederHasPaper) return;
    // A new scan is planned only where no image is pending or being transferred: after
    // MSG_ENDXFER, or MSG_GET before the first image.
    if (msg == MSG_GET && g_session.state > kState500) return;
    {
        KeepCodes keep;
        if (g_session.showUserInterface) {
            PumpMessages(EscKey::kNotWatched);
            SendScanCommand();
        } else {
            StartScanWithoutUI();
        }
    }
    if (msg == MSG_ENDXFER) SettleAfterFollowOn();
}
