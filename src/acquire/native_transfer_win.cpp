// Native transfer: the image is scanned straight into a packed bitmap in one global memory
// block, descreening and the filter run on the finished bitmap, and the block's handle goes to
// the host. A scan that fails or is cancelled frees the bitmap: the host, told that the
// transfer did not complete, is never left owning a half image.
#include <windows.h>

#include <vector>

#include "acquire/acquisition.h"
#include "acquire/memory_seam.h"
#include "acquire/message_pump.h"
#include "acquire/native_transfer.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/scan_progress.h"
#include "acquire/transfer_buffers.h"
#include "acquire/transfer_engine.h"
#include "acquire/transfer_state.h"
#include "imaging/colour_tables.h"
#include "imaging/line_filters.h"
#include "shared/clock.h"
#include "shared/scan_settings.h"
#include "shared/progress_window.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"

namespace {

constexpr uint32_t kWaitBeforeNativeMs = 500;

struct NativeBitmap {
    HGLOBAL handle = nullptr;
    DibView view{};
    ImageKind kind = ImageKind::kNone;
};
NativeBitmap g_dib;

void FreeNativeDib() {
    if (g_dib.handle) {
        while (GlobalFlags(g_dib.handle) & GMEM_LOCKCOUNT) GlobalUnlock(g_dib.handle);
        GlobalFree(g_dib.handle);
    }
    g_dib = NativeBitmap{};
}

// The bitmap filters lock the handle themselves and stop at Esc between rows.
class LockedDib {
public:
    explicit LockedDib(HGLOBAL handle) : handle_(handle) {
        auto* p = static_cast<uint8_t*>(handle ? GlobalLock(handle) : nullptr);
        if (p && DibViewOf({p, GlobalSize(handle)}, view_)) ok_ = true;
    }
    ~LockedDib() {
        if (handle_) GlobalUnlock(handle_);
    }
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;
    bool ok() const { return ok_; }
    const DibView& view() const { return view_; }

private:
    HGLOBAL handle_;
    DibView view_{};
    bool ok_ = false;
};

// Pumps the queue; true when Esc went down. The scanner window becomes usable again and a
// running batch ends.
bool EscapePressed() {
    if (!PumpMessages(EscKey::kStopsFilter)) return false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    ReenableAfterCancel(BatchOnCancel::kAlwaysEnds);
    return true;
}

// Runs `rowStep` over every row of the bitmap, `passes` times, with the busy cursor and the
// row count on the scanner window's bar under `messageId`; stops at Esc and leaves the rest
// unfiltered. 0 when it stopped.
template <typename RowStep>
int FilterRows(HGLOBAL handle, uint32_t passes, uint16_t messageId, RowStep rowStep) {
    LockedDib dib(handle);
    if (!dib.ok()) return 1;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    for (uint32_t pass = 0; pass < passes; ++pass) {
        for (uint32_t row = 0; row < dib.view().height; ++row) {
            if (EscapePressed()) return 0;
            UpdateScanProgress(g_session.scannerWindow, g_progressArea, row, messageId);
            rowStep(dib.view(), row);
        }
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return 1;
}

}  // namespace

// The filters without a message of their own show the processing message.
int InvertDib(HGLOBAL handle) { return FilterRows(handle, 1, str::kProgressImageProcessing, InvertDibRow); }
int MirrorDib(HGLOBAL handle) { return FilterRows(handle, 1, str::kProgressImageProcessing, MirrorDibRow); }
int BlurDib(HGLOBAL handle, uint32_t extraPasses, uint16_t messageId) {
    return FilterRows(handle, extraPasses + 1, messageId, BlurDibRow);
}
int EmbossDib(HGLOBAL handle) { return FilterRows(handle, 1, str::kProgressImageProcessing, EmbossDibRow); }

// Every pass sharpens the result of the one before ("Sharpen More" is two passes). A pass keeps
// the two rows it still needs as they were; its first row reads none of the pass before.
int SharpenDib(HGLOBAL handle, uint32_t extraPasses) {
    DibView view{};
    {
        LockedDib dib(handle);
        if (!dib.ok() || !ByteFilterApplies(dib.view().bitCount)) return 1;
        view = dib.view();
    }
    SharpenRowsKept kept(view);
    return FilterRows(handle, extraPasses + 1, str::kProgressImageProcessing,
                      [&kept](const DibView& v, uint32_t row) { SharpenDibRow(v, kept, row); });
}

int CreateNativeDib() {
    FreeNativeDib();
    const ImageKind kind = ImageKindOf(g_settings.scanMode);
    const uint64_t bytes = NativeDibBytes(kind, g_plan.outputBytesPerLine, g_plan.linesToScan);
    if (bytes == 0 || bytes > UINT32_MAX || !AllocationAllowed(static_cast<uint32_t>(bytes))) return 0;
    const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!handle) return 0;
    auto* p = static_cast<uint8_t*>(GlobalLock(handle));
    DibView view{};
    if (!p || !WriteNativeDibHeader({p, static_cast<size_t>(bytes)}, kind, g_plan.outputBytesPerLine,
                                    g_plan.linesToScan) ||
        !DibViewOf({p, static_cast<size_t>(bytes)}, view)) {
        if (p) GlobalUnlock(handle);
        GlobalFree(handle);
        return 0;
    }
    g_dib = {handle, view, kind};
    return 1;
}

