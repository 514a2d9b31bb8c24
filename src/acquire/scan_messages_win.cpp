// Scan-time error boxes, the window reset after them, the notices to the source manager
// and the companion program's window.
#include <windows.h>

#include <string>

#include "acquire/scan_messages.h"
#include "acquire/transfer_state_dsm.h"
#include "device/io_driver.h"
#include "shared/command_blocks.h"
#include "shared/message_box.h"
#include "shared/profile.h"
#include "shared/progress_window.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

static_assert(kBoxIconStop == MB_ICONHAND && kBoxIconInformation == MB_ICONINFORMATION);

namespace {
constexpr UINT kBatchStepAfterErrorMs = 800;

// After a box: the window is idle again and the progress dialog goes away.
void ResetWindowAfterMessage() {
    ReenableAfterTransfer();
    CloseProgressWindow();
}

void ShowScanErrorBox(void* owner, uint16_t id, NotFoundText notFound) {
    const ScanErrorBoxRule rule = ScanErrorBox(id, notFound);
    const std::wstring text = LoadText(rule.textId);
    const std::wstring title = BrandTitlePrefix(ReadBrand()) + (rule.titleEndsWithText ? text : ReadDsName());
    ShowMessage(owner, text.c_str(), title.c_str(), MB_OK | rule.icon);
    ResetWindowAfterMessage();
}

int SendToSourceManager(TW_UINT16 msg) {
    const DsmEntryFn dsm = SourceManagerEntry();
    const int sent = dsm && dsm(&g_session.sourceIdentity, &g_session.appIdentity, DG_CONTROL, DAT_NULL, msg,
                                nullptr) == TWRC_SUCCESS;
    // A host waiting in GetMessage for the manager's notice wakes up to look for it.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    return sent;
}
}  // namespace

void ShowScanError(void* owner, uint16_t id) { ShowScanErrorBox(owner, id, NotFoundText::AsNotReady); }

void ShowScanErrorOwnText(void* owner, uint16_t id) { ShowScanErrorBox(owner, id, NotFoundText::Own); }

void ShowDiskSpaceMessage(void* owner, uint32_t available, uint32_t required) {
    const std::wstring text = LoadText(str::kDiskRequires) + FormatDiskAmount(required) + LoadText(str::kDiskHasOnly) +
                              FormatDiskAmount(available) + LoadText(str::kDiskFreeUp);
    const std::wstring title = BrandTitlePrefix(ReadBrand()) + ReadDsName();
    ShowMessage(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
    ResetWindowAfterMessage();
}

void ReportScanError(uint16_t condition, uint16_t id) {
    SendCommand(g_blocks.stop.data(), cmd::kStop);
    ShowScanError(g_session.scannerWindow, id);
    // The box resets a scanner window; without one (a host scanning without user interface)
    // the failed scan still leaves the commands usable.
    g_window.commandsEnabled = 1;
    g_session.conditionCode = condition;
    g_session.returnCode = TWRC_FAILURE;
    InterruptBatchJob(kBatchStepAfterErrorMs);
}

void ReportSenseError(uint16_t status) { ReportScanError(TWCC_OPERATIONERROR, SenseMessageId(status)); }

void InterruptBatchJob(uint32_t stepAfterMs) {
    if (!g_window.batchMode) return;
    g_window.batchInterrupted = 1;
    if (const auto window = static_cast<HWND>(g_session.scannerWindow)) {
        SetTimer(window, kTimerBatch, stepAfterMs, nullptr);
    }
}

int NotifyTransferReady() {
    g_session.state = kState600;
    g_session.imagePending = 1;
    return SendToSourceManager(MSG_XFERREADY);
}

int RequestCloseSource() { return SendToSourceManager(MSG_CLOSEDSREQ); }

void* FindCompanionWindow() {
    const std::wstring title = CompanionWindowTitle(ReadInfoValue(L"BRAND", L""), ReadInfoValue(L"DSNAME", L""));
    // An empty title would find whichever untitled window comes first.
    if (title.empty()) return nullptr;
    return FindWindowW(nullptr, title.c_str());
}
