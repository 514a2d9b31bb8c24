// The scanner window and the hidden window are not built yet: creating them fails.
#include "protocol/user_interface.h"

void* CreateScannerWindow() { return nullptr; }
void* CreateHiddenWindow() { return nullptr; }
void* HiddenWindow() { return nullptr; }
