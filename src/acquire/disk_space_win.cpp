/*
 * Answers free-space queries through GetDiskFreeSpaceExA, unless an override set beforehand is in
 * force, which is returned unchanged.
 */
#include <windows.h>

#include "acquire/disk_space.h"
#include "acquire/scan_plan.h"

namespace {
bool g_overrideSet = false;
uint64_t g_overrideBytes = 0;
}  // namespace

void SetFreeSpaceOverride(uint64_t bytes) {
    g_overrideSet = true;
    g_overrideBytes = bytes;
}
void ClearFreeSpaceOverride() { g_overrideSet = false; }

uint64_t FreeDiskBytes(const std::string& path) {
    if (g_overrideSet) return g_overrideBytes;
    const size_t slash = path.rfind('\\');
    // The backslash stays, so "C:\a.tmp" asks about "C:\"; a bare name gives an empty directory,
    // and the null then passed means the current directory's disk.
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(dir.empty() ? nullptr : dir.c_str(), &available, &total, &free))
        return kFreeSpaceUnreadable;
    const uint64_t bytes = available.QuadPart;
    return bytes == kFreeSpaceUnreadable ? kFreeSpaceUnreadable - 1 : bytes;
}
