// Before a scan: the frame check and the scanner's image status; and the scan without user
// interface, which takes the host's layout and capabilities to the planning.
#include <windows.h>

#include "acquire/preview_request.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/scan_start.h"
#include "device/identify.h"
#include "device/identify_rules.h"
#include "device/io_driver.h"
#include "device/polling.h"
#include "imaging/document_area.h"
#include "imaging/preview_image.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/host_name.h"
#include "shared/message_box.h"
#include "shared/profile.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/transfer_setup.h"

uint32_t g_panelOfficeScan;

namespace {
constexpr uint16_t kFaxResolution = 200;
constexpr uint16_t kBatchResolutionMin = 72;
constexpr UINT kBatchStepAfterRefusalMs = 500;

// Resolutions above 1200 need a memory or file transfer.
uint16_t BatchResolutionMax() { return g_caps.xferMechIndex == 0 ? 1200 : 2400; }

// The scan planning takes the frame over from here, with the source the feeder step chose.
int HandOverToPlanning(const WindowFrame& frame) {
    const SourceSelection selection{0, 0, static_cast<uint16_t>(g_settings.feederSelected ? 3 : 0)};
    ScanFrame planned{frame.left, frame.top, frame.right, frame.bottom};
    return PrepareScan(g_session.scannerWindow, selection, planned);
}
}  // namespace

int PreviewDocumentArea() {
    if (!RequestPreviewScan(nullptr, SourceSelection{0, 0, 0}, true)) return 0;
    FreePreviewImage();  // the new bitmap replaces whatever an earlier preview left
    PreviewRect area{};
    if (!LoadPreviewImage(PreviewFilePath()) || !FindDocumentArea(area)) {
        ShowScanError(nullptr, str::kReadFileFailure);
        return 0;
    }
    g_window.frameLeft = static_cast<uint16_t>(area.left);
    g_window.frameTop = static_cast<uint16_t>(area.top);
    g_window.frameRight = static_cast<uint16_t>(area.right);
    g_window.frameBottom = static_cast<uint16_t>(area.bottom);
    return 1;
}

int CheckFrameAndImageStatus() {
    const SettingsFrame frame = GetSettingsFrame();
    const uint16_t scanRes = GetScanRes();
    const uint16_t refusal =
        FrameRefusal(frame.left, frame.right, g_settings.scanMode, scanRes, g_scanner.frameWidthValue);
    if (refusal != 0) {
        ShowScanError(g_session.scannerWindow, refusal);
        Fail(TWCC_BADVALUE);
        InterruptBatchJob(kBatchStepAfterRefusalMs);
        g_window.commandsEnabled = 1;
        return 0;
    }
    if (g_window.batchMode && (scanRes < kBatchResolutionMin || scanRes > BatchResolutionMax()) &&
        !(g_settings.dpiScale >= 1 && g_settings.dpiScale <= 4)) {
        ShowScanError(g_session.scannerWindow, str::kBadResolution);
        Fail(TWCC_BADVALUE);
        InterruptBatchJob(kBatchStepAfterRefusalMs);
        return 0;
    }
    Block& status = g_blocks.imageStatus;
    status.setU16(cmd::get_image_status::kOne, 1);
    if (SendCommand(status.data(), cmd::kGetImageStatus) != kStatusGood) {
        ShowMessage(g_session.scannerWindow, L"Get Image Status Failed!", L"Error", MB_OK | MB_ICONHAND);
        Fail(TWCC_OPERATIONERROR);
        return 0;
    }
    Block& window = g_blocks.setWindow;
    const uint16_t baseRate = status.u16(cmd::get_image_status::kBaseLineRate);
    window.setU16(cmd::set_window::kBaseLineRate, baseRate);
    window.setU8(cmd::set_window::kDelayRed, status.u8(cmd::get_image_status::kDelayRed));
    window.setU8(cmd::set_window::kDelayGreen, status.u8(cmd::get_image_status::kDelayGreen));
    window.setU8(cmd::set_window::kDelayBlue, status.u8(cmd::get_image_status::kDelayBlue));
    if (g_settings.scanMode == kModeColour && baseRate != 0xFFFF) {
        g_scanner.colourDelaysUsed = 1;
        g_scanner.delayBase = kModelCode;
        g_scanner.delayResolution = DelayResolution(scanRes, baseRate);
    } else {
        g_scanner.colourDelaysUsed = 0;
    }
    return 1;
}

