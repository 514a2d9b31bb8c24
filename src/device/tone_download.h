// The tone tables of the current settings, built and sent to the scanner (command 4).
#pragma once
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

// Builds the tables from the settings' tone groups into `block`; automatic exposure then sets
// the groups. 0 for an unknown scan mode (nothing filled).
int PrepareToneDownload(ScanSettings& settings, ToneBlock& block);

// The above for the session's settings, then command 4 and the record of its outcome. 1 when
// the scanner accepted the tables.
int DownloadToneTables();
