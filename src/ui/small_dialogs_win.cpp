// The scanner window's small boxes. All three paint their own and their controls' backgrounds
// grey with a brush that lives as long as the box (the scroll bars keep the system colours),
// and are opened with modalActive set so that the preview window keeps still meanwhile.
#include "ui/small_dialogs_win.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/message_box.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "ui/custom_size.h"
#include "ui/preview_window_win.h"
#include "ui/progress_dialog_win.h"
#include "ui/scanner_window_internal_win.h"

namespace {

constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr uint16_t kChineseBase = 6000;

HBRUSH g_brush = nullptr;  // the open box's (they are modal: one at a time)

HINSTANCE Instance() { return static_cast<HINSTANCE>(g_session.instance); }

void SetText(HWND dlg, int id, uint16_t stringId) { SetDlgItemTextW(dlg, id, LoadText(stringId).c_str()); }
void SetTitle(HWND dlg, uint16_t stringId) { SetWindowTextW(dlg, LoadText(stringId).c_str()); }
void Show(HWND dlg, int id, bool shown) { ShowWindow(GetDlgItem(dlg, id), shown ? SW_SHOW : SW_HIDE); }

// The grey backgrounds; false for messages that are not about colours.
bool GreyColours(UINT msg, WPARAM wp, INT_PTR& result) {
    // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself as its result, so
    // the callers hand back the value set here unchanged. SetBkColor is needed as well as the
    // brush, since text is drawn on the device context's own background colour.
    switch (msg) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            SetBkColor(reinterpret_cast<HDC>(wp), kGrey);
            result = reinterpret_cast<INT_PTR>(g_brush);
            return true;
        default: return false;
    }
}

// A box of the current language's template, owned by the scanner window.
INT_PTR RunModal(HWND owner, const wchar_t* plain, const wchar_t* chinese, DLGPROC proc) {
    // The earlier value is put back at the end instead of 0, so a box opened while modalActive was
    // already set does not clear it.
    const uint32_t before = g_window.modalActive;
    g_window.modalActive = 1;
    // The brush must exist before the box does, because the colour messages already arrive while
    // the box is being shown. DialogBoxParamW returns only after the box is gone, so deleting the
    // brush afterwards is in time. The result is what the procedure gave EndDialog, or -1 if the
    // box could not be created.
    g_brush = CreateSolidBrush(kGrey);
    const INT_PTR r = DialogBoxParamW(Instance(), g_session.languageBase == kChineseBase ? chinese : plain, owner,
                                      proc, 0);
    DeleteObject(g_brush);
    g_brush = nullptr;
    g_window.modalActive = before;
    return r;
}

// ---- Scanner information ----

constexpr int kInfoOk = 859;
// These controls are never seen: InfoProc hides them, and PaintInfo uses their rectangles as the
// places for the etched borders.
constexpr std::array<int, 4> kPlaceholders = {101, 102, 103, 104};
// Rows brightness, contrast, gamma: single field, channel labels, channel values.
struct ToneRow {
    // The single field serves every mode but colour; in colour the three labels and values replace
    // it. Index c of both arrays belongs to tone entry kToneRed + c.
    int single;
    std::array<int, 3> labels;
    std::array<int, 3> values;
};
// The order of the rows counts: ShowSettings picks brightness, contrast or gamma by the row's
// index.
constexpr std::array<ToneRow, 3> kToneRows = {{{829, {835, 837, 839}, {847, 849, 851}},
                                              {830, {836, 838, 840}, {848, 850, 852}},
                                              {832, {841, 843, 845}, {853, 855, 857}}}};

std::wstring Number(int32_t v) { return std::to_wstring(v); }
// The gamma is stored in tenths, so 18 shows as "1.8".
std::wstring GammaText(int8_t gamma10) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%1.1f", gamma10 / 10.0);
    return text;
}

