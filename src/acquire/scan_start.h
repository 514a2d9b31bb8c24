// What starts a scan: the frame check before it and the scan without user interface.
#pragma once
#include <cstdint>

// The host is "Panel Office" asking for its own page size: the scan without user interface
// previews through the companion program.
extern uint32_t g_panelOfficeScan;
// That host's name and the page size with which it asks for it.
inline constexpr char kPanelOfficeHost[] = "Panel Office";
inline constexpr uint16_t kPanelOfficePageSize = 9;

// The frame's width against the mode and resolution, then the scanner's image status with
// its colour delays into the set-window block. 1 when the scan may go on; 0 after the box.
int CheckFrameAndImageStatus();
// The preview a host starts: the preview module scans the bed, the bitmap is loaded at once and
// the document found in it becomes the window's frame. 1 when the frame was set; 0 after the
// message (or with condition 5 when the module could not be loaded).
int PreviewDocumentArea();
// MSG_ENABLEDS without user interface: for "Panel Office" asking for its own page size the
// preview's document area, else the host's layout.
void StartScanWithoutUI();
void PrepareScanWithoutUI();
