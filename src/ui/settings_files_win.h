// Settings files: the Load Settings and Save Settings commands of the menu bar.
#pragma once
#include <windows.h>

// Runs Load Settings... (1087) or Save Settings... (1088); false for any other id.
bool RunSettingsFileCommand(HWND window, int id);
