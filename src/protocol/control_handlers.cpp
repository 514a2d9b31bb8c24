// The small control and layout operations: transfer set-ups, status, transfer group and
// the image layout.
#include "acquire/scan_plan.h"
#include "protocol/control_ops.h"
#include "protocol/handlers.h"
#include "shared/capability_state.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"

namespace {
// Starts a handler that is legal from `low` to `high`; false (codes set) when refused.
int Begin(uint16_t low, uint16_t high) {
    Succeed();
    if (StateIn(low, high)) return 1;
    Fail(TWCC_SEQERROR);
    return 0;
}

template <typename T>
T& HostData() {
    return *static_cast<T*>(g_session.callData);
}

// A handler that copies one record to the host while the state is in range.
template <typename T>
void CopyToHost(uint16_t low, uint16_t high, const T& record) {
    if (Begin(low, high)) HostData<T>() = record;
}
}  // namespace

void GetMemXferSetup() {
    if (!Begin(kState400, kState600)) return;
    HostData<TW_SETUPMEMXFER>() =
        MemXferSetupFor(g_session.state == kState600, g_plan, g_settings.scanMode, g_settings.dpiScale);
}

// The set-up's format is the file-format capability's: whichever of the two the host set
// last is the format of the file.
void GetFileXferSetup() {
    TW_SETUPFILEXFER setup = g_currentFileSetup;
    setup.Format = TableValueAt(captable::kFileFormat, g_caps.fileFormatIndex);
    CopyToHost(kState400, kState600, setup);
}

void GetDefaultFileXferSetup() { CopyToHost(kState400, kState600, g_defaultFileSetup); }

void SetFileXferSetup() {
    if (!Begin(kState400, kState600)) return;
    const auto& setup = HostData<TW_SETUPFILEXFER>();
    const auto formatIndex = FileSetupFormatIndex(setup.Format);
    if (!formatIndex) {
        Fail(TWCC_BADVALUE);
        return;
    }
    g_currentFileSetup = setup;
    g_caps.fileFormatIndex = *formatIndex;
}

void ResetFileXferSetup() {
    if (!Begin(kState400, kState400)) return;
    g_currentFileSetup = g_defaultFileSetup;
    g_caps.fileFormatIndex = FileSetupFormatIndex(g_currentFileSetup.Format).value_or(captable::kFileFormat.defaultIndex);
    HostData<TW_SETUPFILEXFER>() = g_currentFileSetup;
}

void GetStatus() {
    if (!Begin(kState400, kState700)) return;
    HostData<TW_STATUS>() = TW_STATUS{g_session.conditionCode, 0};
    g_session.conditionCode = TWCC_SUCCESS;
}

void GetXferGroup() { CopyToHost(kState400, kState600, g_xferGroup); }

void GetImageLayout() { CopyToHost(kState400, kState600, g_currentLayout); }

void GetDefaultImageLayout() { CopyToHost(kState400, kState600, g_defaultLayout); }

// The layout keeps the frame that will be scanned, so that GET tells the host what it gets;
// a frame that had to change answers TWRC_CHECKSTATUS, one that leaves nothing is refused.
void SetImageLayout() {
    if (!Begin(kState400, kState400)) return;
    const TW_IMAGELAYOUT& asked = HostData<TW_IMAGELAYOUT>();
    const std::optional<TW_FRAME> frame = LayoutFrameToScan(asked.Frame);
    if (!frame) {
        Fail(TWCC_BADVALUE);
        return;
    }
    g_currentLayout = asked;
    g_currentLayout.Frame = *frame;
    if (!SameFrame(*frame, asked.Frame)) g_session.returnCode = TWRC_CHECKSTATUS;
}

void ResetImageLayout() {
    if (!Begin(kState400, kState400)) return;
    g_currentLayout = g_defaultLayout;
    HostData<TW_IMAGELAYOUT>() = g_currentLayout;
}
