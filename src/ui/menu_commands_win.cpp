// The menu bar: the menu of the current language with its marks, and what each of its commands
// does to the settings and the window.
#include "ui/menu_commands_win.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "acquire/scan_plan.h"
#include "device/identify.h"
#include "device/io_driver.h"
#include "imaging/preview_image.h"
#include "imaging/tone_tables.h"
#include "shared/about_module.h"
#include "shared/command_blocks.h"
#include "shared/install_dir.h"
#include "shared/profile.h"
#include "shared/profile_value.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "ui/custom_size.h"
#include "ui/menu_rules.h"
#include "ui/preview_window_win.h"
#include "ui/resolution_rules.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/scanner_window_win.h"
#include "ui/settings_files_win.h"
#include "ui/small_dialogs_win.h"
#include "ui/size_display.h"

namespace {

// Where the About module finds the scanner's two status words in the ready-test block.
constexpr size_t kAboutStatusOffset = 130;
constexpr size_t kAboutSecondWordOffset = 132;
constexpr int32_t kReadyTestFailed = -1;

HINSTANCE Instance() { return static_cast<HINSTANCE>(g_session.instance); }
bool FeederInUse() { return g_settings.feederInUse(); }

void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
void Gray(HMENU menu, UINT id, bool grayed) { EnableMenuItem(menu, id, MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED)); }
void GrayPosition(HMENU menu, int menuPos, int itemPos, bool grayed) {
    if (const HMENU sub = GetSubMenu(menu, menuPos))
        EnableMenuItem(sub, static_cast<UINT>(itemPos), MF_BYPOSITION | (grayed ? MF_GRAYED : MF_ENABLED));
}
// Checks `chosen` among first .. last and unchecks the others.
void CheckOneOf(HMENU menu, UINT first, UINT last, UINT chosen) {
    for (UINT id = first; id <= last; ++id) Check(menu, id, id == chosen);
}
void CheckFeederPaper(HMENU menu, UINT chosen) {
    for (const uint16_t id : menu_cmd::kAdfItems) Check(menu, id, id == chosen);
}

// DSLANGUAGE "English" (any case): the edition has no other language to choose.
bool EnglishOnlyEdition() {
    const std::wstring value = ReadInfoValue(L"DSLANGUAGE", L"None");
    return value.size() == 7 && _wcsicmp(value.c_str(), L"English") == 0;
}

PreviewRect FullArea() { return LoadedPreviewArea(); }

// The area back over the whole bed, the frame over all of it, and the whole-bed view.
void FrameTheWholeBed() {
    g_pointer.zoomView = kViewWholeBed;
    g_pointer.previewArea = AreaOverFullBed(g_pointer.previewArea, FullArea().bottom - FullArea().top);
    g_pointer.scanFrame = g_pointer.previewArea;
}

void ShowModeEntry(HWND window, uint16_t scanMode) {
    SendDlgItemMessageW(window, ctl::kScanModeList, CB_SETCURSEL, scanMode - kModeLineArt, 0);
}

// ---- Reset Settings ----

void ResetCommand(HWND window) {
    ReleasePreviewLock(window);
    ResetSettings(window);
    g_loadedToneMode = 0;
    SourceSelection& source = g_scannerUi.source;
    source.filmKind = 3;
    source.negative = 0;
    if (FeederInUse()) {
        SetScanSource(3);
        source.source = 3;
        g_scannerUi.feederPaperSize = kPaperA4;
        CheckFeederPaper(GetMenu(window), menu_cmd::kAdfA4);
        UpdateSizeDisplay();
        return;
    }
    SetScanSource(0);
    source.source = 0;
    g_settings.feederSelected = 0;
    DrawSourceIcon(L"IDD_B");
    FitPreviewToBed(window, BedFor(g_scanner.bedType, false));
    UpdateSizeDisplay();
    RefreshFrameBalance();
    RedrawPreviewOrLock(window);
}

// ---- Quick Settings ----

