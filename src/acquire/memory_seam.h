// Global memory of the acquisition engine: moveable, zero-filled blocks that stay locked while
// they are in use. Every allocation goes through here so that tests can make chosen
// allocations fail and can set the physical memory size the buffer sizing sees.
#pragma once
#include <cstdint>
#include <vector>

struct GlobalBlock {
    void* handle = nullptr;  // the system's handle, null while nothing is held
    uint8_t* data = nullptr; // locked address
    uint32_t size = 0;
};

// Allocates `bytes` (moveable, zero-filled) and locks it, freeing first what `block` still
// holds. 1 on success; on 0 nothing is held (a block that was allocated but could not be
// locked is freed again).
int AllocateGlobal(GlobalBlock& block, uint32_t bytes);
// Unlocks and frees the block; nothing happens for an empty block.
void FreeGlobal(GlobalBlock& block);
// Total physical memory in bytes (the override when one is set).
uint64_t PhysicalMemoryBytes();

// ---- Seam (platform-free bookkeeping) ----
struct MemorySeamState {
    uint32_t allocations = 0;     // allocation requests since the last reset
    uint32_t failFirst = 0;       // requests failFirst .. failFirst + failCount - 1 fail (1-based)
    uint32_t failCount = 0;
    uint64_t physicalOverride = 0;  // 0: ask the system
    bool recordRequests = false;  // a test asked for the sizes
    std::vector<uint32_t> requested;  // sizes asked for, in order, while recordRequests is set
    uint32_t held = 0;            // blocks currently allocated
};
extern MemorySeamState g_memorySeam;

// Clears the counters, the failures, the override and the recorded sizes; recording stops.
void ResetMemorySeam();
// Records the size of every request from now until the next reset (a long run of scans
// would otherwise grow the list without end).
void RecordAllocationRequests();
// Makes `count` requests fail, starting with the first-th request counted from the last reset.
void FailAllocations(uint32_t first, uint32_t count);
void SetPhysicalMemoryOverride(uint64_t bytes);
// Counts one request of `bytes`; false when the seam makes it fail.
bool AllocationAllowed(uint32_t bytes);
