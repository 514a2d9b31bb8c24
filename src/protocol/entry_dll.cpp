// Exports of ORBALUX.ds: the module notification and DS_Entry.
#include <windows.h>

#include "protocol/entry.h"
#include "shared/clock.h"
#include "shared/module_unload.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        BindSystemClock();
        AttachModule(instance);
    }
    // The source manager unloads the source at every close; the host's thread lives on.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) ReleaseThreadRecordAtUnload();
    return TRUE;
}

extern "C" TW_UINT16 WINAPI DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat,
                                                           TW_UINT16 msg, TW_MEMREF data) {
    return DsEntry(origin, dg, dat, msg, data);
}
