// The scanner window is not built yet: its displays and the batch list's job update do nothing
// until it is. Its own file replaces this one.
#include "ui/scanner_window_win.h"

void UpdateSizeDisplay() {}
void UpdatePositionDisplay() {}
void RefreshFrameBalance() {}
void UpdateCurrentBatchJob() {}
