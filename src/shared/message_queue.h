// The thread's message queue during long operations: every pending message is handled so that
// the windows stay alive, and the Esc key is watched the way the operation needs. Used by the
// data source's loops and by the preview module, which keeps no state of its own for it.
#pragma once
#include <cstdint>

enum class EscKey : uint8_t {
    kCancelsScan,  // any key message with Esc counts: the scan and read-back loops, the preview
    kStopsFilter,  // only a key-down Esc counts: the bitmap filters
    kNotWatched,   // messages only: the follow-on scan of the document feeder
};

// Whether a message (its number and wParam) is the Esc key under the rule `esc`.
bool IsEscMessage(uint32_t message, uintptr_t wParam, EscKey esc);

// Pumps every pending message (PeekMessage with removal, translate, dispatch); true when one
// of them was the Esc key under the rule `esc`.
bool PumpPendingMessages(EscKey esc);
