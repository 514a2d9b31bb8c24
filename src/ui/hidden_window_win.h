// The hidden window "HiddenWnd" that MSG_ENABLEDS creates instead of the scanner window while
// the companion program is installed; the companion drives the data source through it.
#pragma once
#include <cstdint>

// Messages of the companion's protocol (fixed numbers).
inline constexpr uint32_t kMsgCompanionScan = 1090;      // wParam low word: batch images, 0 single
inline constexpr uint32_t kMsgCompanionPreview = 1091;
inline constexpr uint32_t kMsgPreviewTaken = 1093;       // to the companion's window
inline constexpr uint32_t kMsgCompanionClose = 1123;
inline constexpr uint32_t kMsgScanWithoutUI = 1234;

// Set when the companion asked for the close itself (message 1123); cleared at every open.
extern uint32_t g_companionAskedClose;

// Creates the hidden window once (later calls return the same one); null on failure.
void* CreateHiddenWindow();
// The hidden window, null while it does not exist.
void* HiddenWindow();
// Destroys the hidden window and unregisters its class.
void DestroyHiddenWindow();
