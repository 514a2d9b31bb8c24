// The information of the planned image, filled before the host is told that it is ready.
#include "acquire/image_info.h"
#include "device/identify.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/scan_settings.h"
#include "shared/string_ids.h"
#include "shared/transfer_setup.h"

void FillImageInfo() {
    const ImageInfoInput in{GetScanRes(),
                            g_settings.scanMode,
                            g_settings.dpiScale,
                            g_scanner.modelCode,
                            HostNameIsText(str::kHostWinFax3) || HostNameIsText(str::kHostWinFax4),
                            g_report1201Mark != 0};
    // Only memory strips are delivered reduced by the descreening; a bitmap or a file holds
    // the image as scanned, and its information must say so.
    ScanPlan delivered = g_plan;
    if (TableValueAt(captable::kXferMech, g_caps.xferMechIndex) != TWSX_MEMORY) delivered.deMoireReduction = 0;
    g_imageInfo = ComputeImageInfo(in, delivered);
    g_plan.pixelsPerLine = delivered.pixelsPerLine;
    g_report1201Mark = 0;
}
