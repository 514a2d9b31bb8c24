// Between the scanner window's parts: its window procedure (scanner_window_win.cpp) and its
// scan, preview and cancel commands with the timed duties (scanner_commands_win.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

#include "imaging/preview_image.h"

// ---- The commands ----
void ScanCommand(HWND window);
void PrescanCommand(HWND window);
void CancelCommand(HWND window);
void CloseCommand(HWND window);
void TimerTick(HWND window, WPARAM timer);
// The window is being destroyed: its timers and tools go with it.
void ScannerWindowGone(HWND window);

// ---- The window's helpers the commands use ----
// FilterMode = code and the filter marks of the menu.
void SetFilterMode(HWND window, uint16_t code);
// The More Resolutions marks and captions from the effective resolution; enables Scan.
void SyncResolutionMenu();
void RepaintStatusFrames(HWND window);
// The etched line round a placeholder: grey top and left, white bottom and right.
void DrawEtchedLines(HDC dc, const RECT& r);
// Moves the preview window next to the scanner window and shows it.
void ShowPreviewBeside(HWND window);
// The preview cannot be redrawn: Scan and Prescan disabled, previewLock set.
void LockPreview(HWND window);
// The preview window's client rectangle as the preview area.
PreviewRect LoadedPreviewArea();
// The menu of the current language on the window (the template's is replaced).
void LoadLanguageMenu(HWND window);
// After a change of language: the controls' texts, the lists, the title and the menu with its
// marks, all in the new language.
void ReloadScannerWindowTexts(HWND window);
// Cancel and Close drop the menu and the grey brush (RestoreScannerWindowTools brings them back).
void DropScannerWindowTools(HWND window);
void RestoreScannerWindowTools(HWND window);