void QuickSettingCommand(HWND window, const QuickSetting& quick) {
    g_settings.ocrMode = quick.ocrMode;
    g_pointer.zoomView = kViewWholeBed;
    SetScanRes(quick.scanRes);
    g_settings.scanMode = kModeLineArt;
    ShowModeEntry(window, kModeLineArt);
    // The menu shows what line art allows; the rest of a mode change (preview mode, batch job)
    // is not wanted here.
    ApplyModeMenu(window, 0);
    ShowResolution(window, quick.scanRes);
    g_settings.scaling = 100;
    FrameTheWholeBed();
    UpdateSizeDisplay();
    g_settings.dpiScale = 0;
    UpdateCurrentBatchJob();
    RedrawPreviewOrLock(window);
}

void SizeCommand(HWND window, uint16_t id) {
    const bool custom = id == menu_cmd::kSizeCustom;
    if (custom) {
        RunCustomSizeDialog(window);
        if (!g_customSize.confirmed) return;
    }
    FrameTheWholeBed();
    if (custom) {
        // Typed sizes have no limit; the frame stops at the preview area, so nothing reads
        // outside the preview image.
        const PreviewRect full = g_pointer.scanFrame;
        g_pointer.scanFrame = SizedFrame(g_pointer.previewArea, full.left, full.top, g_scannerUi.bedWidthInches,
                                         g_scannerUi.bedLengthInches, g_customSize.widthInches,
                                         g_customSize.lengthInches);
    } else if (const auto paper = SizePresetFor(id)) {
        const PreviewRect full = FullArea();
        g_pointer.scanFrame = FrameOfPaper(g_pointer.previewArea, full.right - full.left, full.bottom - full.top,
                                           {g_scannerUi.bedWidthInches, g_scannerUi.bedLengthInches}, *paper);
    }
    UpdateSizeDisplay();
    RefreshFrameBalance();
    g_settings.dpiScale = 0;
    UpdateCurrentBatchJob();
    RedrawPreviewOrLock(window);
}

// ---- Output Matching, Auto Exposure, DeMoire, filters ----

void OutputMatchingCommand(HWND window, uint16_t id, const OutputMatching& choice) {
    const HMENU menu = GetMenu(window);
    Check(menu, OutputMatchingItem(g_settings.outputMode), false);
    Check(menu, id, true);
    // The monitor's gamma goes to the colour channels only; grey scans keep the master group.
    for (const int channel : {kToneRed, kToneGreen, kToneBlue}) {
        ToneGroup& group = g_settings.toneBlock.tone[channel];
        group.brightness = 0;
        group.contrast = 0;
        group.gamma = choice.gamma;
    }
    g_settings.outputMode = choice.outputMode;
    UpdateCurrentBatchJob();
    RedrawPreviewOrLock(window);
}

void ToggleFlagCommand(HWND window, uint16_t id, uint32_t& flag) {
    if (!g_scannerUi.batchApplying) flag = flag ? 0 : 1;
    Check(GetMenu(window), id, flag != 0);
    UpdateCurrentBatchJob();
}

void FilterCommand(HWND window, uint16_t id, uint16_t filterMode) {
    CheckOneOf(GetMenu(window), menu_cmd::kFilterFirst, menu_cmd::kFilterLast, id);
    g_settings.filterMode = filterMode;
    UpdateCurrentBatchJob();
}

// ---- More Resolutions, feeder paper ----

void MoreResolutionCommand(HWND window, uint16_t id, const MoreResolution& choice) {
    ReleasePreviewLock(window);
    const HMENU menu = GetMenu(window);
    CheckOneOf(menu, menu_cmd::kMoreResFirst, menu_cmd::kMoreResLast, id);
    g_settings.dpiScale = choice.dpiScale;
    SetScanRes(choice.scanRes);
    UpdateSizeDisplay();
    if (g_settings.unitFlag == kUnitPixels) UpdatePositionDisplay();
    // The box runs its own handling on the new text, as when the value is typed.
    SetDlgItemInt(window, ctl::kResolutionBox, choice.boxValue, FALSE);
    g_settings.scaling = 100;
    UpdateCurrentBatchJob();
    if (choice.dpiScale == 5 && NativeTransfer()) {
        for (UINT high = kMenuRes2400; high <= kMenuRes9600; ++high) Gray(GetMenu(window), high, true);
    }
}

