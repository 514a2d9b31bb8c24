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
    return 1;
}

uint32_t ReduceAndBox(const DescreenMaps& maps, uint8_t* lines, uint32_t firstLine, uint32_t endLine) {
    if (!lines || endLine <= firstLine || maps.channels == 0) return 0;
    const size_t inBytes = maps.pixelMap.size();
    std::vector<uint32_t> keptOffsets;
    keptOffsets.reserve(maps.keptBytes);
    for (size_t b = 0; b < inBytes; ++b)
        if (maps.pixelMap[b]) keptOffsets.push_back(static_cast<uint32_t>(b));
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

    const size_t s = maps.channels;
    const size_t pixels = outBytes / s;
    if (kept == 0 || pixels < 3) return kept;
    const size_t end = (pixels - 1) * s;
    // The line above is read from a copy taken before it was filtered; the line below is not yet
    // filtered; at the block's ends the line itself stands in, as it is at that moment.
    std::vector<uint8_t> above(outBytes);
    std::vector<uint8_t> before(outBytes);
    for (uint32_t k = 0; k < kept; ++k) {
        uint8_t* row = lines + static_cast<size_t>(k) * outBytes;
        std::memcpy(before.data(), row, outBytes);
        const uint8_t* up = k == 0 ? row : above.data();
        const uint8_t* down = k + 1 < kept ? row + outBytes : row;
        for (size_t x = s; x < end; ++x) {
            const uint32_t sum = up[x - s] + up[x] + up[x + s] + row[x - s] + row[x] + row[x + s] +
                                 down[x - s] + down[x] + down[x + s];
            row[x] = static_cast<uint8_t>(sum / 9);
        }
        above.swap(before);
    }
    return kept;
}
