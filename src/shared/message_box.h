// Every message box of the data source goes through this seam, so that tests can read each
// box's owner, title, text and icon and answer it. The product binds MessageBoxW.
#pragma once
#include <cstdint>

using MessageBoxFn = int (*)(void* owner, const wchar_t* text, const wchar_t* title, uint32_t flags);

void BindMessageBox(MessageBoxFn fn);  // null restores the system's message box
int ShowMessage(void* owner, const wchar_t* text, const wchar_t* title, uint32_t flags);
