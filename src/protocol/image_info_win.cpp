#include <windows.h>

#include <string>

#include "device/identify.h"
#include "protocol/capability_state.h"
#include "protocol/image_info.h"
#include "protocol/scan_settings.h"
#include "protocol/session.h"
#include "protocol/transfer_setup.h"
#include "ui/string_ids.h"
#include "ui/strings.h"

namespace {
bool HostNameIs(uint16_t stringId) {
    const std::wstring text = LoadText(stringId);
    if (text.empty()) return false;
    wchar_t name[sizeof g_session.appIdentity.ProductName] = {};
    // The bound host's name was checked for its terminating zero at open.
    MultiByteToWideChar(CP_ACP, 0, g_session.appIdentity.ProductName, -1, name, static_cast<int>(std::size(name)));
    return text == name;
}
}  // namespace

void FillImageInfo() {
    const ImageInfoInput in{GetScanRes(),
                            g_settings.scanMode,
                            g_settings.dpiScale,
                            g_scanner.modelCode,
                            HostNameIs(str::kHostWinFax3) || HostNameIs(str::kHostWinFax4),
                            g_report1201Mark != 0};
    // Only memory strips are delivered reduced by the descreening; a bitmap or a file holds
    // the image as scanned, and its information must say so.
    ScanPlan delivered = g_plan;
    if (TableValueAt(captable::kXferMech, g_caps.xferMechIndex) != TWSX_MEMORY) delivered.deMoireReduction = 0;
    g_imageInfo = ComputeImageInfo(in, delivered);
    g_plan.pixelsPerLine = delivered.pixelsPerLine;
    g_report1201Mark = 0;
}

void GetImageInfo() {
    Succeed();
    // Only an image the planning has announced has information to report.
    if (!StateIn(kState600, kState600) || !g_session.imagePending) {
        Fail(TWCC_SEQERROR);
        return;
    }
    *static_cast<TW_IMAGEINFO*>(g_session.callData) = g_imageInfo;
}
