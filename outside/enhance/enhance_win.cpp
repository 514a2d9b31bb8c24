// Stand-in of the outside tonal adjustment module. EnhanceDiag shows a modal dialog over the
// owner that edits the four tone groups (all, red, green, blue) and the enhancement mode in
// place; OK keeps the edits, Cancel and closing leave the block as it was handed in.
//
// Test hooks, both beside the module:
//   enhance.ini  [Apply] All=b,c,g Red=.. Green=.. Blue=.. EnhMode=n Close=OK|Cancel
//                values put into the boxes when the dialog opens; it then closes by itself.
//   enhance.log  [Received] what the call was handed (rewritten at every call).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "enhance_ids.h"

namespace {

#pragma pack(push, 1)
struct ToneGroup {
    int8_t brightness;
    int8_t contrast;
    int8_t gamma;  // gamma x 10
    uint8_t spare;
};
struct ToneBlock {
    ToneGroup tone[4];
    uint16_t enhMode;
};
#pragma pack(pop)
static_assert(sizeof(ToneBlock) == 18);

constexpr const wchar_t* kRows[4] = {L"All", L"Red", L"Green", L"Blue"};
// What the boxes accept; anything else keeps the value handed in.
struct Range {
    int low, high;
};
constexpr Range kRanges[3] = {{-100, 100}, {-100, 100}, {1, 100}};

HINSTANCE g_instance = nullptr;

struct Call {
    ToneBlock* block;
    bool driven;     // enhance.ini asked for values
    bool closeOk;
};

std::wstring BesideModule(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(g_instance, path, MAX_PATH);
    std::wstring p(path, n);
    const size_t slash = p.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1)) + name;
}

void WriteNumber(const std::wstring& file, const wchar_t* key, long value) {
    wchar_t text[24];
    std::swprintf(text, 24, L"%ld", value);
    WritePrivateProfileStringW(L"Received", key, text, file.c_str());
}

void Fill(HWND dlg, const ToneBlock& b) {
    for (int r = 0; r < 4; ++r) {
        const int8_t v[3] = {b.tone[r].brightness, b.tone[r].contrast, b.tone[r].gamma};
        for (int c = 0; c < 3; ++c) SetDlgItemInt(dlg, ENH_FIRST_BOX + 3 * r + c, static_cast<UINT>(v[c]), TRUE);
    }
    SetDlgItemInt(dlg, ENH_MODE_BOX, b.enhMode, FALSE);
}

// The ini's values into the boxes: "b,c,g" a row.
void FillFromIni(HWND dlg, const std::wstring& ini) {
    for (int r = 0; r < 4; ++r) {
        wchar_t text[64] = {};
        GetPrivateProfileStringW(L"Apply", kRows[r], L"", text, 64, ini.c_str());
        int v[3];
        if (std::swscanf(text, L"%d,%d,%d", &v[0], &v[1], &v[2]) != 3) continue;
        for (int c = 0; c < 3; ++c) SetDlgItemInt(dlg, ENH_FIRST_BOX + 3 * r + c, static_cast<UINT>(v[c]), TRUE);
    }
    const UINT mode = GetPrivateProfileIntW(L"Apply", L"EnhMode", 0xFFFF, ini.c_str());
    if (mode != 0xFFFF) SetDlgItemInt(dlg, ENH_MODE_BOX, mode, FALSE);
}

void Keep(HWND dlg, ToneBlock& b) {
    for (int r = 0; r < 4; ++r) {
        int8_t* v[3] = {&b.tone[r].brightness, &b.tone[r].contrast, &b.tone[r].gamma};
        for (int c = 0; c < 3; ++c) {
            BOOL ok = FALSE;
            const int typed = static_cast<int>(GetDlgItemInt(dlg, ENH_FIRST_BOX + 3 * r + c, &ok, TRUE));
            if (ok && typed >= kRanges[c].low && typed <= kRanges[c].high) *v[c] = static_cast<int8_t>(typed);
        }
    }
    BOOL ok = FALSE;
    const UINT mode = GetDlgItemInt(dlg, ENH_MODE_BOX, &ok, FALSE);
    if (ok && mode <= 0xFFFF) b.enhMode = static_cast<uint16_t>(mode);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            const Call& call = *reinterpret_cast<Call*>(lp);
            Fill(dlg, *call.block);
            if (call.driven) {
                FillFromIni(dlg, BesideModule(L"enhance.ini"));
                PostMessageW(dlg, WM_COMMAND, call.closeOk ? IDOK : IDCANCEL, 0);
            }
            return TRUE;
        }
        case WM_COMMAND: {
            auto* call = reinterpret_cast<Call*>(GetWindowLongPtrW(dlg, DWLP_USER));
            if (LOWORD(wp) == IDOK) {
                Keep(dlg, *call->block);
                EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (LOWORD(wp) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}

extern "C" void WINAPI EnhanceDiag(HWND owner, uint16_t scanMode, ToneBlock* block,
                                                         uint16_t language, HWND preview, uint16_t modelCode,
                                                         uint16_t* loadedToneMode) {
    const std::wstring log = BesideModule(L"enhance.log");
    DeleteFileW(log.c_str());
    WriteNumber(log, L"ScanMode", scanMode);
    WriteNumber(log, L"Language", language);
    WriteNumber(log, L"ModelCode", modelCode);
    WriteNumber(log, L"LoadedToneMode", loadedToneMode ? *loadedToneMode : -1);
    WriteNumber(log, L"OwnerIsWindow", IsWindow(owner) ? 1 : 0);
    WriteNumber(log, L"PreviewIsWindow", IsWindow(preview) ? 1 : 0);
    if (block == nullptr) return;
    const std::wstring ini = BesideModule(L"enhance.ini");
    Call call{block, GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES, true};
    if (call.driven) {
        wchar_t close[16] = {};
        GetPrivateProfileStringW(L"Apply", L"Close", L"OK", close, 16, ini.c_str());
        call.closeOk = _wcsicmp(close, L"Cancel") != 0;
    }
    const INT_PTR r = DialogBoxParamW(g_instance, L"ENHANCEDLG", owner, DialogProc, reinterpret_cast<LPARAM>(&call));
    WriteNumber(log, L"Result", static_cast<long>(r));
}
