/*
 * Takes a scan from its settings and frame to a filled g_plan and a host that can fetch the image.
 * PrepareScan runs a fixed sequence of disk check, resolution choice, readiness test, set window,
 * image status, tone tables and parameters, derives the sizes from the scanner's answer, and stops
 * at the first step that fails. StartCompanionScan loads a profile section into g_settings, turns
 * the stored frame into window units and then calls PrepareScan. The steps pass their results
 * through shared globals, so their order matters and a refused scan can leave g_plan partly
 * filled.
 */
#include <windows.h>

#include <cwctype>
#include <string>

#include "acquire/acquisition.h"
#include "acquire/disk_space.h"
#include "acquire/image_info.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/scan_start.h"
#include "acquire/tmp_drive.h"
#include "device/identify.h"
#include "device/identify_rules.h"
#include "device/io_driver.h"
#include "device/tone_download.h"
#include "imaging/colour_assembly.h"
#include "imaging/colour_tables.h"
#include "imaging/descreen.h"
#include "imaging/tone_tables.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/host_name.h"
#include "shared/profile.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "shared/transfer_setup.h"

uint32_t g_batchFirstRegion = 0;

namespace {

constexpr UINT kMsgCompanionFailed = 1095;
constexpr UINT kBatchRetryMs = 500;

bool SameTextIgnoringCase(const std::wstring& a, const wchar_t* b) {
    const std::wstring other(b);
    // The length test keeps other[i] in range and stops a mere prefix from matching.
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(other[i])) return false;
    return true;
}

bool EnglishEdition() { return SameTextIgnoringCase(ReadInfoValue(L"DSLANGUAGE", L"None"), L"English"); }
// Unlike the edition's name, this value must match in case too.
bool NormalSpeed() { return ReadInfoValue(L"SCANSETTING", L"None") == L"NMLSPD"; }

HWND MainWindow() { return static_cast<HWND>(g_session.scannerWindow); }

void MarkIdle() { g_window.commandsEnabled = 1; }
void MarkBusy() { g_window.commandsEnabled = 0; }

void EnableButton(int id, BOOL on) {
    // Without a scanner window this does nothing, so a scan without user interface can take the
    // same refusal path.
    if (HWND w = MainWindow()) EnableWindow(GetDlgItem(w, id), on);
}

// A refused plan tells the user why and leaves the code that says it for the host: a scan
// without user interface answers the host with it.
void RefusePlan(HWND owner, uint16_t id, uint16_t condition) {
    ShowScanError(owner, id);
    Fail(condition);
}

// Step 1: room for the image on the drive of the transfer and spool files.
int CheckDisk(HWND owner, const ScanFrame& frame) {
    uint64_t image = g_window.imageBytes;
    if (g_session.scannerWindow == nullptr) {
        // No window has estimated the image: the same rule, from the frame.
        image = EstimateImageBytes(frame, GetScanRes(), g_settings.scanMode);
        // ShownAmount saturates at 32 bits; the check below goes on with the full 64-bit estimate.
        g_window.imageBytes = ShownAmount(image);
    }
    const uint64_t need = DiskNeedBytes(g_caps.fileFormatIndex, image);
    if (need == 0) {
        // A format the writers do not know; the capability takes none of them.
        Fail(TWCC_BADVALUE);
        return 0;
    }
    const uint64_t free = FreeDiskBytes(TransferFileName());
    switch (CompareFreeSpace(free, need)) {
        case DiskCheck::kEnough: return 1;
        case DiskCheck::kUnreadable:
            RefusePlan(owner, str::kWriteDiskError, TWCC_OPERATIONERROR);
            return 0;
        case DiskCheck::kTooLittle: break;
    }
    // The second amount leaves out the 5 MB reserve: a need of 6243912 bytes is passed on as
    // 1001031.
    ShowDiskSpaceMessage(owner, ShownAmount(free), ShownAmount(need - 1 - kDiskReserveBytes));
    if (RunTempDriveDialog(owner)) return 1;
    Fail(TWCC_OPERATIONERROR);  // the disk-space box has told the user
    // Outside a batch both buttons stay disabled and g_waitingForDrive stays set until a later
    // disk check succeeds. A batch gets its buttons back at once, because the job is interrupted
    // rather than left to the user.
    EnableButton(kIdScan, FALSE);
    EnableButton(kIdPrescan, FALSE);
    g_waitingForDrive = 1;
    if (g_window.batchMode) {
        EnableButton(kIdScan, TRUE);
        EnableButton(kIdPrescan, TRUE);
        InterruptBatchJob(kBatchRetryMs);
    }
    return 0;
}

