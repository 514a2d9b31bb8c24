// Exports of ORBALUX.ds: the module notification and DS_Entry.
#include <windows.h>

#include "protocol/entry.h"
#include "shared/clock.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Only process attach does any work, with the clock bound before the session is set up; every
    // other reason just answers TRUE.
    if (reason == DLL_PROCESS_ATTACH) {
        BindSystemClock();
        AttachModule(instance);
    }
    return TRUE;
}

extern "C" TW_UINT16 WINAPI DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat,
                                                           TW_UINT16 msg, TW_MEMREF data) {
    return DsEntry(origin, dg, dat, msg, data);
}
