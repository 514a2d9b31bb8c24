// The hidden window is not built yet: creating it fails.
#include "protocol/user_interface.h"

void* CreateHiddenWindow() { return nullptr; }
void* HiddenWindow() { return nullptr; }
