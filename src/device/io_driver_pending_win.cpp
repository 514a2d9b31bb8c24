// No driver can be bound yet: commands answer "no driver".
#include <cstring>

#include "device/command_blocks.h"
#include "device/io_driver.h"

// Reports every attempt to bind as failed and the driver as absent; SendCommand still writes the
// no-driver status into the block, at byte 2, for callers that read it there.
int BindIoDriver() { return 0; }
void UnbindIoDriver() {}
bool IoDriverBound() { return false; }
bool IsAspiLibrary() { return false; }
uint16_t SendCommand(void* block, uint32_t) {
    if (block != nullptr) {
        const uint16_t status = kStatusNoDriver;
        std::memcpy(static_cast<uint8_t*>(block) + 2, &status, sizeof status);
    }
    return kStatusNoDriver;
}
uint32_t ScannerHandle() { return 0; }
uint16_t DescribeBuffer(void*, uint32_t, void*, uint32_t) { return 0; }