// Output Matching: the string table names the classic modes; the monitors are named only by
// the menu items 1311 to 1321, so their captions are shown.
std::wstring OutputMatchingText(HWND owner, uint16_t mode) {
    // Mode 0 shares its text with filter mode 0.
    switch (mode) {
        case 0: return LoadText(str::kInfoFilterFirst);
        case 1: return LoadText(str::kInfoNtsc);
        case 2: return LoadText(str::kInfoMonitor);
        case 3: return LoadText(str::kInfoPrinter);
        default: break;
    }
    wchar_t caption[64] = {};
    // Modes 4 to 11 get here, mode 5 for example reading item 1315. The caption stays empty for a
    // higher mode, a window without a menu or an item that is not found.
    if (mode <= 11 && GetMenu(owner)) GetMenuStringW(GetMenu(owner), 1310u + mode, caption, 64, MF_BYCOMMAND);
    return caption;
}

// Picks the text at position value in a run of count consecutive strings; a value beyond the run
// gives an empty field instead of some unrelated string.
std::wstring InRange(uint32_t value, uint32_t count, uint16_t firstString) {
    return value < count ? LoadText(static_cast<uint16_t>(firstString + value)) : std::wstring();
}

// Fills the fields from the current settings. It runs when the box opens and again after each
// paint, so it must work on fields that are already filled.
void ShowSettings(HWND dlg) {
    // The owner is the scanner window, whose menu OutputMatchingText reads.
    const HWND owner = GetWindow(dlg, GW_OWNER);
    const uint8_t source = GetScanSource();
    // Each entry pairs a control with its text. A scan mode below kModeLineArt turns into a huge
    // unsigned number in the subtraction, so InRange leaves that field empty too. Sources 2 and 3
    // both show as the feeder, higher ones as nothing.
    const std::pair<int, std::wstring> fields[] = {
        {821, InRange(g_settings.scanMode - kModeLineArt, 4, str::kInfoModeFirst)},
        {822, Number(GetScanRes())},
        {828, source == 0 ? LoadText(str::kInfoReflective)
              : source == 1 ? LoadText(str::kInfoTransparent)
              : source <= 3 ? LoadText(str::kInfoFeeder)
                            : std::wstring()},
        {824, OutputMatchingText(owner, g_settings.outputMode)},
        {825, LoadText(g_settings.autoExposure ? str::kInfoOn : str::kInfoOff)},
        {826, LoadText(g_settings.deMoire ? str::kInfoOn : str::kInfoOff)},
        {827, InRange(g_settings.filterMode, 8, str::kInfoFilterFirst)},
        {834, InRange(g_settings.unitFlag, 4, str::kInfoUnitFirst)},
    };
    for (const auto& [id, text] : fields) SetDlgItemTextW(dlg, id, text.c_str());
    const bool colour = g_settings.scanMode == kModeColour;
    for (size_t row = 0; row < kToneRows.size(); ++row) {
        const ToneRow& r = kToneRows[row];
        // Both sets of fields are switched every time, so exactly one of them is visible whatever
        // was shown before.
        Show(dlg, r.single, !colour);
        for (size_t c = 0; c < 3; ++c) {
            Show(dlg, r.labels[c], colour);
            Show(dlg, r.values[c], colour);
        }
        const auto valueOf = [row](const ToneGroup& g) {
            return row == 0 ? Number(g.brightness) : row == 1 ? Number(g.contrast) : GammaText(g.gamma);
        };
        if (colour) {
            for (size_t c = 0; c < 3; ++c)
                SetDlgItemTextW(dlg, r.values[c], valueOf(g_settings.toneBlock.tone[kToneRed + c]).c_str());
        } else {
            SetDlgItemTextW(dlg, r.single, valueOf(g_settings.toneBlock.tone[kToneMaster]).c_str());
        }
    }
}

void PaintInfo(HWND dlg) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(dlg, &ps);
    for (const int id : kPlaceholders) {
        // A hidden control still has a rectangle. GetWindowRect gives it in screen coordinates,
        // and mapping it as two points moves both corners into the box's client area, where the
        // border is drawn.
        RECT r;
        GetWindowRect(GetDlgItem(dlg, id), &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        DrawEtchedBorder(dc, r);
    }
    EndPaint(dlg, &ps);
    ShowSettings(dlg);
}

