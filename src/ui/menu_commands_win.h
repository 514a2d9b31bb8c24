// The commands of the menu bar.
#pragma once
#include <windows.h>

// Runs the menu command `id` of the scanner window; false when `id` is not one.
bool RunMenuCommand(HWND window, int id);
