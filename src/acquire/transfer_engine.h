// What the transfer handlers call: the engines that deliver the planned image, and the
// records the engine shares with them.
#pragma once
#include <cstdint>

#include "shared/twain.h"

extern TW_IMAGEMEMXFER g_memXfer;   // the session's copy of the host's strip record
extern uint32_t g_cancelRequested;  // the user pressed Esc during the scan

// One memory strip or the whole file, by the host's mechanism (memory_file_transfer_win.cpp).
void RunMemoryOrFileTransfer();
// The whole image as a bitmap; returns the handle handed to the host, 0 when none
// (native_transfer_win.cpp).
unsigned long RunNativeTransfer();
// Frees what the last image left (transfer_state_win.cpp).
void ResetTransferState();
