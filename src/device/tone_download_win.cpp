// Sends the tone tables of the current settings to the scanner before a scan.
#include "device/io_driver.h"
#include "device/tone_download.h"
#include "imaging/tone_tables.h"

int DownloadToneTables() {
    if (!PrepareToneDownload(g_settings, g_blocks.toneTables)) return 0;
    const uint16_t status = SendCommand(g_blocks.toneTables.data(), cmd::kSendToneTables);
    return RecordToneTablesStatus(status, g_settings.scanMode, g_settings.toneBlock.tone);
}
