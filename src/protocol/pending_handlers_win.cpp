// Operations whose engines are not built yet. They refuse honestly, so that no host is
// told a call succeeded that did nothing.
#include "protocol/handlers.h"
#include "protocol/session.h"

void NegotiateCapability() { RefuseUnsupported(); }
void NegotiateCapabilityListed() { RefuseUnsupported(); }
void OpenSource() { RefuseUnsupported(); }
void CloseSource() { RefuseUnsupported(); }
void PendingTransfers() { RefuseUnsupported(); }
void GetMemXferSetup() { RefuseUnsupported(); }
void GetFileXferSetup() { RefuseUnsupported(); }
void GetDefaultFileXferSetup() { RefuseUnsupported(); }
void SetFileXferSetup() { RefuseUnsupported(); }
void ResetFileXferSetup() { RefuseUnsupported(); }
void GetStatus() { RefuseUnsupported(); }
void DisableUserInterface() { RefuseUnsupported(); }
void EnableUserInterface() { RefuseUnsupported(); }
void GetXferGroup() { RefuseUnsupported(); }
void GetImageInfo() { RefuseUnsupported(); }
void GetImageLayout() { RefuseUnsupported(); }
void GetDefaultImageLayout() { RefuseUnsupported(); }
void SetImageLayout() { RefuseUnsupported(); }
void ResetImageLayout() { RefuseUnsupported(); }
void RunMemoryOrFileTransfer() { RefuseUnsupported(); }
unsigned long RunNativeTransfer() {
    RefuseUnsupported();
    return 0;
}
void ResetTransferState() {}
