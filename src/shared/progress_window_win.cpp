#include <windows.h>

#include "shared/progress_window.h"

void* g_progressWindow = nullptr;

void CloseProgressWindow() {
    if (g_progressWindow != nullptr) SendMessageW(static_cast<HWND>(g_progressWindow), WM_CLOSE, 0, 0);
}
