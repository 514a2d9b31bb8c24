// The message pump of every long operation: it keeps the windows alive and watches the Esc
// key the way the operation needs.
#pragma once
#include <cstdint>

enum class EscKey : uint8_t {
    kCancelsScan,  // any key message with Esc sets cancelRequested: the scan and read-back loops
    kStopsFilter,  // only a key-down Esc counts, and only for the caller: the bitmap filters
    kNotWatched,   // messages only: the follow-on scan of the document feeder
};

// Pumps every pending message (PeekMessage with removal, translate, dispatch). Returns
// cancelRequested for kCancelsScan, whether Esc went down for kStopsFilter, false otherwise.
bool PumpMessages(EscKey esc);

// What a cancel does to a running batch.
enum class BatchOnCancel : uint8_t {
    kEndsUnlessCompanion,  // a scan cancelled while the window was busy ends the batch, unless
                           // the companion program runs it
    kAlwaysEnds,           // a stopped bitmap filter ends the batch
};

// After a cancel: a busy scanner window becomes idle with its buttons by the idle rule (timer 0
// killed), and the batch ends as `batch` says.
void ReenableAfterCancel(BatchOnCancel batch);
