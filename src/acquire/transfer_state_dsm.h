// The source manager's entry point as this process has it (Windows only).
#pragma once
#include <windows.h>

#include "shared/twain.h"

using DsmEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat,
                                       TW_UINT16 msg, TW_MEMREF data);

// DSM_Entry of TWAINDSM.DLL when that manager is loaded in the process, else ordinal 1 of
// TWAIN_32.DLL (loaded when it is not there yet); null when neither can be had.
DsmEntryFn SourceManagerEntry();
