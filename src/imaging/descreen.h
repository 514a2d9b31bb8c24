// Descreening by reduction: a scan made at the base resolution for a lower requested one is
// thinned through two selection maps and box-filtered. The maps belong to the acquisition state
// of one scan; they are built once per scan and read for every block.
#pragma once
#include <cstdint>
#include <vector>

// Resolution the descreen band scans at; lower requested resolutions are reached by dropping
// pixels and lines.
inline constexpr uint32_t kDescreenBaseResolution = 300;

struct DescreenMaps {
    std::vector<uint8_t> pixelMap;  // one entry per byte of a scanned line: 1 keep, 0 drop
    std::vector<uint8_t> lineMap;   // one entry per scanned line: 1 keep, 0 drop
    uint16_t keptBytes = 0;         // bytes of a reduced line
    uint16_t keptLines = 0;         // lines of the reduced image
    uint32_t channels = 0;          // 1 grey, 3 colour (the three bytes of a pixel go alike)
    std::vector<uint32_t> keptOffsets;  // the kept bytes of a scanned line, in order
    // First kept pixel from which every kept pixel is the second scanned pixel after the one
    // before (150 of 300 keeps pixel 0 and then every odd pixel): the compaction takes that run
    // with vector masks instead of single picks. The kept pixel count when there is no such run.
    uint32_t everySecondFrom = 0;
};

// Builds the maps for a scan of scannedLines lines of bytesPerLine bytes at the base resolution,
// for requestedResolution. Every model the system drives (code 1200) uses the base of 300. Grey
// and colour only: other modes leave the maps empty and give 0. In colour, bytes after the last
// whole pixel are dropped.
int BuildDescreenMaps(DescreenMaps& maps, uint16_t bytesPerLine, uint16_t scannedLines,
                      uint16_t requestedResolution, uint16_t modelCode, uint16_t scanMode);

// `lines` holds the block's scanned lines firstLine .. endLine - 1 (indexes into the line map),
// maps.pixelMap.size() bytes each. Kept lines are compacted to the block's start, maps.keptBytes
// each, and box-filtered there (3 x 3 sum / 9 on pixels 1 .. n-2 of every channel). Returns the
// number of lines kept; line indexes past the line map are dropped.
uint32_t ReduceAndBox(const DescreenMaps& maps, uint8_t* lines, uint32_t firstLine, uint32_t endLine);