INT_PTR CALLBACK InfoProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR colour = 0;
    if (GreyColours(msg, wp, colour)) return colour;
    switch (msg) {
        case WM_INITDIALOG:
            // The focus goes to the box itself; returning FALSE below keeps the system from moving
            // it to the first control.
            SetFocus(dlg);
            for (const int id : kPlaceholders) Show(dlg, id, false);
            CentreWindow(dlg);
            SetTitle(dlg, str::kInfoTitle);
            // The label controls carry the numbers of their strings as ids, so one number serves
            // for both. A new label must keep to this or be set on its own.
            for (uint16_t id = str::kInfoFirstLabel; id <= str::kInfoLastLabel; ++id) SetText(dlg, id, id);
            SetText(dlg, str::kInfoUnitLabel, str::kInfoUnitLabel);
            SetText(dlg, kInfoOk, str::kInfoOk);
            ShowSettings(dlg);
            return FALSE;
        case WM_PAINT: PaintInfo(dlg); return TRUE;
        case WM_COMMAND:
            // Escape arrives as IDCANCEL. Every way out gives the same result, as there is nothing
            // to undo.
            if (LOWORD(wp) == kInfoOk || LOWORD(wp) == IDCANCEL) EndDialog(dlg, 1);
            return TRUE;
        case WM_CLOSE: EndDialog(dlg, 1); return TRUE;
        default: return FALSE;
    }
}

// ---- Language selection ----

constexpr int kLanguageList = 73;
constexpr int kLanguageOk = 71;
constexpr int kLanguageCancel = 72;
// Each language under its own name and under its English name (not string-table texts: the
// box shows them the same in every language).
constexpr std::array<const wchar_t*, 6> kOwnNames = {L"English", L"Deutsch", L"Francais", L"Italiano", L"Espanol",
                                                     L"Nederlands"};
constexpr std::array<const wchar_t*, 6> kEnglishNames = {L"English", L"German", L"French", L"Italian", L"Spanish",
                                                         L"Dutch"};
// The language base as it was when the box opened, for Cancel to restore. Choosing an entry
// changes the session's base at once, not only on OK.
uint16_t g_baseAtOpen = 0;

void SetLanguageBase(uint16_t base) { g_session.languageBase = base; }

INT_PTR CALLBACK LanguageProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR colour = 0;
    if (GreyColours(msg, wp, colour)) return colour;
    // All ways out of the box pass through here: result 0 puts the old base back, 1 keeps the
    // chosen one.
    const auto leave = [dlg](INT_PTR result) {
        if (result == 0) SetLanguageBase(g_baseAtOpen);
        EndDialog(dlg, result);
    };
    switch (msg) {
        case WM_INITDIALOG: {
            SetFocus(dlg);
            CentreWindow(dlg);
            g_baseAtOpen = g_session.languageBase;
            SetTitle(dlg, str::kLanguageTitle);
            SetText(dlg, kLanguageOk, str::kLanguageOk);
            SetText(dlg, kLanguageCancel, str::kLanguageCancel);
            // The English names are listed only while English is the current language. Both arrays
            // must keep the same order and length, since the entry's index alone identifies the
            // language.
            const auto& names = g_session.languageBase == 0 ? kEnglishNames : kOwnNames;
            for (const wchar_t* name : names)
                SendDlgItemMessageW(dlg, kLanguageList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            // The bases are 1000 apart: 2000 selects entry 2, French. The Chinese base 6000 gives
            // 6, past the last name, and -1 then leaves the list without a selection.
            const WPARAM index = g_session.languageBase / 1000u;
            SendDlgItemMessageW(dlg, kLanguageList, CB_SETCURSEL, index < names.size() ? index : WPARAM(-1), 0);
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case kLanguageList:
                    if (HIWORD(wp) == CBN_SELCHANGE) {
                        const LRESULT entry = SendDlgItemMessageW(dlg, kLanguageList, CB_GETCURSEL, 0, 0);
                        // CB_GETCURSEL gives -1 when nothing is selected; the test keeps that from
                        // indexing the table. The entry's position is the index into
                        // kLanguageBases, so the list must stay in the order in which the names
                        // were added.
                        if (entry >= 0 && entry < static_cast<LRESULT>(kOwnNames.size()))
                            SetLanguageBase(kLanguageBases[entry]);
                    }
                    return TRUE;
                case kLanguageOk: leave(1); return TRUE;
                case kLanguageCancel:
                case IDCANCEL: leave(0); return TRUE;
                default: return FALSE;
            }
        case WM_CLOSE: leave(0); return TRUE;
        default: return FALSE;
    }
}

