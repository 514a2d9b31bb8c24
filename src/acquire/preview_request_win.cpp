/*
 * Runs one preview from readiness check to result: the scanner is asked first, the colour
 * correction is built, then the module is loaded, called and released again. The module's code
 * goes through PreviewMessageFor, where 0 means success and any other value is shown as a message.
 */
#include <windows.h>

#include "acquire/preview_request.h"
#include "acquire/scan_messages.h"
#include "device/identify.h"
#include "device/io_driver.h"
#include "imaging/colour_tables.h"
#include "shared/command_blocks.h"
#include "shared/install_dir.h"
#include "shared/preview_module.h"
#include "shared/profile.h"
#include "shared/session.h"
#include "shared/string_ids.h"

namespace {
constexpr UINT kMsgCompanionFailed = 1095;
constexpr uint16_t kStatusByteNotReady = 0xFF;

void EndPreview() { SendCommand(g_blocks.stop.data(), cmd::kEndPreview); }

// The module by its full path in the install directory only, never by the search path.
HMODULE LoadPreviewModule() {
    const std::wstring dir = InstallDirectory();
    // An empty directory would leave a bare file name, which LoadLibraryExW would look up along
    // the search path.
    if (dir.empty()) return nullptr;
    const std::wstring path = dir + preview::kModuleFile;
    // With a full path this flag makes Windows look for the module's own dependent DLLs in the
    // module's directory instead of the program's.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
}  // namespace

int RequestPreviewScan(void* owner, const SourceSelection& selection, bool hostStarted) {
    const uint16_t status = SendCommand(g_blocks.testUnitReady.data(), cmd::kTestUnitReady);
    if (status != kStatusGood) {
        EndPreview();
        // Just the low byte is compared, so 0x02FF also counts as not ready; ShowScanError gives
        // both ids the not-ready text.
        const bool notReady = (status & 0xFF) == kStatusByteNotReady;
        ShowScanError(owner, notReady ? str::kScannerNotReady : str::kScannerNotFound);
        return 0;
    }
    BuildColourCorrection();

    const HMODULE module = LoadPreviewModule();
    const auto scan =
        module ? reinterpret_cast<preview::PreScanImageFn>(
                     reinterpret_cast<void*>(GetProcAddress(module, preview::kExportName)))
               : nullptr;
    if (scan == nullptr) {
        if (module) FreeLibrary(module);
        g_session.conditionCode = TWCC_OPERATIONERROR;
        return 0;
    }
    const PreviewArguments args = PreviewArgumentsFor(selection, CurrentLanguageIndex(), g_scanner.bedType);
    const uint16_t code = scan(args.filmAndNegative, args.source, args.language, args.bedType);
    EndPreview();
    // The pointer in scan must not be called after this; code is a plain number and stays usable.
    FreeLibrary(module);

    const uint16_t message = PreviewMessageFor(code);
    if (message == 0) return 1;
    ShowScanError(owner, message);
    if (!hostStarted) {
        if (const auto companion = static_cast<HWND>(FindCompanionWindow())) {
            PostMessageW(companion, kMsgCompanionFailed, 0, 0);
        }
    }
    return 0;
}
