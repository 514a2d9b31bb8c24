/*
 * Collects the lines scattered over the segments into one run, turning table addresses into
 * pointers of this process.
 */
#include <algorithm>
#include <cstring>

#include "device/segment_table.h"

uint32_t GatherSegmentLines(const uint8_t* table, uint16_t count, uint32_t lines, uint32_t lineBytes,
                            uint8_t* dest) {
    uint32_t gathered = 0;
    for (size_t i = 0; i + 1 < count && gathered < lines; ++i) {
        const uint32_t take = std::min<uint32_t>(SegmentLines(table, i), lines - gathered);
        if (take == 0) continue;
        const uint8_t* src = SegmentPointer(table, i);
        // In place, source and destination may overlap, which memmove allows; ascending segments
        // keep dest from overrunning lines not yet moved.
        std::memmove(dest, src, size_t{take} * lineBytes);
        dest += size_t{take} * lineBytes;
        gathered += take;
    }
    return gathered;
}

const uint8_t* SegmentPointer(const uint8_t* table, size_t index) {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(SegmentAddress(table, index)));
}
