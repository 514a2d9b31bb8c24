// The windows that MSG_ENABLEDS shows. Until the windows exist in this build their
// creation fails, and enabling with the user interface fails as a failed creation does.
#pragma once

// Creates the modeless scanner window, without owner, from the template of the current
// language; null on failure.
void* CreateScannerWindow();
// Creates the hidden window that the companion program drives; null on failure.
void* CreateHiddenWindow();
// The hidden window, null while it does not exist.
void* HiddenWindow();
