// The message pump of every long operation: it keeps the windows alive and watches the Esc
// key the way the operation needs.
#pragma once
#include <cstdint>

#include "shared/message_queue.h"

// Pumps every pending message (PumpPendingMessages). With kCancelsScan an Esc sets
// cancelRequested and the result is cancelRequested; kStopsFilter tells only the caller
// whether Esc went down; kNotWatched gives false.
bool PumpMessages(EscKey esc);

// What a cancel does to a running batch.
enum class BatchOnCancel : uint8_t {
    kEndsUnlessCompanion,  // a cancelled scan ends the batch, unless the companion program runs it
    kAlwaysEnds,           // a stopped bitmap filter ends the batch
};

// After a cancel: a busy scanner window becomes idle with its buttons by the idle rule (timer 0
// killed), and the batch ends as `batch` says.
void ReenableAfterCancel(BatchOnCancel batch);

// The end of a cancelled scan or read-back: TWRC_CANCEL, and a busy window usable again with the
// batch ended unless the companion program runs it.
void CancelTransfer();
