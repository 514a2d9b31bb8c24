// The segment table shared with the I/O driver: BUF_ADDR describes a buffer as entries of
// whole segments (length, lines of the given line length, address), and the read command
// scatters its lines into them in order. The last entry holds the remainder and stays unused.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t kSegmentEntries = 256;
inline constexpr size_t kSegmentEntryBytes = 20;
inline constexpr size_t kSegmentTableBytes = kSegmentEntries * kSegmentEntryBytes;
namespace seg {
inline constexpr size_t kLength = 0, kLines = 4, kAddress = 8;
}
inline constexpr uint32_t kMaxSegmentLines = 32767;
inline constexpr uint16_t kMinSegmentCount = 2;  // at least one usable entry and the last one
// A buffer's address as the segment tables and the read block carry it (32-bit process).
inline uint32_t DriverAddress(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t SegmentLength(const uint8_t* table, size_t index);
uint16_t SegmentLines(const uint8_t* table, size_t index);
uint32_t SegmentAddress(const uint8_t* table, size_t index);
void SetSegment(uint8_t* table, size_t index, uint32_t length, uint16_t lines, uint32_t address);

// Rounds every entry but the last to whole lines of lineBytes (at most 32767 lines each) and
// returns the raw capacity in lines: the sum of those entries' lines. 0 when the count is
// outside 2 ... 256 or lineBytes is 0.
uint32_t TreatRawSegments(uint8_t* table, uint16_t count, uint32_t lineBytes);

// Whether every entry but the last lies inside [start, start + size), in ascending order and
// without overlap, so that their lines can be gathered to the area's start in place.
bool SegmentsWithin(const uint8_t* table, uint16_t count, uint32_t start, uint32_t size);

// Windows shell (the addresses are this 32-bit process's): moves the first `lines` lines that
// the driver put into the entries (all but the last) to `dest`, consecutively; returns the
// lines moved. With SegmentsWithin true for an area starting at `dest` the move is in place.
uint32_t GatherSegmentLines(const uint8_t* table, uint16_t count, uint32_t lines, uint32_t lineBytes,
                            uint8_t* dest);
// Windows shell: where entry `index`'s lines lie in this process.
const uint8_t* SegmentPointer(const uint8_t* table, size_t index);
