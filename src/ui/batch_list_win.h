// The batch list: the jobs of a batch scan.
#pragma once
#include <windows.h>

#include <cstdint>

// The single-scan (1301: close the list) and batch (1302: open the list or add or update a job)
// commands of the scanner window.
void RunBatchListCommand(HWND window, int id);
// The number of jobs in the list (0 while there is none).
uint32_t BatchJobCount();