// ---- Custom size ----

constexpr int kWidthBar = 6004, kWidthBox = 6005, kLengthBar = 6009, kLengthBox = 6008;
constexpr int kCustomOk = 6006, kCustomCancel = 6007;

wchar_t DecimalSeparator() {
    wchar_t text[4] = {};
    // The returned length includes the terminating null: above 1 means there is a separator, 0
    // means failure, for which a point is used.
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4) > 1 ? text[0] : L'.';
}

// Writes the value with the same separator that ConfirmCustomSize parses with, so an untouched box
// is read in the form it was written.
void ShowSize(HWND dlg, int box, float inches) {
    SetDlgItemTextW(dlg, box, FormatCustomSize(inches, DecimalSeparator()).c_str());
}

std::wstring BoxText(HWND dlg, int box) {
    wchar_t text[64] = {};
    GetDlgItemTextW(dlg, box, text, 64);
    return text;
}

void OpenCustomSize(HWND dlg) {
    SetText(dlg, 6010, str::kWidthLabel);
    SetText(dlg, 6011, str::kLengthLabel);
    // Both unit labels show the first unit name, inches, whatever unit the scanner window uses;
    // this box works in inches alone.
    SetText(dlg, 6013, str::kUnitListFirst);
    SetText(dlg, 6012, str::kUnitListFirst);
    SetText(dlg, kCustomOk, str::kTempDriveOk);
    SetText(dlg, kCustomCancel, str::kTempDriveCancel);
    SetTitle(dlg, str::kCustomSizeTitle);
    CustomSize& s = g_customSize;
    // The scroll bars count hundredths of an inch: 8.5 inches is step 850. The steps are derived
    // anew at each opening, since a typed size does not update them.
    s.widthStep = static_cast<uint16_t>(s.widthInches * 100.0f);
    s.lengthStep = static_cast<uint16_t>(s.lengthInches * 100.0f);
    // The ranges are set before the positions because SetScrollPos limits a position to the range
    // in force.
    SetScrollRange(GetDlgItem(dlg, kWidthBar), SB_CTL, kCustomStepMin, kCustomWidthStepMax, FALSE);
    SetScrollRange(GetDlgItem(dlg, kLengthBar), SB_CTL, kCustomStepMin, kCustomLengthStepMax, FALSE);
    SetScrollPos(GetDlgItem(dlg, kWidthBar), SB_CTL, s.widthStep, TRUE);
    SetScrollPos(GetDlgItem(dlg, kLengthBar), SB_CTL, s.lengthStep, TRUE);
    ShowSize(dlg, kWidthBox, s.widthInches);
    ShowSize(dlg, kLengthBox, s.lengthInches);
}

SizeScroll SizeScrollOf(WORD code) {
    switch (code) {
        case SB_LINELEFT: return SizeScroll::kLineLeft;
        case SB_LINERIGHT: return SizeScroll::kLineRight;
        case SB_THUMBTRACK: return SizeScroll::kThumb;
        // Clicks beside the thumb, the thumb's release and the end of scrolling all count as
        // kOther.
        default: return SizeScroll::kOther;
    }
}

