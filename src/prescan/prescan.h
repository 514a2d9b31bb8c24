// The preview scan behind PreScan_Image: one colour scan of the whole bed, left as the bitmap
// "TVRC0000.BMP" in the install directory. Every call binds the I/O driver itself and starts
// from nothing: no tables, accumulators or files are kept from one call to the next.
#pragma once
#include <cstdint>

// The result is one of the codes of shared/preview_module.h.
uint16_t RunPreviewScan(uint32_t filmArgument, uint16_t source);