void ReportSetWindowStatus(HWND owner, uint16_t status) {
    switch (status) {
        case kStatusPaperJam: ReportScanError(TWCC_OPERATIONERROR, str::kPaperJam); break;
        case kStatusNoPaper:
            // A host that reads the feeder's paper itself has taken the empty feeder's report
            // over; everyone else hears it from the scanner's own word, as during a read.
            if (g_settings.feederInUse() && !g_session.reportEmptyFeeder) {
                Fail(TWCC_OPERATIONERROR);
            } else {
                ReportScanError(TWCC_OPERATIONERROR, str::kNoPaper);
            }
            break;
        case kStatusCoverOpen: RefusePlan(owner, str::kCoverOpen, TWCC_OPERATIONERROR); break;
        default: RefusePlan(owner, str::kScannerNotReady, TWCC_OPERATIONERROR); break;
    }
}

// Shows the reason and releases the commands, but the caller must still return 0 itself.
void RefuseForMemory(HWND owner) {
    RefusePlan(owner, str::kInsufficientMemory, TWCC_LOWMEMORY);
    MarkIdle();
}

}  // namespace

int PrepareScan(void* window, const SourceSelection& selection, ScanFrame& frame) {
    const HWND owner = static_cast<HWND>(window);
    if (!CheckDisk(owner, frame)) return 0;
    g_waitingForDrive = 0;

    const bool english = EnglishEdition();
    // The film and speed bits must be settled before the set window goes out; the pacing chosen
    // near the end only serves the next one.
    SetVelocity(SpeedByteBeforeWindow(
        GetVelocity(), {g_settings.transparencyUnitPresent != 0, selection.filmKind, selection.negative,
                        english, g_settings.feederInUse(), g_settings.scanMode}));

    g_plan.spoolWholeImage = g_settings.filterMode != 0 ? 1 : 0;
    // From here every refusal has to call MarkIdle before it returns. A successful plan returns
    // with the commands still disabled.
    MarkBusy();
    // This is the requested resolution, which the descreening and pacing below go by;
    // g_plan.scanResolution can differ from it when the image is interpolated.
    const uint16_t scanRes = GetScanRes();
    // Reads spoolWholeImage, so that must be set first: 200 dpi with deMoire and no filter gives
    // 1, while 300 dpi or any filter gives 0.
    g_plan.deMoireReduction =
        (g_settings.deMoire && !g_plan.spoolWholeImage && scanRes < kDescreenBandLimit) ? 1 : 0;
    // This may move the left or right edge, so the test for a whole line and byte has to follow
    // it. An empty frame and an unknown mode share the bad-area message; only a zero resolution
    // has its own.
    if (!ChooseScanResolution(frame, HostNameIsText(str::kHostTextBridge))) {
        RefusePlan(owner, scanRes == 0 ? str::kBadResolution : str::kBadScanArea, TWCC_BADVALUE);
        MarkIdle();
        return 0;
    }
    // The scanner refuses a window without a whole line or byte with a status that says
    // nothing of the frame.
    if (!FrameYieldsImage(frame, g_plan.scanResolution, g_settings.scanMode)) {
        RefusePlan(owner, str::kScanAreaTooSmall, TWCC_BADVALUE);
        MarkIdle();
        return 0;
    }

    const uint16_t ready = SendCommand(g_blocks.testUnitReady.data(), cmd::kTestUnitReady);
    if (ready != kStatusGood) {
        SendCommand(g_blocks.stop.data(), cmd::kStop);
        // Any status other than good or not ready counts as no scanner found.
        RefusePlan(owner, ready == kStatusNotReady ? str::kScannerNotReady : str::kScannerNotFound,
                   TWCC_OPERATIONERROR);
        MarkIdle();
        return 0;
    }

    // Later tests override earlier ones, so a feeder in use wins over the slide kit: slideKit 2
    // with the feeder gives 3. The source must be set before the set window is sent.
    uint8_t source = 0;
    if (g_settings.transparencyUnitPresent && g_settings.slideKit == 1) source = 1;
    if (g_settings.transparencyUnitPresent && g_settings.slideKit == 2) source = 2;
    if (g_settings.feederInUse()) source = 3;
    SetScanSource(source);

    const uint16_t windowStatus = SendCommand(g_blocks.setWindow.data(), cmd::kSetWindow);
    if (windowStatus != kStatusGood) {
        ReportSetWindowStatus(owner, windowStatus);
        SendCommand(g_blocks.stop.data(), cmd::kStop);
        MarkIdle();
        return 0;
    }
    // Kept now, before CheckFrameAndImageStatus writes the line rate and colour delays into the
    // same block.
    for (size_t i = 0; i < 3; ++i) g_plan.windowReply[i] = g_blocks.setWindow.u8(cmd::set_window::kScanner20 + i);

    // Shows its own message on refusal. It also fills the imageStatus block from which the line
    // length and line count are taken below.
    if (!CheckFrameAndImageStatus()) {
        MarkIdle();
        return 0;
    }
    // The scanner's refusal of the tables or of the parameters is its own word on the scan.
    if (!DownloadToneTables()) {
        ReportSenseError(g_blocks.toneTables.status());
        MarkIdle();
        return 0;
    }

    Block& params = g_blocks.getParameters;
    params.setU16(cmd::get_parameters::kZero, 0);
    if (const uint16_t status = SendCommand(params.data(), cmd::kGetParameters); status != kStatusGood) {
        ReportSenseError(status);
        MarkIdle();
        return 0;
    }
    // The sizes come from the image status and overwrite these fields of the parameters block; the
    // command above only has to succeed.
    params.setU16(cmd::get_parameters::kBytesPerLine, g_blocks.imageStatus.u16(cmd::get_image_status::kBytesPerLine));
    params.setU16(cmd::get_parameters::kLines, g_blocks.imageStatus.u16(cmd::get_image_status::kLines));
    const ScannerReply reply{params.u16(cmd::get_parameters::kBytesPerLine), params.u16(cmd::get_parameters::kLines)};
    if (!ReplyHasImage(reply, g_settings.scanMode)) {
        // A window the scanner accepted and then reports empty: the device's fault.
        ReportScanError(TWCC_OPERATIONERROR, str::kScannerNotReady);
        MarkIdle();
        return 0;
    }
    // Empty replies were refused above, so a 0 here means a size that does not fit its field,
    // hence the memory message.
    if (!DerivePlanSizes(reply)) {
        RefuseForMemory(owner);
        return 0;
    }
    if (g_settings.scanMode == kModeColour &&
        !ColourHoldingAreaFits(static_cast<uint16_t>(reply.bytesPerLine / 3), CurrentLineSequence(),
                               kColourWorkAreaBytes)) {
        RefuseForMemory(owner);
        return 0;
    }
    // Needs rawLineBytes and linesToScan, so it can only run after DerivePlanSizes.
    if (g_plan.deMoireReduction) {
        if (!BuildDescreenMaps(g_descreenMaps, g_plan.rawLineBytes, g_plan.linesToScan, scanRes,
                               g_scanner.modelCode, g_settings.scanMode)) {
            g_plan.deMoireReduction = 0;  // line art and halftone have nothing to reduce
        } else {
            g_plan.reducedLineBytes = g_descreenMaps.keptBytes;
            g_plan.reducedLines = g_descreenMaps.keptLines;
            g_plan.reducedResolution = scanRes;
        }
    }

    const PacingChoice pacing = ChoosePacing(NormalSpeed(), english, g_settings.scanMode, g_settings.feederInUse(),
                                             scanRes, g_settings.deMoire);
    // Replaces the low four bits and keeps the film bits: 0xB3 with speed bits 5 becomes 0xB5.
    SetVelocity(static_cast<uint8_t>((GetVelocity() & 0xF0) | pacing.speedBits));
    g_plan.pacing = pacing.pacing;
    if (pacing.setPacing) SetPacing(scanRes, g_settings.scanMode);

    g_acq.newImage = 1;
    // Must be filled before the notice, since the host may ask for the image information as soon
    // as it is told.
    FillImageInfo();
    if (!g_window.batchMode) {
        NotifyTransferReady();
    } else if (g_batchFirstRegion) {
        g_batchFirstRegion = 0;
        NotifyTransferReady();
    } else {
        // A later job of the batch: the host, told of it by the pending count, fetches it
        // without a new notice.
        g_session.state = kState600;
        g_session.imagePending = 1;
    }
    return 1;
}

