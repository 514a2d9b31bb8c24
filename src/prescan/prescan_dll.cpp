// The module's one export.
#include <windows.h>

#include <new>

#include "prescan/prescan.h"
#include "shared/module_runtime.h"
#include "shared/preview_module.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// The module's entry: the data source loads and unloads it for every preview while the host's
// thread lives on, so what the runtime holds goes with each unload.
extern "C" BOOL WINAPI PrescanModuleEntry(HANDLE instance, DWORD reason, LPVOID reserved) {
    const BOOL result = DllMainCRTStartup(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) ReleaseRuntimeAfterUnload();
    return result;
}

extern "C" uint16_t __stdcall PreScan_Image(uint32_t film, uint32_t source, uint32_t language, uint32_t unused) {
    (void)language;  // the language does not change what the scan does
    (void)unused;
    // Nothing may leave the module towards its caller as an exception.
    try {
        return RunPreviewScan(film, static_cast<uint16_t>(source));
    } catch (const std::bad_alloc&) {
        return preview::kNoMemory;
    } catch (...) {
        return preview::kNotReady;
    }
}
