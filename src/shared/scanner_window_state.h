// State of the scanner window that other parts of the data source read and change.
#pragma once
#include <cstdint>

inline constexpr int kIdScan = 1001;
inline constexpr int kIdPrescan = 1002;
inline constexpr int kIdCancel = 1003;
inline constexpr uintptr_t kTimerReady = 0;   // readiness after a transfer
inline constexpr uintptr_t kTimerBatch = 3;   // batch step
inline constexpr uintptr_t kTimerPreviewReady = 99;

// Values of the window's zoom view.
inline constexpr uint16_t kViewWholeBed = 0;
inline constexpr uint16_t kViewZoomed = 1;
inline constexpr uint16_t kViewZoomedFrameEdit = 2;  // zoomed while a frame is edited: whole-bed coordinates

struct ScannerWindowState {
    uint32_t commandsEnabled;  // the gate of every command
    uint32_t previewLock;      // Scan and Prescan disabled: the preview could not be redrawn
    uint32_t modalActive;      // a modal dialog or outside dialog module is open
    uint32_t batchMode;
    uint32_t currentBatchJob;
    uint32_t imageBytes;       // estimated image size
    uint32_t readyDeadlineStart;  // tick of the last finished transfer (readiness polling)
    uint32_t batchInterrupted;    // the batch job last started did not complete
    uint32_t closeAfterCancel;    // the user closed the window during a transfer: once it has
                                  // ended in cancel, the host is asked to close the source
    // The window's scan frame in preview pixels (36 per inch of the bed, top-down): the
    // companion's page-size scan takes it from the preview's document area.
    uint16_t frameLeft, frameTop, frameRight, frameBottom;
};

extern ScannerWindowState g_window;

// Number of jobs of the batch run (the job list keeps it; the current job is
// g_window.currentBatchJob). The companion's batch requests set it too.
extern int32_t g_batchJobCount;
// The companion's next batch request begins a new batch: set when the source is loaded and
// after a batch's last image.
extern uint32_t g_newBatchDue;

// The job list ends a running batch where a cancel in the acquisition engine ends it; the list
// binds its handler while it is open (null unbinds). False when no handler is bound.
using BatchRunEnder = void (*)();
void BindBatchRunEnder(BatchRunEnder ender);
bool EndRunningBatch();

// The buttons of an idle window: Cancel always; Scan unless `previewLock` holds it;
// Prescan unless `previewLock` holds it or the document feeder is present and selected.
struct IdleButtons {
    bool scan;
    bool prescan;
    bool cancel;
};
IdleButtons IdleButtonRule();

// After a refused or ended transfer or a scan-time error: kill timer 0, mark the window
// idle and set its buttons by IdleButtonRule. Nothing happens while the scanner window
// does not exist.
void ReenableAfterTransfer();
