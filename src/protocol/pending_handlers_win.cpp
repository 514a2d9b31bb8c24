// Operations whose engines are not built yet. They refuse honestly, so that no host is
// told a call succeeded that did nothing.
#include "protocol/handlers.h"
#include "protocol/session.h"

void RunMemoryOrFileTransfer() { RefuseUnsupported(); }
unsigned long RunNativeTransfer() {
    RefuseUnsupported();
    return 0;
}
void ResetTransferState() {}
