#include "imaging/descreen.h"

#include <cstddef>
#include <cstring>

#include "imaging/line_filters.h"

namespace {

// Keeps an item whenever the requested resolution has accumulated a whole base step, so that
// requested / base of the items survive, evenly spread, the first one always.
uint16_t FillSelection(uint8_t* map, uint32_t items, uint32_t width, uint32_t requested) {
    int64_t acc = kDescreenBaseResolution;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < items; ++i) {
        acc += requested;
        const uint8_t keep = acc >= kDescreenBaseResolution ? 1 : 0;
        if (keep) {
            acc -= kDescreenBaseResolution;
            kept += width;
        }
        std::memset(map + static_cast<size_t>(i) * width, keep, width);
    }
    return static_cast<uint16_t>(kept);
}

}  // namespace

int BuildDescreenMaps(DescreenMaps& maps, uint16_t bytesPerLine, uint16_t scannedLines,
                      uint16_t requestedResolution, uint16_t modelCode, uint16_t scanMode) {
    static_cast<void>(modelCode);  // the 1200-dpi class is the only one, with base 300
    maps = DescreenMaps{};
    const uint32_t ch = FilterChannels(scanMode);
    if (ch == 0) return 0;
    maps.channels = ch;
    maps.pixelMap.assign(bytesPerLine, 0);
    maps.lineMap.assign(scannedLines, 0);
    maps.keptBytes = FillSelection(maps.pixelMap.data(), bytesPerLine / ch, ch, requestedResolution);
    maps.keptLines = FillSelection(maps.lineMap.data(), scannedLines, 1, requestedResolution);
    maps.keptOffsets.reserve(maps.keptBytes);
    for (uint32_t b = 0; b < bytesPerLine; ++b)
        if (maps.pixelMap[b]) maps.keptOffsets.push_back(b);
    return 1;
}

uint32_t ReduceAndBox(const DescreenMaps& maps, uint8_t* lines, uint32_t firstLine, uint32_t endLine) {
    if (!lines || endLine <= firstLine || maps.channels == 0) return 0;
    const size_t inBytes = maps.pixelMap.size();
    const std::vector<uint32_t>& keptOffsets = maps.keptOffsets;
    const size_t outBytes = keptOffsets.size();

    // Compaction: every destination lies at or before its source, so a forward copy is safe.
    uint32_t kept = 0;
    const uint32_t mapEnd = static_cast<uint32_t>(maps.lineMap.size());
    for (uint32_t index = firstLine; index < endLine && index < mapEnd; ++index) {
        if (!maps.lineMap[index]) continue;
        const uint8_t* src = lines + static_cast<size_t>(index - firstLine) * inBytes;
        uint8_t* dst = lines + static_cast<size_t>(kept) * outBytes;
        for (size_t o = 0; o < outBytes; ++o) dst[o] = src[keptOffsets[o]];
        ++kept;
    }

    BoxFilterLines(lines, static_cast<uint32_t>(outBytes), kept, maps.channels);
    return kept;
}
