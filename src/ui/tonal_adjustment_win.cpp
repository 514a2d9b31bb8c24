// The tonal adjustment command: the outside module "enhance.dll" edits the tone groups and the
// enhancement mode in place in its own modal dialog. The module is loaded for the one call only.
#include "ui/tonal_adjustment_win.h"

#include <cstdint>
#include <string>

#include "device/identify.h"
#include "imaging/tone_tables.h"
#include "shared/install_dir.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "ui/preview_window_win.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/scanner_window_win.h"

namespace {


// Owner, scan mode, tone block (EnhMode follows the groups), language index, preview window,
// model code, mode of the loaded tone tables. 16-bit values travel as 32-bit stack words.
using EnhanceDiagFn = void(WINAPI*)(HWND, uint16_t, ToneBlockSettings*, uint16_t, HWND, uint16_t, uint16_t*);

// Loaded by full path only: a module of the same name elsewhere on the search path is not ours.
HMODULE LoadEnhanceModule() {
    const std::wstring dir = InstallDirectory();
    if (dir.empty()) return nullptr;
    return LoadLibraryW((dir + L"enhance.dll").c_str());
}

}  // namespace

void RunTonalAdjustment(HWND window) {
    // The icon press held off the preview's timers for this command; every way out lets them go.
    if (g_window.previewLock) {
        g_scannerUi.systemCommand = false;
        return;
    }
    const HMODULE module = LoadEnhanceModule();
    const auto diag =
        module ? reinterpret_cast<EnhanceDiagFn>(reinterpret_cast<void*>(GetProcAddress(module, "EnhanceDiag")))
               : nullptr;
    if (diag == nullptr) {
        if (module) FreeLibrary(module);
        g_session.conditionCode = TWCC_OPERATIONERROR;
        g_scannerUi.systemCommand = false;
        return;
    }
    g_window.modalActive = 1;
    diag(window, g_settings.scanMode, &g_settings.toneBlock, static_cast<uint16_t>(g_session.languageBase / 1000),
         PreviewWindowHandle(), g_scanner.modelCode, &g_loadedToneMode);
    g_window.modalActive = 0;
    FreeLibrary(module);
    UpdateCurrentBatchJob();  // only in batch mode, not while a job is being applied
    SendMessageW(window, WM_LBUTTONUP, 0, 0);
    if (!RedrawPreviewWindow()) LockPreview(window);
    g_scannerUi.systemCommand = false;
}
