/*
 * Translates a read request into the command block's fields, widening the byte count's product to
 * 32 bits.
 */
#include "device/read_block.h"

void FillReadBlock(Block& r, const ReadRequest& q) {
    r.setU16(cmd::read::kLineBytes, q.lineBytes);
    r.setU16(cmd::read::kBlockLines, static_cast<uint16_t>(q.blockLines));
    r.setU32(cmd::read::kByteCount, q.blockLines * uint32_t{q.lineBytes});
    r.setU16(cmd::read::kLinesRead, q.linesRead);
    r.setU16(cmd::read::kLinesUsed, q.linesUsed);
    // Leaves out the unused last entry: 5 filled entries give 4. The count must be at least 1.
    r.setU16(cmd::read::kSegmentsLessOne, static_cast<uint16_t>(q.segmentCount - 1));
    r.setU32(cmd::read::kSegmentTable, q.tableAddress);
    r.setU32(cmd::read::kColour, q.colour ? 1 : 0);
    r.setU16(cmd::read::kRawLines, static_cast<uint16_t>(q.rawLines));
}
