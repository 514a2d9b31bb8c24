// Between the scanner window's parts: its window procedure (scanner_window_win.cpp) and its
// scan, preview and cancel commands with the timed duties (scanner_commands_win.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

#include "imaging/preview_image.h"
#include "ui/window_geometry.h"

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
// Moves the preview window next to the scanner window and shows it.
void ShowPreviewBeside(HWND window);
// The preview cannot be redrawn: Scan and Prescan disabled, previewLock set.
void LockPreview(HWND window);
// Redraws a loaded preview; one that cannot be drawn any more sets the lock above.
void RedrawPreviewOrLock(HWND window);
// The preview window's client rectangle as the preview area.
PreviewRect LoadedPreviewArea();
// The menu of the current language on the window (the template's is replaced), with its marks
// and grayed items from the settings (menu_commands_win.cpp).
void LoadLanguageMenu(HWND window);
// The Output Matching item of OutputMode checked, the other twelve unchecked.
void CheckOutputMatchingItem(HWND window);
// The host's transfer mechanism is the native one.
bool NativeTransfer();
// Box 1025 and the scroll bar: the range resolutionMin .. resolutionMax and the value shown.
void ShowResolution(HWND window, uint16_t shown);
// Clears previewLock and enables Scan and Prescan again.
void ReleasePreviewLock(HWND window);
// The menu entries that follow the scan mode (list entry 0 to 3): Output Matching, Auto
// Exposure, DeMoire and the filters Blur to Emboss; one-bit modes clear Auto Exposure and DeMoire.
void ApplyModeMenu(HWND window, uint32_t entry);
// The preview window sized for `bed` (the scanner window moved left when both would not fit),
// placed beside the scanner window; its client rectangle becomes the preview area.
void FitPreviewToBed(HWND window, const BedInches& bed);
// The scan-source icon drawn with the bitmap named.
void DrawSourceIcon(const wchar_t* bitmap);
// After a change of language: the controls' texts, the lists, the title and the menu with its
// marks, all in the new language.
void ReloadScannerWindowTexts(HWND window);
// Cancel and Close drop the menu and the grey brush (RestoreScannerWindowTools brings them back).
void DropScannerWindowTools(HWND window);
void RestoreScannerWindowTools(HWND window);

// ---- For applying a loaded settings file ----
// The resolution box and scroll bar show `dpi`.
void ShowResolutionOf(HWND window, uint16_t dpi);
// The frame kept within the preview area.
void ClipFrameToPreviewArea();
// An etched border along `r`, as around the window's groups.
void DrawEtchedBorder(HDC dc, const RECT& r);
