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

// 1 found and ready; 0 not, with the id of the text that tells the user why (the caller
// shows it).
int IdentifyScanner(uint16_t& messageId);
void RefreshModelData();
bool HasTransparencyUnit();
bool HasDocumentFeeder();
bool FeederHasPaper();       // sends test unit ready
void WarmUp();
// Selects the document feeder (page flipped, source 3) or the flatbed (source 0).
void SelectFeeder(bool selected);
