// The scanner window: the modeless dialog the host's MSG_ENABLEDS shows.
#pragma once
#include <windows.h>

// Creates the window, without owner, from the template of the current language ("SCANNER", or
// "SCANNER_C" for Chinese); null on failure.
HWND CreateScannerWindow();

// The host disables the source: the window and its preview go out of sight, and a drag in the
// preview ends (its capture and mouse confinement released).
void HideScannerWindow(HWND window);
// The host enables the source again: the window comes back whole (Cancel and Close drop its menu
// and brush), with the preview beside it when one is loaded.
void ShowScannerWindowAgain(HWND window);

// The size, position and image-size fields from the frame (nothing while the area is empty).
void UpdateSizeDisplay();
// Only the X and Y fields.
void UpdatePositionDisplay();
// In colour, the colour balance from the frame on the loaded preview.
void RefreshFrameBalance();
// The current batch job takes the window's values (only in batch mode, not while a job is being
// applied).
void UpdateCurrentBatchJob();
