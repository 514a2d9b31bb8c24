/*
 * Runs a modal box that moves the transfer file to another directory. The dialog procedure hands
 * opening, typing and the buttons to small helpers that share g_box, while the name itself lives
 * in g_defaultFileSetup.FileName. Confirm stores the new name first and then measures the room at
 * that place; the box stays open when the room is too small, and abandoning it puts the old name
 * back. The outcome travels both as the dialog result and in g_tempDriveConfirmed.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "acquire/disk_space.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "acquire/tmp_drive.h"
#include "shared/profile.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "shared/transfer_setup.h"

namespace {

constexpr int kIdCurrentDir = 10;
constexpr int kIdEdit = 7;
constexpr int kIdOk = 8;
constexpr int kIdCancelButton = 9;
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr uint16_t kChineseBase = 6000;

// State of the open box (it is modal, so there is at most one).
struct TempDriveBox {
    HBRUSH brush = nullptr;
    std::string oldName;
    std::string typed;
};
TempDriveBox g_box;

// Copies at most one byte less than the field holds, so a longer name is cut and the terminator
// still fits.
void SetFileSetupName(const std::string& name) {
    char* dest = g_defaultFileSetup.FileName;
    const size_t n = std::min(name.size(), sizeof g_defaultFileSetup.FileName - 1);
    std::memcpy(dest, name.data(), n);
    dest[n] = '\0';
}

std::string TypedText(HWND dlg) {
    // One byte more than the edit limit of 129, so the longest text keeps its terminator. The zero
    // fill makes a failed read come back as an empty string.
    char text[kTempDriveTextChars + 1] = {};
    GetDlgItemTextA(dlg, kIdEdit, text, static_cast<int>(sizeof text));
    return text;
}

void SetText(HWND dlg, int id, uint16_t stringId) { SetDlgItemTextW(dlg, id, LoadText(stringId).c_str()); }

void Open(HWND dlg) {
    g_box.brush = CreateSolidBrush(kGrey);
    const std::wstring title =
        BrandTitlePrefix(ReadBrand()) + L" " + ReadDsName() + L" " + ReadInfoValue(L"VERSION", L"V1.0");
    SetWindowTextW(dlg, title.c_str());
    // Kept unchanged while the box is open: each attempt in Confirm takes the file part from it,
    // and Abandon restores it.
    g_box.oldName = TransferFileName();
    g_box.typed.clear();
    SetDlgItemTextA(dlg, kIdCurrentDir, DirectoryPartUpper(g_box.oldName).c_str());
    SendDlgItemMessageW(dlg, kIdEdit, EM_LIMITTEXT, kTempDriveTextChars, 0);
    EnableWindow(GetDlgItem(dlg, kIdOk), FALSE);
    SetText(dlg, 1, str::kTempDriveLine1);
    SetText(dlg, 2, str::kTempDriveLine2);
    SetText(dlg, 3, str::kTempDriveLine3);
    SetText(dlg, 4, str::kTempDriveLine4);
    SetText(dlg, kIdOk, str::kTempDriveOk);
    SetText(dlg, kIdCancelButton, str::kTempDriveCancel);
}

void Confirm(HWND dlg) {
    // The name has to be stored before the check, because the free space is measured at the place
    // TransferFileName reads back. After a refusal it stays until the next attempt or until
    // Abandon.
    SetFileSetupName(TempFileNameIn(g_box.typed, g_box.oldName));
    // Widened to 64 bits before the addition, so an image size near 4 GB plus the reserve does not
    // wrap.
    const uint64_t need = uint64_t{g_window.imageBytes} + kDiskReserveBytes;
    const uint64_t free = FreeDiskBytes(TransferFileName());
    if (CompareFreeSpace(free, need) != DiskCheck::kEnough) {
        // Space that could not be read is shown as 0. The second amount works out to imageBytes -
        // 1, without the reserve: an image of 5000000 bytes is passed on as 4999999.
        ShowDiskSpaceMessage(dlg, ShownAmount(free == kFreeSpaceUnreadable ? 0 : free),
                             ShownAmount(need - 1 - kDiskReserveBytes));
        g_box.typed = TypedText(dlg);
        EnableWindow(GetDlgItem(dlg, kIdOk), FALSE);
        return;
    }
    g_tempDriveConfirmed = 1;
    EndDialog(dlg, 1);
}

void Abandon(HWND dlg) {
    g_window.previewLock = 1;
    SetFileSetupName(g_box.oldName);
    g_tempDriveConfirmed = 0;
    EndDialog(dlg, 0);
}

INT_PTR CALLBACK TempDriveProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            Open(dlg);
            return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkColor(reinterpret_cast<HDC>(wp), kGrey);
            // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself as its
            // result. The box keeps ownership of it, and its colour must match the SetBkColor call
            // or the text would stand on patches of another shade.
            return reinterpret_cast<INT_PTR>(g_box.brush);
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case kIdEdit:
                    g_box.typed = TypedText(dlg);
                    EnableWindow(GetDlgItem(dlg, kIdOk), TRUE);
                    return TRUE;
                case kIdOk:
                    Confirm(dlg);
                    return TRUE;
                case kIdCancelButton:
                // Esc arrives as IDCANCEL, while the visible button has an id of its own; both
                // must restore the old name.
                case IDCANCEL:
                    Abandon(dlg);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            Abandon(dlg);
            return TRUE;
        case WM_DESTROY:
            // Both EndDialog paths lead here, so the brush is freed once per opening.
            if (g_box.brush != nullptr) DeleteObject(g_box.brush);
            g_box.brush = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::string TransferFileName() {
    const char* name = g_defaultFileSetup.FileName;
    // The bounded length keeps the read inside the field even when it holds no terminator.
    return std::string(name, strnlen(name, sizeof g_defaultFileSetup.FileName));
}

int RunTempDriveDialog(void* owner) {
    // Cleared first, so a box that cannot be created reports 0 and not the success of an earlier
    // call.
    g_tempDriveConfirmed = 0;
    // One dialog procedure serves both templates, so they must use the same control ids.
    const wchar_t* name = g_session.languageBase == kChineseBase ? L"ChgTmpDrv_C" : L"ChgTmpDrv";
    const INT_PTR r = DialogBoxParamW(static_cast<HINSTANCE>(g_session.instance), name,
                                      static_cast<HWND>(owner), TempDriveProc, 0);
    return r == 1 && g_tempDriveConfirmed ? 1 : 0;
}
