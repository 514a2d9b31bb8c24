// Binding of the scanner I/O driver: one module, loaded at open and kept until close.
#include <windows.h>

#include <string>

#include "device/driver_name.h"
#include "device/io_driver.h"
#include "shared/command_blocks.h"
#include "shared/install_dir.h"
#include "shared/profile_value.h"

namespace {
using AddrChkFn = uint32_t(WINAPI*)();
using SpiCallFn = uint32_t(WINAPI*)(void* block, uint32_t handle, uint32_t command);
using BufAddrFn = uint16_t(WINAPI*)(void* buffer, uint32_t size, void* table, uint32_t lineBytes);

// Keeps one driver module loaded, with its three entry points in g_driver, and routes calls
// through them. BindIoDriver fills the record only once the module and its exports are found;
// CheckScannerAddress then stores the handle that SendCommand passes along with each block. The
// order is therefore bind, address check, commands. After UnbindIoDriver the calls answer with the
// no-driver status or 0.
struct BoundDriver {
    HMODULE module;
    AddrChkFn addrChk;
    SpiCallFn spiCall;
    BufAddrFn bufAddr;
    bool aspi;
};
BoundDriver g_driver{};
uint32_t g_handle = 0;

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int BindIoDriver() {
    // Releases an earlier module first, so each failure return below leaves the driver unbound.
    UnbindIoDriver();
    const std::wstring name = ReadInfoValue(L"DRIVER", L"ORBALUX.IOB");
    const std::wstring dir = InstallDirectory();
    // Anything but a plain file name would load a module from outside the install folder.
    if (!IsPlainDriverFileName(name) || dir.empty()) return 0;
    const HMODULE module = LoadLibraryW((dir + name).c_str());
    if (module == nullptr) return 0;
    const BoundDriver d{module, Export<AddrChkFn>(module, "ADDR_CHK"), Export<SpiCallFn>(module, "SPI_CALL"),
                        Export<BufAddrFn>(module, "BUF_ADDR"), IsAspiLibraryName(name)};
    // A module lacking one of the exports is freed before g_driver is touched, so no half-filled
    // record is ever stored.
    if (d.addrChk == nullptr || d.spiCall == nullptr || d.bufAddr == nullptr) {
        FreeLibrary(module);
        return 0;
    }
    g_driver = d;
    g_handle = 0;
    return 1;
}

void UnbindIoDriver() {
    if (g_driver.module != nullptr) FreeLibrary(g_driver.module);
    // Clearing the pointers along with the module keeps later calls from jumping into unloaded
    // code.
    g_driver = BoundDriver{};
    g_handle = 0;
}

bool IoDriverBound() { return g_driver.module != nullptr; }
bool IsAspiLibrary() { return g_driver.aspi; }

uint32_t CheckScannerAddress() {
    g_handle = g_driver.addrChk != nullptr ? g_driver.addrChk() : 0;
    return g_handle;
}

uint16_t SendCommand(void* block, uint32_t number) {
    if (block == nullptr) return kStatusNoDriver;
    uint8_t* const statusWord = static_cast<uint8_t*>(block) + 2;
    if (g_driver.spiCall == nullptr) {
        StoreLe16(statusWord, kStatusNoDriver);
        return kStatusNoDriver;
    }
    // The call's own return value is ignored; the outcome is the status word found in the block
    // afterwards.
    g_driver.spiCall(block, g_handle, number);
    return LoadLe16(statusWord);
}

uint32_t ScannerHandle() { return g_handle; }

uint16_t DescribeBuffer(void* buffer, uint32_t size, void* table, uint32_t lineBytes) {
    if (g_driver.bufAddr == nullptr || buffer == nullptr || table == nullptr) return 0;
    return g_driver.bufAddr(buffer, size, table, lineBytes);
}
