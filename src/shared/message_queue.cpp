#include "shared/message_queue.h"

namespace {
// The key messages of the system's message numbering.
constexpr uint32_t kKeyFirst = 0x0100;  // WM_KEYFIRST, also WM_KEYDOWN
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyLast = 0x0109;   // WM_KEYLAST
constexpr uintptr_t kEscape = 27;
}  // namespace

bool IsEscMessage(uint32_t message, uintptr_t wParam, EscKey esc) {
    if (wParam != kEscape) return false;
    switch (esc) {
        case EscKey::kCancelsScan: return message >= kKeyFirst && message <= kKeyLast;
        case EscKey::kStopsFilter: return message == kKeyDown;
        case EscKey::kNotWatched: return false;
    }
    return false;
}
