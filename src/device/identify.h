// What scanner is attached and whether it is ready.
#pragma once
#include <cstdint>

struct ScannerIdentity {
    uint32_t scannerHandle;
    uint16_t modelCode;  // resolution code of every resolution rule: 1200
    uint16_t bedType;    // 0: 8.5 x 14 inch bed
    uint16_t modelWords[4];
    char firmwareRevision[5];
    uint32_t colourDelaysUsed;
    uint16_t delayResolution;
    uint16_t delayBase;
    double frameWidthValue;  // frame width in pixels last stored for the frame check
};

extern ScannerIdentity g_scanner;
// The host is "Panel Office" asking for its own page size: the scan without user interface
// previews through the companion program.
extern uint32_t g_panelOfficeScan;

int IdentifyScanner();      // 1 found and ready; 0 not (the user has seen why)
void RefreshModelData();
int HasTransparencyUnit();
int HasDocumentFeeder();
int FeederHasPaper();       // sends test unit ready
int CheckFrameAndImageStatus();
void WarmUp();
void StartScanWithoutUI();
void PrepareScanWithoutUI();
