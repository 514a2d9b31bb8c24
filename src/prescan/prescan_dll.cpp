// The module's one export.
#include <windows.h>

#include <new>

#include "prescan/prescan.h"
#include "shared/module_unload.h"
#include "shared/preview_module.h"

// The data source loads and unloads this module for every preview.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) ReleaseThreadRecordAtUnload();
    return TRUE;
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
