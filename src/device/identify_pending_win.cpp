// Identification and readiness are not built yet: every question is answered "no".
#include "device/identify.h"
#include "protocol/session.h"

ScannerIdentity g_scanner;

int IdentifyScanner() { return 0; }
void RefreshModelData() { g_scanner.modelCode = 1200; }
int HasTransparencyUnit() { return 0; }
int HasDocumentFeeder() { return 0; }
int FeederHasPaper() { return 0; }
int CheckFrameAndImageStatus() { return 0; }
void WarmUp() {}
void StartScanWithoutUI() { Fail(TWCC_SEQERROR); }
void PrepareScanWithoutUI() { Fail(TWCC_SEQERROR); }
