// The progress dialog "SCANSTATUS" of the companion's scans and previews: two message lines
// and a two-colour percentage bar, driven by the progress messages (1127 to 1130).
#pragma once
#include <windows.h>

#include <cstdint>

inline constexpr int kProgressFirstLine = 6020;
inline constexpr int kProgressBar = 6021;
inline constexpr int kProgressSecondLine = 6022;

// Opens the dialog owned by `owner` (the template of the current language) and makes it the
// progress window; a dialog still open is closed first. Null on failure.
HWND OpenProgressDialog(HWND owner);
// The bar of control `control`: value of full (a full of 0 counts as 1) as "42%", blue on
// yellow over the filled part and yellow on blue over the rest.
void DrawPercentBar(HWND dialog, int control, uint32_t value, uint32_t full);
// Moves a window to the centre of the screen, keeping its size.
void CentreWindow(HWND window);
