// Free space of the drive that holds the transfer and spool files.
#pragma once
#include <cstdint>
#include <string>

// Free bytes available on the drive of `path` (a file name: its directory is asked), 64-bit;
// kFreeSpaceUnreadable (all ones) when the system cannot tell. Values at or above all ones are
// reported one below it.
uint64_t FreeDiskBytes(const std::string& path);
// Test seam: a value reported instead of the system's (kFreeSpaceUnreadable included);
// ClearFreeSpaceOverride restores the system's answer.
void SetFreeSpaceOverride(uint64_t bytes);
void ClearFreeSpaceOverride();