void StartScanWithoutUI() {
    if (HostNameIs(kPanelOfficeHost) && g_caps.supportedSizeIndex == kPanelOfficePageSize) {
        g_panelOfficeScan = 1;
        if (!PreviewDocumentArea()) {
            Fail(TWCC_OPERATIONERROR);
            return;
        }
        // The scanner ends the preview before it takes the scan; a scanner that stays busy is
        // left to the planning's own readiness test.
        PollUntilReadyBounded(g_blocks.testUnitReady, cmd::kTestUnitReady);
        PrepareScanWithoutUI();
        return;
    }
    g_panelOfficeScan = 0;
    PrepareScanWithoutUI();
}

void PrepareScanWithoutUI() {
    RefreshModelData();
    ReadProfileSettings(ModelSectionName().c_str());

    const int8_t brightness = ToneOfCapability(g_caps.brightness);
    const int8_t contrast = ToneOfCapability(g_caps.contrast);
    for (ToneGroup& group : g_settings.toneBlock.tone) {
        group.brightness = brightness;
        group.contrast = contrast;
    }

    WindowFrame frame{};
    if (g_panelOfficeScan) {
        // The window's frame, in preview pixels of 36 per inch.
        const auto units = [](uint16_t v) { return static_cast<uint16_t>(PreviewToWindowUnits(v)); };
        frame = {units(g_window.frameLeft), units(g_window.frameTop), units(g_window.frameRight),
                 units(g_window.frameBottom)};
    } else {
        frame = LayoutToWindow(g_currentLayout.Frame);  // the host's layout itself stays as set
    }

    uint16_t scanRes = ResolutionOfIndex(g_caps.resolutionIndex);
    if (scanRes == 300 && (HostNameIsText(str::kHostWinFax3) || HostNameIsText(str::kHostWinFax4))) {
        scanRes = kFaxResolution;
    }
    SetScanRes(scanRes);
    if (scanRes == 0 || frame.right == frame.left || frame.bottom == frame.top) {
        ShowScanError(nullptr, str::kBadScanArea);
        Fail(TWCC_BADVALUE);
        return;
    }
    g_scanner.frameWidthValue = static_cast<double>(frame.right - frame.left) * scanRes / kModelCode;

    SelectFeeder(g_settings.feederPresent != 0);

    uint32_t minimumWidth = 19200 / scanRes;
    switch (g_caps.pixelTypeIndex) {
        case 0:
            g_settings.scanMode = kModeLineArt;
            g_settings.deMoire = 0;
            g_settings.filterMode = 0;
            break;
        case 1:
        case 3:
            g_settings.scanMode = kModeGrey;
            minimumWidth = 2400 / scanRes;
            break;
        case 2:
            g_settings.scanMode = kModeColour;
            minimumWidth = 2400 / scanRes;
            break;
        default:
            g_settings.scanMode = kModeLineArt;
            break;
    }
    ApplyMinimumWidth(frame, minimumWidth);

    const AskedPollOutcome ready = PollAskingUser(g_blocks.testUnitReady, cmd::kTestUnitReady, nullptr);
    if (ready == AskedPollOutcome::Declined) {
        // The user chose not to wait: nothing went wrong that the host could mend.
        Fail(TWCC_SEQERROR);
        RequestCloseSource();
        return;
    }
    if (!HandOverToPlanning(frame)) {
        // The planning has shown why and left the code that says it; the host gets that code.
        if (g_session.returnCode != TWRC_FAILURE) Fail(TWCC_OPERATIONERROR);
        RequestCloseSource();
    }
}
