// What starts a scan: the frame check before it and the scan without user interface.
#pragma once
#include <cstdint>

// The host is "Panel Office" asking for its own page size: the scan without user interface
// previews through the companion program.
extern uint32_t g_panelOfficeScan;

// The frame's width against the mode and resolution, then the scanner's image status with
// its colour delays into the set-window block. 1 when the scan may go on; 0 after the box.
int CheckFrameAndImageStatus();
// MSG_ENABLEDS without user interface: the companion's page size or the host's layout.
void StartScanWithoutUI();
void PrepareScanWithoutUI();
