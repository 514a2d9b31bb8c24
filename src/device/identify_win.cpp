// Identification at open, readiness and the frame check before a scan, the lamp warm-up
// and the scan without user interface.
#include <windows.h>

#include <cstring>
#include <string>

#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "device/command_blocks.h"
#include "device/identify.h"
#include "device/identify_rules.h"
#include "device/io_driver.h"
#include "device/polling.h"
#include "imaging/tone_tables.h"
#include "protocol/capability_state.h"
#include "protocol/clock.h"
#include "protocol/host_name.h"
#include "protocol/profile.h"
#include "protocol/scan_settings.h"
#include "protocol/session.h"
#include "protocol/transfer_setup.h"
#include "ui/message_box.h"
#include "ui/scanner_window_state.h"
#include "ui/string_ids.h"

ScannerIdentity g_scanner;
uint32_t g_panelOfficeScan;

namespace {
constexpr char kPanelOffice[] = "Panel Office";
constexpr uint16_t kPanelOfficePageSize = 9;
constexpr uint16_t kFaxResolution = 200;
constexpr uint16_t kBatchResolutionMin = 72;
constexpr UINT kBatchStepAfterRefusalMs = 500;

InquiryFacts g_inquiry{};  // the last good test unit ready reply

uint16_t SendTestUnitReady() { return SendCommand(g_blocks.testUnitReady.data(), cmd::kTestUnitReady); }

void SelectFeeder(bool selected) {
    if (selected) {
        g_settings.filterMode = 2;  // flip: the feeder delivers the page upside down
        g_settings.feederSelected = 1;
        SetScanSource(3);
    } else {
        g_settings.feederSelected = 0;
        SetScanSource(0);
    }
}

// Resolutions above 1200 need a memory or file transfer.
uint16_t BatchResolutionMax() { return g_caps.xferMechIndex == 0 ? 1200 : 2400; }

// The scan planning takes the frame over from here, with the source the feeder step chose.
int HandOverToPlanning(const WindowFrame& frame) {
    const SourceSelection selection{0, 0, static_cast<uint16_t>(g_settings.feederSelected ? 3 : 0)};
    ScanFrame planned{frame.left, frame.top, frame.right, frame.bottom};
    return PrepareScan(g_session.scannerWindow, selection, planned);
}
}  // namespace

int IdentifyScanner() {
    ResetToneTables();
    g_scanner.scannerHandle = CheckScannerAddress();
    Block& tur = g_blocks.testUnitReady;
    std::memset(tur.data() + tur::kDataArea, 0, tur::kDataBytes);
    const uint16_t status = SendTestUnitReady();
    if (status != kStatusGood) {
        MarkIdentityNotFound(g_session.sourceIdentity);
        if (status == kStatusNotReady) {
            ShowScanError(nullptr, str::kScannerNotReady);
        } else {
            ShowScanErrorOwnText(nullptr, str::kScannerNotFound);
        }
        return 0;
    }
    const InquiryFacts facts = ReadInquiry(tur);
    g_inquiry = facts;
    g_settings.transparencyUnitPresent = facts.transparencyUnit;
    if (facts.feeder) {
        g_settings.feederPresent = 1;
        const bool paper = SendTestUnitReady() == kStatusGood && ReadInquiry(tur).feederPaper;
        SelectFeeder(paper);
    } else {
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
    }
    g_scanner.bedType = 0;
    std::memcpy(g_scanner.modelWords, facts.modelWords, sizeof g_scanner.modelWords);
    std::memcpy(g_scanner.firmwareRevision, facts.firmware, sizeof g_scanner.firmwareRevision);
    RefreshModelData();
    MarkIdentityFound(g_session.sourceIdentity, facts);
    WriteFirmwareRevision(facts.firmware);
    return 1;
}

void RefreshModelData() { g_scanner.modelCode = kModelCode; }

int HasTransparencyUnit() { return g_inquiry.transparencyUnit ? 1 : 0; }
int HasDocumentFeeder() { return g_inquiry.feeder ? 1 : 0; }

int FeederHasPaper() {
    // The data area of a failed reply is not the scanner's word on the feeder.
    if (SendTestUnitReady() != kStatusGood) return 0;
    return ReadInquiry(g_blocks.testUnitReady).feederPaper ? 1 : 0;
}

int CheckFrameAndImageStatus() {
    const SettingsFrame frame = GetSettingsFrame();
    const uint16_t scanRes = GetScanRes();
    const uint16_t refusal =
        FrameRefusal(frame.left, frame.right, g_settings.scanMode, scanRes, g_scanner.frameWidthValue);
    if (refusal != 0) {
        ShowScanError(g_session.scannerWindow, refusal);
        InterruptBatchJob(kBatchStepAfterRefusalMs);
        g_window.commandsEnabled = 1;
        return 0;
    }
    if (g_window.batchMode && (scanRes < kBatchResolutionMin || scanRes > BatchResolutionMax()) &&
        !(g_settings.dpiScale >= 1 && g_settings.dpiScale <= 4)) {
        ShowScanError(g_session.scannerWindow, str::kBadResolution);
        InterruptBatchJob(kBatchStepAfterRefusalMs);
        return 0;
    }
    Block& status = g_blocks.imageStatus;
    status.setU16(status7::kOne, 1);
    if (SendCommand(status.data(), cmd::kGetImageStatus) != kStatusGood) {
        ShowMessage(g_session.scannerWindow, L"Get Image Status Failed!", L"Error", MB_OK | MB_ICONHAND);
        return 0;
    }
    Block& window = g_blocks.setWindow;
    const uint16_t baseRate = status.u16(status7::kBaseLineRate);
    window.setU16(win::kBaseLineRate, baseRate);
    window.setU8(win::kDelayRed, status.u8(status7::kDelayRed));
    window.setU8(win::kDelayGreen, status.u8(status7::kDelayGreen));
    window.setU8(win::kDelayBlue, status.u8(status7::kDelayBlue));
    if (g_settings.scanMode == kModeColour && baseRate != 0xFFFF) {
        g_scanner.colourDelaysUsed = 1;
        g_scanner.delayBase = kModelCode;
        g_scanner.delayResolution = DelayResolution(scanRes, baseRate);
    } else {
        g_scanner.colourDelaysUsed = 0;
    }
    return 1;
}

void WarmUp() {
    g_blocks.lamp.setU8(lamp::kZero, 0);
    SendCommand(g_blocks.lamp.data(), cmd::kLamp);
    BusyWait(ReadWarmUpTicks());
}

void StartScanWithoutUI() {
    if (HostNameIs(kPanelOffice) && g_caps.supportedSizeIndex == kPanelOfficePageSize) {
        g_panelOfficeScan = 1;
        // The companion program's preview path and hidden window do this scan; without
        // them it cannot be done.
        Fail(TWCC_SEQERROR);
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
        const SettingsFrame preview = GetSettingsFrame();  // preview pixels, 36 per inch
        const auto units = [](uint16_t v) { return static_cast<uint16_t>(PreviewToWindowUnits(v)); };
        frame = {units(preview.left), units(preview.top), units(preview.right), units(preview.bottom)};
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
    if (ready == AskedPollOutcome::Declined || !HandOverToPlanning(frame)) {
        Fail(TWCC_SEQERROR);
        RequestCloseSource();
    }
}
