// What the scanner window and its preview window share beside the data source's window record
// (g_window): the bed and its scale on the preview, the source words, the resolution range, and
// the pointer state of the preview (frame, area, zoom, mouse).
#pragma once
#include <cstdint>

#include "acquire/scan_plan.h"
#include "ui/preview_frame.h"

struct ScannerWindowUi {
    double bedWidthInches = 8.5;
    double bedLengthInches = 14.0;
    int32_t previewWidth = 0;   // outer size of the preview window
    int32_t previewHeight = 0;
    double inchesPerPixelX = 0.0;
    double inchesPerPixelY = 0.0;
    SourceSelection source{};
    uint16_t previousResolution = 0;
    uint16_t resolutionMin = 72;
    uint16_t resolutionMax = 1200;
    // Remembered at initialisation for the feeder toggle.
    uint16_t initialScanRes = 0;
    uint16_t initialResolutionMin = 72;
    uint16_t initialResolutionMax = 1200;
    uint32_t feederPaperSize = 401;
    // A system command runs (or the tonal icon was pressed): the preview window's timers wait.
    bool systemCommand = false;
    bool batchRunning = false;   // a batch run is in progress
    bool batchApplying = false;  // a batch job is being applied to the window
    bool previewShrunk = false;  // the preview window was shrunk to 7/8 (short screens)
};

extern ScannerWindowUi g_scannerUi;
// Owned by the preview window; the scanner window reads and sets the frame, area and zoom.
extern PreviewPointerState g_pointer;
