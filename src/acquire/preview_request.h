// The preview scan: the scanner is asked whether it is ready, then the preview module scans the
// whole bed into the preview bitmap file of the install directory.
#pragma once
#include <cstdint>

#include "acquire/scan_plan.h"

// What the preview module answers: 0 when the bitmap was written, else the id of the text to
// show. A code outside the module's list reads as "not ready".
uint16_t PreviewMessageFor(uint16_t moduleCode);

// The four arguments of the module's export: film kind and negative flag (high half), the scan
// source (always 0: the preview is a reflective scan of the whole bed), the language index and
// the bed type.
struct PreviewArguments {
    uint32_t filmAndNegative;
    uint32_t source;
    uint32_t language;
    uint32_t bedType;
};
PreviewArguments PreviewArgumentsFor(const SourceSelection& selection, uint16_t languageIndex, uint16_t bedType);

// Runs one preview. 1 when the bitmap was written. 0 when the scanner was not ready or the module
// failed (its message shown; unless the host started the preview, the companion program is told
// with 1095), or when the module could not be loaded from the install directory (condition
// code 5, no message).
int RequestPreviewScan(void* owner, const SourceSelection& selection, bool hostStarted);
