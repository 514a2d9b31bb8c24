// The progress window shown while the companion program drives a scan.
#pragma once

extern void* g_progressWindow;  // null while it does not exist

// Closes the progress window (WM_CLOSE) when it exists.
void CloseProgressWindow();
