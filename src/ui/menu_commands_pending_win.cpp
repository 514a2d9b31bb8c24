// The menu bar's commands are not built yet: none of them does anything.
#include "ui/menu_commands_win.h"

bool RunMenuCommand(HWND, int) { return false; }
