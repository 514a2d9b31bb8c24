/*
 * Resets a transfer record without closing anything, so open files must be closed before their
 * handles are overwritten here.
 */
#include "acquire/transfer_state.h"

void ClearTransferRecord(TransferState& t) {
    t = TransferState{};
    t.output = kNoFile;
    t.colourImage = kNoFile;
    t.greySpool = kNoFile;
}
