// The three image-transfer operations at the TWAIN boundary: state checks, the host's
// buffer, and the steps after the engine has run.
#include <windows.h>

#include <cstring>

#include "acquire/memory_file_transfer.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/transfer_engine.h"
#include "protocol/handlers.h"
#include "protocol/host_checks.h"
#include "shared/clock.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"


namespace {
constexpr UINT kMsgImageDone = 1093;
constexpr UINT kMsgFailure = 1095;

// The host's buffer of one strip call: its pointer, or its handle locked for the call. A
// handle must really hold the Length the host claims; nothing is written to a buffer that is
// refused.
class HostStripBuffer {
public:
    explicit HostStripBuffer(const TW_MEMORY& memory) {
        const StripBufferKind kind = StripBufferKindOf(memory);
        if (kind == StripBufferKind::kHandle) {
            auto* handle = static_cast<HGLOBAL>(memory.TheMem);
            data_ = handle ? GlobalLock(handle) : nullptr;
            if (data_ == nullptr) {
                refusal_ = TWCC_SEQERROR;
                return;
            }
            locked_ = handle;
            if (GlobalSize(handle) < memory.Length) refusal_ = TWCC_BADVALUE;
        } else if (kind == StripBufferKind::kPointer) {
            data_ = memory.TheMem;
        } else {
            refusal_ = TWCC_BADVALUE;  // no buffer the data source could write to
        }
    }
    ~HostStripBuffer() {
        if (locked_) GlobalUnlock(locked_);
    }
    HostStripBuffer(const HostStripBuffer&) = delete;
    HostStripBuffer& operator=(const HostStripBuffer&) = delete;

    void* data() const { return data_; }
    TW_UINT16 refusal() const { return refusal_; }  // TWCC_SUCCESS when the buffer is usable

private:
    void* data_ = nullptr;
    HGLOBAL locked_ = nullptr;
    TW_UINT16 refusal_ = TWCC_SUCCESS;
};

void RefuseOutOfState() {
    ReenableAfterTransfer();
    Fail(TWCC_SEQERROR);
}

// Native and file transfers hand over the announced image whole, in state 600 only; false
// (codes set) when refused.
int BeginWholeImage() {
    g_session.returnCode = TWRC_XFERDONE;
    if (!StateIn(kState600, kState600) || !g_session.imagePending) {
        RefuseOutOfState();
        return 0;
    }
    g_session.conditionCode = TWCC_SUCCESS;
    return 1;
}

HWND CompanionWindow() { return static_cast<HWND>(FindCompanionWindow()); }

// The last image failed or was cancelled: it is not "done" to a later strip call.
bool g_imageEndedShort = false;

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
            if (g_window.closeAfterCancel) {
                g_window.closeAfterCancel = 0;
                RequestCloseSource();
            }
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
    if (g_session.returnCode != TWRC_SUCCESS) {
        g_session.imagePending = 0;
        g_imageEndedShort = g_session.returnCode != TWRC_XFERDONE;
    }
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
    const HostStripBuffer buffer(host->Memory);
    if (buffer.refusal() != TWCC_SUCCESS) {
        Fail(buffer.refusal());
        return;
    }
    if (!g_session.imagePending) {
        // After the last strip the image is done; nothing more is read or ended again. An
        // image that failed or was cancelled is not done: a further call is out of sequence.
        if (g_session.state != kState700 || g_imageEndedShort) {
            RefuseOutOfState();
            return;
        }
        host->Rows = 0;
        host->BytesWritten = 0;
        g_session.returnCode = TWRC_XFERDONE;
        return;
    }
    if (!HostBufferHoldsAStrip(host->Memory.Length, g_plan, g_settings.scanMode, g_settings.dpiScale)) {
        // Refused before anything of the image moves: a later call with a buffer that holds
        // a strip gets the rows this one would have had.
        Fail(TWCC_LOWMEMORY);
        return;
    }
    std::memcpy(&g_memXfer, host, sizeof g_memXfer);
    g_memXfer.Memory.TheMem = buffer.data();
    RunMemoryOrFileTransfer();
    const TW_MEMORY hostMemory = host->Memory;
    std::memcpy(host, &g_memXfer, sizeof g_memXfer);
    host->Memory = hostMemory;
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
