// The batch list is not built yet: there are no jobs, and its commands do nothing.
#include "ui/batch_list_win.h"

void RunBatchListCommand(HWND, int) {}
uint32_t BatchJobCount() { return 0; }
