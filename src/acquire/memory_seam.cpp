/*
 * Decides whether an allocation request may go ahead, by numbering the requests and comparing each
 * number with the range chosen to fail.
 */
#include "acquire/memory_seam.h"

MemorySeamState g_memorySeam;

void ResetMemorySeam() {
    const uint32_t held = g_memorySeam.held;
    g_memorySeam = MemorySeamState{};
    g_memorySeam.held = held;  // blocks still allocated stay counted
}

void RecordAllocationRequests() { g_memorySeam.recordRequests = true; }

void FailAllocations(uint32_t first, uint32_t count) {
    g_memorySeam.failFirst = first;
    g_memorySeam.failCount = count;
}

void SetPhysicalMemoryOverride(uint64_t bytes) { g_memorySeam.physicalOverride = bytes; }

bool AllocationAllowed(uint32_t bytes) {
    const uint32_t n = ++g_memorySeam.allocations;
    if (g_memorySeam.recordRequests) g_memorySeam.requested.push_back(bytes);
    const MemorySeamState& s = g_memorySeam;
    // With failFirst 3 and failCount 2, requests 3 and 4 fail; testing n >= failFirst first keeps
    // the subtraction from wrapping.
    return !(s.failCount != 0 && n >= s.failFirst && n - s.failFirst < s.failCount);
}
