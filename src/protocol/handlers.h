// The operations that DS_Entry routes to. Each takes no arguments: it works on the session
// record (callData above all) and leaves a return code and, on failure, a condition code.
#pragma once

// Identity, open and close.
void GetIdentity();
void OpenSource();
void CloseSource();

// Capabilities.
void NegotiateCapability();
void NegotiateCapabilityListed();
// Chooses the capability path by the host's name, then runs it.
void RunCapabilityRoute();

// Control operations.
void PendingTransfers();
void GetMemXferSetup();
void GetFileXferSetup();
void GetDefaultFileXferSetup();
void SetFileXferSetup();
void ResetFileXferSetup();
void GetStatus();
void DisableUserInterface();
void EnableUserInterface();
void GetXferGroup();

// Image operations.
void GetImageInfo();
void GetImageLayout();
void GetDefaultImageLayout();
void SetImageLayout();
void ResetImageLayout();
void HandleMemoryTransfer();
void HandleNativeTransfer();
void HandleFileTransfer();
