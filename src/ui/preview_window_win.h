// The preview window: the image of the bed beside the scanner window, where the user draws,
// moves and resizes the scan frame and zooms.
#pragma once
#include <windows.h>

#include <span>

#include "imaging/preview_image.h"

// Registers the class "Preview" (once) and creates the window hidden, owned by `owner`, titled
// with string 920. Null on failure.
HWND CreatePreviewWindow(HWND owner, int x, int y, int width, int height);
// Null while it does not exist.
HWND PreviewWindowHandle();

// Redraws the preview now. 1 when drawn or when no preview image is loaded; 0 when an image is
// loaded and cannot be drawn.
int RedrawPreviewWindow();

// The marching ants (timer 4).
void StartMarchingAnts();
void StopMarchingAnts();
// The zoom icon was switched off: the next lens drawn erases no old one.
void ZoomSwitchedOff();
// The scanner window's button came up: no click is pending in the preview.
void ClearPendingClick();
// Ends a drag: releases the capture and the mouse confinement (capture lost, window hidden).
void EndPreviewDrag();
// The batch list's job frames, in job order: in batch mode, while no run is in progress, the ants
// march round every one of them (the current job's moving, the others still).
void SetBatchJobFrames(std::span<const PreviewRect> frames);
