// The read command's block (command 8): what one block of a scan asks the scanner for and where
// the lines go. Filled the same way by the data source's block reader and the preview module.
#pragma once
#include <cstdint>

#include "shared/command_blocks.h"

struct ReadRequest {
    uint16_t lineBytes;     // one line as the scanner reports it (colour: all three channels)
    uint32_t blockLines;    // lines of this block (colour: RGB lines)
    uint16_t linesRead;     // the reader's counters, kept in the block
    uint16_t linesUsed;
    uint16_t segmentCount;  // entries BUF_ADDR filled, the unused last one included
    uint32_t tableAddress;  // the segment table
    bool colour;
    uint32_t rawLines;      // colour: single-channel lines to read
};

// Fills the fields of the read block; the byte count is blockLines x lineBytes.
void FillReadBlock(Block& block, const ReadRequest& request);
