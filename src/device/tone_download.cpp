/*
 * Builds the tone tables from the settings first, and only then lets automatic exposure set the
 * groups.
 */
#include "device/tone_download.h"

#include "imaging/tone_tables.h"

int PrepareToneDownload(ScanSettings& settings, ToneBlock& block) {
    const ToneRequest request = ToneRequestOf(settings);
    if (!FillToneTablesBlock(request, block)) return 0;
    if (request.autoExposure) ApplyAutoExposure(settings.toneBlock.tone);
    return 1;
}
