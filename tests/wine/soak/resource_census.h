// A census of what this process holds of the system: kernel handles, GDI objects, windows and
// menus, committed memory, the heap in use and the files in the directories the data source
// writes to. Wine answers GetProcessHandleCount and GetGuiResources with nothing useful, so each
// figure is counted from the objects themselves (README.md says how and why that is sound).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace soak {

struct Census {
    uint32_t handles = 0;          // kernel handles, probed one by one
    std::vector<uintptr_t> handleValues;
    uint32_t listedHandles = 0;    // kernel handles in the system's handle list for this process
    uint32_t gdiObjects = 0;
    uint32_t windows = 0;          // top-level, child and message-only windows of this process
    uint32_t menus = 0;
    uint64_t committedPrivate = 0; // bytes of committed private pages
    uint64_t committedOther = 0;   // bytes of committed mapped and image pages
    uint64_t heapFreeBytes = 0;    // bytes in free blocks of every heap (committed, not in use)
    uint64_t committedInUse = 0;   // committed private bytes less the heaps' free blocks
    uint64_t heapBytes = 0;        // bytes in busy blocks of every heap of the process
    uint32_t heapBlocks = 0;       // busy blocks of every heap of the process
    uint64_t heapSmallBytes = 0;   // bytes in busy blocks below 64 KB
    uint32_t globalBlocks = 0;     // global memory blocks allocated and not freed (import hooks)
    uint32_t files = 0;            // files in the watched directories
    uint64_t fileBytes = 0;
    std::vector<std::wstring> fileNames;  // with their sizes, to say which file came or grew
};

// One figure of a census, by name, for tables and the flatness rule.
struct Figure {
    const char* name;
    uint64_t Census::*wide;
    uint32_t Census::*narrow;
    uint64_t slack;  // growth allowed after the warm-up, whatever the number of rounds
    bool byFloor;    // judged by the floor of its censuses rather than by each census
    uint64_t Of(const Census& c) const { return wide ? c.*wide : c.*narrow; }
};
const std::vector<Figure>& Figures();

// The directories whose files are counted: the temporary directory, the Windows temporary
// directory and the install directory.
std::vector<std::wstring> WatchedDirectories();

Census TakeCensus();
// The kind of a kernel handle ("Event", "File", "Key"...), and a file's or key's name where known.
std::wstring DescribeHandle(uintptr_t value);
std::string Describe(const Census& c);

}  // namespace soak
