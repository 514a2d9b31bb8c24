// The three image-transfer operations at the TWAIN boundary: state checks, the host's
// buffer, and the steps after the engine has run.
#include <windows.h>

#include <cstring>

#include "acquire/scan_messages.h"
#include "acquire/transfer_engine.h"
#include "protocol/handlers.h"
#include "shared/clock.h"
#include "shared/progress_window.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"


namespace {
constexpr UINT kMsgImageDone = 1093;
constexpr UINT kMsgFailure = 1095;
constexpr TW_UINT32 kAppOwnsPointer = TWMF_APPOWNS | TWMF_POINTER;
constexpr TW_UINT32 kAppOwnsHandle = TWMF_APPOWNS | TWMF_HANDLE;

void RefuseOutOfState() {
    ReenableAfterTransfer();
    Fail(TWCC_SEQERROR);
}

// Native and file transfers hand over the announced image whole, in state 600 only; false
// (codes set) when refused.
bool BeginWholeImage() {
    g_session.returnCode = TWRC_XFERDONE;
    if (!StateIn(kState600, kState600) || !g_session.imagePending) {
        RefuseOutOfState();
        return false;
    }
    g_session.conditionCode = TWCC_SUCCESS;
    return true;
}

HWND CompanionWindow() { return static_cast<HWND>(FindCompanionWindow()); }

void AfterTransfer() {
    switch (g_session.returnCode) {
        case TWRC_XFERDONE: {
            g_window.readyDeadlineStart = TickNow();
            if (const auto window = static_cast<HWND>(g_session.scannerWindow)) {
                SetTimer(window, g_window.batchMode ? kTimerBatch : kTimerReady, 2000, nullptr);
            }
            ResetTransferState();
            if (g_session.companionInstalled) {
                SendMessageW(CompanionWindow(), kMsgImageDone, g_window.batchMode ? g_window.currentBatchJob : 0, 0);
                CloseProgressWindow();
            }
            break;
        }
        case TWRC_CANCEL:
            ReenableAfterTransfer();
            ResetTransferState();
            if (g_session.companionInstalled) {
                CloseProgressWindow();
                if (!g_cancelRequested) {
                    PostMessageW(CompanionWindow(), kMsgFailure, 0, 0);
                    RequestCloseSource();
                }
            }
            g_cancelRequested = 0;
            break;
        case TWRC_FAILURE:
            ReenableAfterTransfer();
            ResetTransferState();
            if (g_session.companionInstalled) {
                PostMessageW(CompanionWindow(), kMsgFailure, 0, 0);
                CloseProgressWindow();
            }
            RequestCloseSource();
            break;
        default:
            break;
    }
    // Done, cancelled or failed: the image is over.
    if (g_session.returnCode != TWRC_SUCCESS) g_session.imagePending = 0;
    g_session.state = kState700;
}
}  // namespace

void HandleMemoryTransfer() {
    Succeed();
    if (!StateIn(kState600, kState700)) {
        RefuseOutOfState();
        return;
    }
    auto* host = static_cast<TW_IMAGEMEMXFER*>(g_session.callData);
    g_session.conditionCode = TWCC_SUCCESS;
    std::memcpy(&g_memXfer, host, sizeof g_memXfer);
    HGLOBAL locked = nullptr;
    if (g_memXfer.Memory.Flags == kAppOwnsHandle) {
        locked = static_cast<HGLOBAL>(g_memXfer.Memory.TheMem);
        void* buffer = locked ? GlobalLock(locked) : nullptr;
        if (buffer == nullptr) {
            Fail(TWCC_SEQERROR);
            return;
        }
        g_memXfer.Memory.TheMem = buffer;
    } else if (g_memXfer.Memory.Flags != kAppOwnsPointer || g_memXfer.Memory.TheMem == nullptr) {
        // No buffer the data source could write to.
        Fail(TWCC_BADVALUE);
        return;
    }
    if (!g_session.imagePending) {
        // After the last strip the image is done; nothing more is read or ended again.
        if (locked) GlobalUnlock(locked);
        if (g_session.state != kState700) {
            RefuseOutOfState();
            return;
        }
        host->Rows = 0;
        host->BytesWritten = 0;
        g_session.returnCode = TWRC_XFERDONE;
        return;
    }
    RunMemoryOrFileTransfer();
    const TW_MEMORY hostMemory = host->Memory;
    std::memcpy(host, &g_memXfer, sizeof g_memXfer);
    host->Memory = hostMemory;
    if (locked) GlobalUnlock(locked);
    AfterTransfer();
}

void HandleNativeTransfer() {
    if (!BeginWholeImage()) return;
    const unsigned long bitmap = RunNativeTransfer();
    *static_cast<TW_UINT32*>(g_session.callData) = static_cast<TW_UINT32>(bitmap);
    AfterTransfer();
}

void HandleFileTransfer() {
    if (!BeginWholeImage()) return;
    RunMemoryOrFileTransfer();
    AfterTransfer();
}
