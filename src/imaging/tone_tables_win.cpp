/*
 * Builds the tone block, sends it to the scanner and records the resulting status.
 */
#include "device/command_blocks.h"
#include "device/io_driver.h"
#include "imaging/tone_tables.h"

int DownloadToneTables() {
    if (!FillToneTablesBlock()) return 0;
    return RecordToneTablesStatus(SendCommand(g_blocks.toneTables.data(), cmd::kSendToneTables));
}
