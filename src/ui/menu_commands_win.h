// The commands of the menu bar.
#pragma once
#include <windows.h>

// Runs the menu command `id` of the scanner window; false when `id` is not one.
bool RunMenuCommand(HWND window, int id);

// The settings part of Reset Settings: every setting at its default, the resolution, range,
// filter, feeder paper, Output Matching, Auto Exposure and DeMoire as a fresh window has them.
void ResetSettings(HWND window);
