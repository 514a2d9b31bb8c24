// The image information that DAT_IMAGEINFO reports, derived from the scan plan.
#pragma once
#include <cstdint>

#include "acquire/scan_plan.h"
#include "shared/twain.h"

// Set by the scanner window when the user typed 1201 dpi: the next image information
// reports 1201 and clears it.
extern uint32_t g_report1201Mark;

struct ImageInfoInput {
    uint16_t scanRes;    // the resolution of the set-window block at planning time
    uint16_t scanMode;   // 1011 .. 1014
    uint16_t dpiScale;   // interpolation code 0 .. 5
    uint16_t modelCode;  // 1200, 800 or 600
    bool winFaxHost;     // the host is one of the two fax programs that ask for 198 dpi
    bool report1201;
};

// Pure rule: the information of the planned image. May adjust plan.pixelsPerLine.
TW_IMAGEINFO ComputeImageInfo(const ImageInfoInput& in, ScanPlan& plan);

// Fills g_imageInfo from g_plan and the settings (Windows: compares the host's name with
// the string table). The planning calls it before it tells the host with MSG_XFERREADY,
// so that a host asking at once reads the new image's information.
void FillImageInfo();
