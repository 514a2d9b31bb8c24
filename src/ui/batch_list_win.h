// The batch list: the jobs of a batch scan, the modeless list window below the scanner window,
// and the run that scans the jobs one after another.
#pragma once
#include <windows.h>

#include <cstdint>

// The single-scan (1301: close the list) and batch (1302: open the list or add or update a job)
// commands of the scanner window.
void RunBatchListCommand(HWND window, int id);
// The number of jobs in the list (0 while there is none).
uint32_t BatchJobCount();
// The list window, null while it is closed.
HWND BatchListWindow();

// The current job takes the window's settings and frame (a changed job waits again).
void UpdateBatchJob();
// The first step of the Scan command in batch mode: true when a job was taken and put into the
// scanner window, false when there is nothing to scan now (not ready, or the run is over).
bool TakeNextBatchJob(HWND scanner);
// A cancelled or failed scan ends the run: the job being scanned and all after it cancelled,
// the last job's settings in the window, the controls given back.
void EndBatchRun();
// The host disables or closes the source: the run stops with the image the host has (that job
// done when it was delivered), every later job cancelled.
void EndBatchRunForHost();
// A batch run is in progress.
bool BatchRunInProgress();

// The scanner window moved: the list follows below it at its left edge.
void PlaceBatchListBelow(HWND scanner);
// The language changed: the list's texts, its lines and the moving hint again.
void ReloadBatchListTexts();