void FeederPaperCommand(HWND window, uint16_t id, uint32_t paper) {
    g_scannerUi.feederPaperSize = paper;
    UpdateSizeDisplay();
    CheckFeederPaper(GetMenu(window), id);
}

// ---- About ----

std::string VersionForAbout() {
    const std::wstring version = ReadInfoValue(L"VERSION", L"V1.0").substr(0, about::kVersionChars);
    std::string narrow;
    for (const wchar_t c : version) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

// The module by its full path in the install directory only, never by the search path.
HMODULE LoadAboutModule() {
    const std::wstring dir = InstallDirectory();
    if (dir.empty()) return nullptr;
    return LoadLibraryExW((dir + about::kModuleFile).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void AboutCommand(HWND window) {
    g_window.modalActive = 1;
    Block& ready = g_blocks.testUnitReady;
    const bool readyAnswered = SendCommand(ready.data(), cmd::kTestUnitReady) == kStatusGood;
    const int32_t status = readyAnswered ? ready.u16(kAboutStatusOffset) : kReadyTestFailed;
    const uint16_t secondWord = ready.u16(kAboutSecondWordOffset);
    if (g_pointer.zoomView == kViewZoomed) g_pointer.zoomView = kViewZoomedFrameEdit;

    const HMODULE module = LoadAboutModule();
    const auto show = module ? reinterpret_cast<about::AboutDiagFn>(
                                   reinterpret_cast<void*>(GetProcAddress(module, about::kExportName)))
                             : nullptr;
    if (show == nullptr) {
        if (module) FreeLibrary(module);
        g_session.conditionCode = TWCC_OPERATIONERROR;
        g_window.modalActive = 0;
        return;
    }
    char firmware[sizeof g_scanner.firmwareRevision] = {};
    std::memcpy(firmware, g_scanner.firmwareRevision, sizeof firmware - 1);
    const std::string version = VersionForAbout();
    show(window, g_scanner.modelCode, firmware, version.c_str(), CurrentLanguageIndex(), g_scanner.bedType, status,
         secondWord);
    FreeLibrary(module);
    // The box took the button's release: the icon press ends here.
    SendMessageW(window, WM_LBUTTONUP, 0, 0);
    g_window.modalActive = 0;
}

}  // namespace

void ResetSettings(HWND window) {
    const HMENU menu = GetMenu(window);
    g_settings.dpiScale = 0;
    ReadProfileSettings(L"");
    const SettingsFrame frame = GetSettingsFrame();
    g_pointer.scanFrame = {frame.left, frame.top, frame.right, frame.bottom};
    ShowResolution(window, GetScanRes());
    ShowModeEntry(window, kModeColour);
    g_settings.unitFlag = kUnitInches;
    SendDlgItemMessageW(window, ctl::kUnitList, CB_SETCURSEL, 0, 0);
    if (FeederInUse()) {
        SetScanSource(3);
        Check(menu, menu_cmd::kAdfA4, true);
        g_scannerUi.feederPaperSize = kPaperA4;
        SetFilterMode(window, 2);
    } else {
        SetFilterMode(window, 0);
    }
    const ResetResolution r = ResetResolutionRule({FeederInUse(), g_scannerUi.initialScanRes,
                                                   g_scannerUi.initialResolutionMin, g_scannerUi.initialResolutionMax,
                                                   g_scannerUi.resolutionMin, g_scannerUi.resolutionMax});
    g_scannerUi.initialScanRes = r.initialScanRes;
    SetScanRes(r.scanRes);
    g_scannerUi.resolutionMin = r.resolutionMin;
    g_scannerUi.resolutionMax = r.resolutionMax;
    if (r.lineArt) {
        g_settings.scanMode = kModeLineArt;
        ShowModeEntry(window, kModeLineArt);
    }
    ShowResolution(window, GetScanRes());
    g_settings.scaling = 100;
    g_settings.deMoire = 0;
    g_settings.autoExposure = 0;
    Check(menu, menu_cmd::kDeMoire, false);
    Check(menu, menu_cmd::kAutoExposure, false);
    g_settings.outputMode = 0;
    CheckOutputMatchingItem(window);
    // The menu shows what the mode reset to allows.
    ApplyModeMenu(window, static_cast<uint32_t>(g_settings.scanMode - kModeLineArt));
}

void CheckOutputMatchingItem(HWND window) {
    const HMENU menu = GetMenu(window);
    if (menu == nullptr) return;
    const UINT item = OutputMatchingItem(g_settings.outputMode);
    Check(menu, menu_cmd::kOutputNone, item == menu_cmd::kOutputNone);
    CheckOneOf(menu, menu_cmd::kMonitorFirst, menu_cmd::kMonitorLast, item);
}

void LoadLanguageMenu(HWND window) {
    const HMENU menu = LoadMenuW(Instance(), LanguageMenuName(CurrentLanguageIndex()));
    if (menu == nullptr) return;
    const HMENU old = GetMenu(window);
    SetMenu(window, menu);
    if (old) DestroyMenu(old);

    Check(menu, menu_cmd::kAutoExposure, g_settings.autoExposure != 0);
    Check(menu, menu_cmd::kDeMoire, g_settings.deMoire != 0);
    const bool oneBit = OneBitScanMode(g_settings.scanMode);
    GrayPosition(menu, menu_id::kSettingsMenu, menu_id::kOutputMatchingPos, g_settings.scanMode != kModeColour);
    GrayPosition(menu, menu_id::kSettingsMenu, menu_id::kAutoExposurePos, oneBit);
    GrayPosition(menu, menu_id::kSettingsMenu, menu_id::kDeMoirePos, oneBit);
    GrayPosition(menu, menu_id::kSettingsMenu, menu_id::kQuickSettingsPos, GetScanSource() == 3);
    CheckOutputMatchingItem(window);
    if (oneBit && FeederInUse()) SetFilterMode(window, 2);
    for (UINT id = menu_cmd::kFilterBlur; id <= menu_cmd::kFilterLast; ++id) Gray(menu, id, oneBit || FeederInUse());
    if (g_settings.filterMode <= menu_cmd::kFilterLast - menu_cmd::kFilterFirst)
        CheckOneOf(menu, menu_cmd::kFilterFirst, menu_cmd::kFilterLast, menu_cmd::kFilterFirst + g_settings.filterMode);
    GrayPosition(menu, menu_id::kOptionsMenu, menu_id::kAdfPos, !FeederInUse());
    if (EnglishOnlyEdition()) Gray(menu, menu_cmd::kLanguage, true);
    SyncResolutionMenu();
}

bool RunMenuCommand(HWND window, int command) {
    if (RunSettingsFileCommand(window, command)) return true;
    if (command < 0 || command > 0xFFFF) return false;
    const auto id = static_cast<uint16_t>(command);
    if (id == menu_cmd::kResetSettings) {
        ResetCommand(window);
    } else if (const auto quick = QuickSettingFor(id)) {
        QuickSettingCommand(window, *quick);
    } else if (id >= menu_cmd::kSizeA4 && id <= menu_cmd::kSizeCustom) {
        SizeCommand(window, id);
    } else if (const auto matching = OutputMatchingFor(id)) {
        OutputMatchingCommand(window, id, *matching);
    } else if (id == menu_cmd::kAutoExposure) {
        ToggleFlagCommand(window, id, g_settings.autoExposure);
    } else if (id == menu_cmd::kDeMoire) {
        ToggleFlagCommand(window, id, g_settings.deMoire);
    } else if (const auto filter = FilterModeFor(id)) {
        FilterCommand(window, id, *filter);
    } else if (const auto resolution = MoreResolutionFor(id)) {
        MoreResolutionCommand(window, id, *resolution);
    } else if (const auto paper = FeederPaperFor(id)) {
        FeederPaperCommand(window, id, *paper);
    } else if (id == menu_cmd::kAbout) {
        AboutCommand(window);
    } else if (id == menu_cmd::kScannerInfo) {
        RunInfoDialog(window);
    } else if (id == menu_cmd::kLanguage) {
        RunLanguageDialog(window);
    } else {
        return false;
    }
    return true;
}
