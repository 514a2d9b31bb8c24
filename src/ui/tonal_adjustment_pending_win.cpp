// The tonal adjustment module is not called yet: the icon's command does nothing but end the
// hold it put on the preview window's timers.
#include "ui/scanner_window.h"
#include "ui/tonal_adjustment_win.h"

void RunTonalAdjustment(HWND) { g_scannerUi.systemCommand = false; }
