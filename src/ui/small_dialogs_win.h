// The scanner window's small modal boxes: scanner information, language selection and custom
// size. Each is owned by the scanner window and keeps its input away while open.
#pragma once
#include <windows.h>

// The current settings, as they are at every paint.
void RunInfoDialog(HWND window);
// The language of every text: on OK with a new language the scanner window, its menu and the
// preview window's title are reloaded in it; Cancel puts the old language back.
void RunLanguageDialog(HWND window);
// Width and length of a custom frame (g_customSize in ui/custom_size.h): `confirmed` tells
// whether OK closed it. The frame itself is the size command's (SizedFrame).
void RunCustomSizeDialog(HWND window);
