// The values derived for one scan; rewritten by every planning and read by the whole
// acquisition engine and the image-information answer.
#pragma once
#include <cstdint>

struct ScanPlan {
    uint16_t scanResolution;
    uint32_t interpolating;       // the output resolution comes from interpolated lines
    uint32_t highResolutionMode;  // 600 < scanResolution <= 1200: lines arrive at 600 dpi across
    uint32_t spoolWholeImage;     // a filter is set: the whole image is spooled first
    uint32_t deMoireReduction;    // descreening reduces the image (derived)
    uint32_t scannerBytesPerLine;
    uint32_t scannerLines;
    uint16_t linesToScan;
    uint16_t rawLineBytes;
    uint32_t outputBytesPerLine;
    uint32_t deliveredBytesPerRow;
    uint32_t imageLength;
    uint16_t outputResolution;
    uint16_t pixelsPerLine;
    uint16_t dibRowBytes;
    uint16_t reducedLineBytes;
    uint16_t reducedLines;
    uint16_t reducedResolution;  // the resolution the descreen reduction delivers
    uint32_t pacing;
    uint16_t pacingPeriod;
    uint32_t pacingWaitMs;
    uint8_t windowReply[3];       // the three bytes the scanner returns in the set-window block
};

extern ScanPlan g_plan;
