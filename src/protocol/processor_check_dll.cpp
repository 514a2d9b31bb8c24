// The module's first code: the data source is compiled with SSE2 instructions, so on a processor
// without them the load is refused before the C runtime or any of our code runs. This file is
// compiled without SSE (see cmake/windows.cmake) and only asks the system.
#include <windows.h>

#include "shared/module_runtime.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

namespace {
// Set when the attach was refused: the loader still sends the detach, which must not reach a
// runtime that never started.
bool g_refused = false;
}  // namespace

extern "C" BOOL WINAPI OrbaluxModuleEntry(HANDLE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH && !IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) {
        g_refused = true;
        return FALSE;
    }
    if (g_refused) return TRUE;
    const BOOL result = DllMainCRTStartup(instance, reason, reserved);
    // A program unloading the module while it runs on (not at its exit).
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) ReleaseRuntimeAfterUnload();
    return result;
}
