#include "shared/scanner_window_state.h"

#include "shared/scan_settings.h"

ScannerWindowState g_window;
int32_t g_batchJobCount;
uint32_t g_newBatchDue = 1;

IdleButtons IdleButtonRule() {
    const bool locked = g_window.previewLock != 0;
    return {!locked, !locked && !g_settings.feederInUse(), true};
}
