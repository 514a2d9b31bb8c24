// The scanner window: the modeless dialog the host's MSG_ENABLEDS shows.
#pragma once
#include <windows.h>

// Creates the window, without owner, from the template of the current language ("SCANNER", or
// "SCANNER_C" for Chinese); null on failure.
HWND CreateScannerWindow();

// Cancel and Close drop the window's menu and brush; a host that enables it again gets them back.
void RestoreScannerWindowTools(HWND window);

// The size, position and image-size fields from the frame (nothing while the area is empty).
void UpdateSizeDisplay();
// Only the X and Y fields.
void UpdatePositionDisplay();
// In colour, the colour balance from the frame on the loaded preview.
void RefreshFrameBalance();
// The current batch job takes the window's values (only in batch mode, not while a job is being
// applied).
void UpdateCurrentBatchJob();
