// The tonal adjustment icon's command: the outside tonal module edits the tone groups.
#pragma once
#include <windows.h>

void RunTonalAdjustment(HWND window);
