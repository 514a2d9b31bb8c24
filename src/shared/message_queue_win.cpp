/*
 * Drains the thread's message queue without waiting for new messages.
 */
#include <windows.h>

#include "shared/message_queue.h"

static_assert(WM_KEYFIRST == 0x0100 && WM_KEYDOWN == 0x0100 && WM_KEYLAST == 0x0109 && VK_ESCAPE == 27);

bool PumpPendingMessages(EscKey esc) {
    bool escape = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Esc is only noted: the messages queued behind it are still dispatched before the caller
        // learns of it.
        if (IsEscMessage(msg.message, msg.wParam, esc)) escape = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return escape;
}
