// The companion program's hidden window, which MSG_ENABLEDS creates instead of the scanner
// window while the companion is installed. Until the hidden window is built its creation fails,
// and enabling fails as a failed creation does.
#pragma once

// Creates the hidden window that the companion program drives; null on failure.
void* CreateHiddenWindow();
// The hidden window, null while it does not exist.
void* HiddenWindow();