void PlaceDibLines(uint16_t first, uint16_t last, uint32_t lineBytes) {
    const LineCorrection correction = g_dib.kind == ImageKind::kColour ? LineCorrectionNow() : LineCorrection{};
    if (uint8_t* run = LineRun(first, last, lineBytes)) {
        // The block's lines follow one another: corrected in one pass, then placed.
        CorrectLines(correction, run, lineBytes, static_cast<uint32_t>(last - first) + 1);
        for (uint32_t i = first; i <= last; ++i)
            PlaceDibRow(g_dib.view, g_dib.kind, i, run + size_t{i - first} * lineBytes, lineBytes);
        return;
    }
    for (uint32_t i = first; i <= last; ++i) {
        uint8_t* line = NextLinePointer(i, lineBytes);
        if (line == nullptr) continue;
        CorrectLines(correction, line, lineBytes, 1);
        PlaceDibRow(g_dib.view, g_dib.kind, i, line, lineBytes);
    }
}

unsigned long RunNativeTransfer() {
    BusyWait(kWaitBeforeNativeMs);
    BeginScanProgress();
    ClearTransferRecord(g_transfer);
    if (ImageKindOf(g_settings.scanMode) == ImageKind::kNone) {
        Fail(TWCC_OPERATIONERROR);
        return 0;
    }
    if (!SetupTransferBuffers()) {
        ReleaseTransferBuffers();
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
        return 0;
    }
    g_transfer.route = TransferRoute::kNative;
    if (!CreateNativeDib()) {
        ReleaseImage(false);
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
        return 0;
    }
    const int scanned = ScanIntoDib(PlaceDibLines);
    GlobalUnlock(g_dib.handle);
    ReleaseImage(false);
    if (!scanned) {
        FreeNativeDib();
        return 0;
    }
    const HGLOBAL handle = g_dib.handle;
    if (g_settings.deMoire) BlurDib(handle, 0, str::kProgressDeMoire);
    switch (g_settings.filterMode) {
        case filter::kInvert: InvertDib(handle); break;
        case filter::kFlip: MirrorDib(handle); break;
        case filter::kBlur: BlurDib(handle, 0, str::kProgressImageProcessing); break;
        case filter::kBlurMore: BlurDib(handle, 1, str::kProgressImageProcessing); break;
        case filter::kSharpen: SharpenDib(handle, 0); break;
        case filter::kSharpenMore: SharpenDib(handle, 1); break;
        case filter::kEmboss: EmbossDib(handle); break;
        default: break;
    }
    g_dib = NativeBitmap{};  // the host owns the block from here on
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
}
