// The end of every transfer, and the end of an image the host abandons midway.
#include <windows.h>

#include "acquire/acquisition.h"
#include "acquire/scan_plan.h"
#include "acquire/scan_progress.h"
#include "acquire/transfer_buffers.h"
#include "acquire/transfer_engine.h"
#include "acquire/transfer_state.h"
#include "acquire/transfer_state_dsm.h"
#include "device/io_driver.h"
#include "shared/command_blocks.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"

TW_IMAGEMEMXFER g_memXfer;
uint32_t g_cancelRequested;

bool ImageTransferActive() {
    return g_transfer.route != TransferRoute::kNone || !g_acq.newImage || g_buffers.transfer.data != nullptr ||
           g_transfer.output != kNoFile;
}

void ResetTransferState() {
    // Whatever the route left, nothing of this image outlives it; a complete output file was
    // closed already and is kept.
    ReleaseImage(g_session.returnCode == TWRC_XFERDONE);
    g_plan.interpolating = 0;
    if (ImageKindOf(g_settings.scanMode) == ImageKind::kNone) return;
    g_acq.progressLines = 0;
    g_acq.newImage = 1;
    g_acq.readNeeded = 1;
    g_acq.rowsDelivered = 0;
    if (!g_session.companionInstalled) g_cancelRequested = 0;
    g_settings.prescanMode = g_settings.scanMode == kModeColour ? kModeColour : kModeGrey;
    ClearScanProgress();
}

void AbortImageTransfer() {
    if (!ImageTransferActive()) return;
    const bool reading = !g_acq.newImage || g_transfer.route != TransferRoute::kNone;
    if (reading) SendCommand(g_blocks.stop.data(), cmd::kStop);
    ReleaseImage(false);
    g_plan.interpolating = 0;
    g_acq = AcquisitionState{};
    g_acq.newImage = 1;
    g_cancelRequested = 0;
    CloseProgressWindow();  // the companion's progress dialog shows no image any more
}

DsmEntryFn SourceManagerEntry() {
    // The newer manager loads the classic one too but does not bind it for a 1.x source, so
    // the newer one answers whenever it is present.
    if (const HMODULE dsm = GetModuleHandleA("TWAINDSM.DLL")) {
        if (auto fn = reinterpret_cast<DsmEntryFn>(reinterpret_cast<void*>(GetProcAddress(dsm, "DSM_Entry"))))
            return fn;
    }
    HMODULE classic = GetModuleHandleA("TWAIN_32.DLL");
    if (!classic) classic = LoadLibraryA("TWAIN_32.DLL");  // stays loaded with the process
    if (!classic) return nullptr;
    return reinterpret_cast<DsmEntryFn>(reinterpret_cast<void*>(GetProcAddress(classic, MAKEINTRESOURCEA(1))));
}
