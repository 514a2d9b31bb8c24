/*
 * Routes message boxes through a replaceable function pointer, which starts at the system's box
 * and is never null, because binding null puts that box back.
 */
#include <windows.h>

#include "shared/message_box.h"

namespace {
int SystemMessageBox(void* owner, const wchar_t* text, const wchar_t* title, uint32_t flags) {
    return MessageBoxW(static_cast<HWND>(owner), text, title, flags);
}
MessageBoxFn g_messageBox = SystemMessageBox;
}  // namespace

void BindMessageBox(MessageBoxFn fn) { g_messageBox = fn ? fn : SystemMessageBox; }

int ShowMessage(void* owner, const wchar_t* text, const wchar_t* title, uint32_t flags) {
    return g_messageBox(owner, text, title, flags);
}
