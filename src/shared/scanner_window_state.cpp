/*
 * Holds the window state shared by the scanner window, the batch list and the companion's
 * requests, and forwards a batch cancel through one bound callback, so callers need not know the
 * list.
 */
#include "shared/scanner_window_state.h"

#include "shared/scan_settings.h"

ScannerWindowState g_window;
int32_t g_batchJobCount;
uint32_t g_newBatchDue = 1;

namespace {
BatchRunEnder g_batchRunEnder = nullptr;
}

void BindBatchRunEnder(BatchRunEnder ender) { g_batchRunEnder = ender; }

bool EndRunningBatch() {
    if (g_batchRunEnder == nullptr) return false;
    g_batchRunEnder();
    return true;
}

IdleButtons IdleButtonRule() {
    const bool locked = g_window.previewLock != 0;
    return {!locked, !locked && !g_settings.feederInUse(), true};
}
