// Settings files are not built yet: Load and Save Settings do nothing.
#include "ui/settings_files_win.h"

bool RunSettingsFileCommand(HWND, int) { return false; }