void SizeScrolled(HWND dlg, WPARAM wp, HWND bar) {
    const bool width = GetDlgCtrlID(bar) == kWidthBar;
    // WM_HSCROLL names its bar only by window handle; one that is neither of the two bars is
    // ignored.
    if (!width && GetDlgCtrlID(bar) != kLengthBar) return;
    CustomSize& s = g_customSize;
    // A reference, so the new step is stored in g_customSize and the next message starts from it.
    uint16_t& step = width ? s.widthStep : s.lengthStep;
    step = StepAfterScroll(SizeScrollOf(LOWORD(wp)), step, width ? kCustomWidthStepMax : kCustomLengthStepMax,
                           HIWORD(wp));
    // A scroll bar control does not move its thumb by itself; without this call it would spring
    // back when released.
    SetScrollPos(bar, SB_CTL, step, TRUE);
    float& value = width ? s.widthInches : s.lengthInches;
    // The size follows the bar at once, before OK: step 850 becomes 8.5. Whether the user accepted
    // it is told by confirmed alone.
    value = step / 100.0f;
    ShowSize(dlg, width ? kWidthBox : kLengthBox, value);
}

// Both values must be numbers; otherwise nothing changes, the user is told and the box stays.
void ConfirmCustomSize(HWND dlg) {
    const wchar_t separator = DecimalSeparator();
    const auto width = ParseCustomSize(BoxText(dlg, kWidthBox), separator);
    const auto length = ParseCustomSize(BoxText(dlg, kLengthBox), separator);
    if (!width || !length) {
        ShowMessage(dlg, LoadText(str::kCustomSizeNotANumber).c_str(), LoadText(str::kCustomSizeTitle).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        // The focus goes to the box that failed, to the width if both did.
        SetFocus(GetDlgItem(dlg, width ? kLengthBox : kWidthBox));
        return;
    }
    // Typed sizes are read only here, on OK. Both have been parsed by now, so the pair is stored
    // whole or not at all.
    g_customSize.widthInches = *width;
    g_customSize.lengthInches = *length;
    g_customSize.confirmed = true;
    EndDialog(dlg, 1);
}

INT_PTR CALLBACK CustomSizeProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    INT_PTR colour = 0;
    if (GreyColours(msg, wp, colour)) return colour;
    // Cancel, Escape and closing the window all come here and clear confirmed.
    const auto abandon = [dlg] {
        g_customSize.confirmed = false;
        EndDialog(dlg, 0);
    };
    switch (msg) {
        // TRUE lets the system give the focus to the first control, unlike the other two boxes,
        // which take it themselves.
        case WM_INITDIALOG: OpenCustomSize(dlg); return TRUE;
        case WM_HSCROLL: SizeScrolled(dlg, wp, reinterpret_cast<HWND>(lp)); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case kCustomOk: ConfirmCustomSize(dlg); return TRUE;
                case kCustomCancel:
                case IDCANCEL: abandon(); return TRUE;
                default: return FALSE;
            }
        case WM_CLOSE: abandon(); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

void RunInfoDialog(HWND window) { RunModal(window, L"INFODLG", L"INFODLG_C", InfoProc); }

void RunLanguageDialog(HWND window) {
    const uint16_t before = g_session.languageBase;
    // Anything but 1 means there is nothing to apply: on Cancel the procedure has already restored
    // the base, and a box that could not be created never changed it.
    if (RunModal(window, L"LANGUAGEDLG", L"LANGUAGEDLG_C", LanguageProc) != 1) return;
    // Confirming the language already in use needs no reload of the texts.
    if (g_session.languageBase == before) return;
    ReloadScannerWindowTexts(window);
    // The preview window may not exist; its title is renewed only if there is a handle.
    if (const HWND preview = PreviewWindowHandle()) SetWindowTextW(preview, LoadText(str::kPreviewTitle).c_str());
}

void RunCustomSizeDialog(HWND window) {
    // Cleared before opening, so a box that cannot be created also counts as not confirmed. The
    // result of RunModal is not needed, because the outcome is in g_customSize.
    g_customSize.confirmed = false;
    RunModal(window, L"CUSTOM_SIZE", L"CUSTOM_SIZE_C", CustomSizeProc);
}