int StartCompanionScan(void* window) {
    const HWND owner = static_cast<HWND>(window);
    RefreshModelData();
    const bool batch = g_window.batchMode != 0;
    // Job 3 of a batch reads the section "Batch3".
    const std::wstring section =
        batch ? L"Batch" + std::to_wstring(g_window.currentBatchJob) : ModelSectionName();
    ReadProfileSettings(section.c_str());

    const SettingsFrame stored = GetSettingsFrame();
    // The stored edges may come in either order; the planning needs left <= right and top <=
    // bottom.
    ScanFrame frame{PreviewToWindowUnits(std::min(stored.left, stored.right)),
                    PreviewToWindowUnits(std::min(stored.top, stored.bottom)),
                    PreviewToWindowUnits(std::max(stored.left, stored.right)),
                    PreviewToWindowUnits(std::max(stored.top, stored.bottom))};

    // Scaling is a percentage: 300 dpi at 200 gives 600. The product is formed in 32 bits so that
    // the range test below can see an overflow of the 16-bit field.
    const uint32_t scanRes = uint32_t{GetScanRes()} * g_settings.scaling / 100;
    const UINT requested = GetProfileIntW(section.c_str(), L"ScanMode", 1011);
    // A missing key counts as 1011, colour; any value other than 1011 and 1012 means line art.
    g_settings.scanMode = requested == 1011 ? kModeColour : requested == 1012 ? kModeGrey : kModeLineArt;
    g_settings.prescanMode = g_settings.scanMode == kModeColour ? kModeColour : kModeGrey;
    // Also protects the division by scanRes and the 16-bit cast below.
    if (scanRes == 0 || scanRes > 0xFFFF) {
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
        return 0;
    }
    // The minimum is in window units: at 300 dpi it is 64 for line art, which is 16 pixels or two
    // bytes, and 8 for grey and colour, which is two pixels.
    ApplyMinimumWidth(frame, (g_settings.scanMode == kModeLineArt ? 19200 : 2400) / scanRes);
    g_settings.deMoire = g_settings.deMoire ? 1 : 0;
    LoadColourBalanceFile(batch, g_window.currentBatchJob);
    // Taken from the scaled resolution, and before ScanFeasible, which reads it.
    g_settings.dpiScale = InterpolationCodeFor(scanRes);
    // PrepareScan reads the resolution back through GetScanRes, so the scaled value has to be
    // stored first.
    SetScanRes(static_cast<uint16_t>(scanRes));

    const double widthInches = static_cast<double>(frame.right - frame.left) / kModelCode;
    if (!ScanFeasible(widthInches, scanRes, g_settings.scanMode, g_settings.dpiScale)) {
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
        return 0;
    }
    SourceSelection selection{};
    if (g_settings.transparencyUnitPresent) {
        const uint8_t velocity = GetVelocity();
        // Bits 4 to 6 hold the film kind and bit 7 the negative flag: 0xB2 gives 3 and 1. They
        // must be read before the line below that clears the upper four bits.
        selection = {static_cast<uint16_t>((velocity >> 4) & 0x7), static_cast<uint16_t>(velocity >> 7),
                     GetScanSource()};
    } else {
        selection.source = g_settings.feederInUse() ? 3 : 0;
    }
    SetVelocity(static_cast<uint8_t>(GetVelocity() & 0x0F));

    MarkBusy();
    const int planned = PrepareScan(owner, selection, frame);
    if (!planned) {
        if (HWND companion = static_cast<HWND>(FindCompanionWindow()))
            PostMessageW(companion, kMsgCompanionFailed, 0, 0);
        CloseProgressWindow();
        // PrepareScan returns from a failed disk check without releasing the commands, so this
        // covers that case.
        MarkIdle();
    }
    // A batch gets its commands back even after a successful plan; a single scan stays busy.
    if (batch) MarkIdle();
    return planned;
}
