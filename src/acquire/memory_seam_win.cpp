/*
 * Takes and returns locked global memory, asking the seam before each system allocation and
 * keeping its count of held blocks in step; also reports the physical memory size.
 */
#include <windows.h>

#include "acquire/memory_seam.h"

int AllocateGlobal(GlobalBlock& block, uint32_t bytes) {
    FreeGlobal(block);  // a block still held is never dropped without being freed
    // A refusal here leaves the block empty, since its former memory is already freed; a zero-byte
    // request is turned away before it is counted.
    if (bytes == 0 || !AllocationAllowed(bytes)) return 0;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (h == nullptr) return 0;
    void* p = GlobalLock(h);
    if (p == nullptr) {
        GlobalFree(h);  // allocated but not lockable: nothing is kept
        return 0;
    }
    block.handle = h;
    block.data = static_cast<uint8_t*>(p);
    block.size = bytes;
    ++g_memorySeam.held;
    return 1;
}

void FreeGlobal(GlobalBlock& block) {
    if (block.handle != nullptr) {
        GlobalUnlock(static_cast<HGLOBAL>(block.handle));
        GlobalFree(static_cast<HGLOBAL>(block.handle));
        if (g_memorySeam.held != 0) --g_memorySeam.held;
    }
    // Clearing the handle makes a second call do nothing.
    block = GlobalBlock{};
}

uint64_t PhysicalMemoryBytes() {
    if (g_memorySeam.physicalOverride != 0) return g_memorySeam.physicalOverride;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) return status.ullTotalPhys;
    MEMORYSTATUS old{};
    old.dwLength = sizeof old;
    GlobalMemoryStatus(&old);
    return old.dwTotalPhys;
}
