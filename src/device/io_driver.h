// Binding of the outside scanner I/O driver and the three calls it exports.
#pragma once
#include <cstdint>

// Granularity of transfer buffers chosen by the driver kind.
inline constexpr uint32_t kGranularityAspi = 64 * 1024;
inline constexpr uint32_t kGranularityOther = 128 * 1024;

// Loads the driver named by the profile ("DRIVER") from the install directory and looks up
// its exports. 1 on success; 0 leaves nothing loaded.
int BindIoDriver();
void UnbindIoDriver();
bool IoDriverBound();
bool IsAspiLibrary();

// Sends a command block; returns the block's status word. With no driver bound the status
// is set to 0xFFFF and nothing is called.
uint16_t SendCommand(void* block, uint32_t number);
// ADDR_CHK: asks the driver for the scanner handle that every command carries (0 without
// a driver).
uint32_t CheckScannerAddress();
uint32_t ScannerHandle();

// Describes a buffer as the driver's segment table; returns the number of entries filled.
uint16_t DescribeBuffer(void* buffer, uint32_t size, void* table, uint32_t lineBytes);
