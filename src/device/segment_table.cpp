/*
 * Reads, trims and checks the packed little-endian entries of a segment table. TreatRawSegments
 * rewrites lengths and line counts in place but keeps the addresses; SegmentsWithin then judges
 * the table by the lengths it finds. Both loops stop before the last entry.
 */
#include "device/segment_table.h"

#include <algorithm>
#include <limits>

#include "shared/command_blocks.h"

uint32_t SegmentLength(const uint8_t* table, size_t index) {
    return LoadLe32(table + index * kSegmentEntryBytes + seg::kLength);
}
uint16_t SegmentLines(const uint8_t* table, size_t index) {
    return LoadLe16(table + index * kSegmentEntryBytes + seg::kLines);
}
uint32_t SegmentAddress(const uint8_t* table, size_t index) {
    return LoadLe32(table + index * kSegmentEntryBytes + seg::kAddress);
}
void SetSegment(uint8_t* table, size_t index, uint32_t length, uint16_t lines, uint32_t address) {
    uint8_t* e = table + index * kSegmentEntryBytes;
    StoreLe32(e + seg::kLength, length);
    StoreLe16(e + seg::kLines, lines);
    StoreLe32(e + seg::kAddress, address);
}

uint32_t TreatRawSegments(uint8_t* table, uint16_t count, uint32_t lineBytes) {
    if (count < kMinSegmentCount || count > kSegmentEntries || lineBytes == 0) return 0;
    uint64_t capacity = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        // Division drops the partial line: 65536 bytes at 7650 per line become 8 lines and 61200
        // bytes. An entry shorter than one line becomes empty.
        const uint32_t lines = std::min(SegmentLength(table, i) / lineBytes, kMaxSegmentLines);
        SetSegment(table, i, lines * lineBytes, static_cast<uint16_t>(lines), SegmentAddress(table, i));
        capacity += lines;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max()));
}

bool SegmentsWithin(const uint8_t* table, uint16_t count, uint32_t start, uint32_t size) {
    const uint64_t end = uint64_t{start} + size;
    // Starting at the area's start lets one comparison below test both the lower bound and
    // overlap; 64-bit ends cannot wrap.
    uint64_t previousEnd = start;
    for (size_t i = 0; i + 1 < count; ++i) {
        const uint64_t a = SegmentAddress(table, i);
        const uint64_t e = a + SegmentLength(table, i);
        if (a < previousEnd || e > end) return false;
        previousEnd = e;
    }
    return true;
}
