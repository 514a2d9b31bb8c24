// The scanner window enabled by a host through DS_Entry against the simulated scanner, with the
// small moves a person makes on it: typing, choosing from the lists, pressing buttons.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "acquire/image_info.h"
#include "acquire/transfer_engine.h"
#include "imaging/preview_image.h"
#include "shared/profile.h"
#include "transfer/transfer_fixture.h"
#include "ui/preview_window_win.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_win.h"

namespace uibench {

inline constexpr uint8_t kNative = 0;
inline constexpr uint8_t kMemory = 2;

class ScannerWindow : public xfer::Transfers {
protected:
    void SetUp() override {
        Transfers::SetUp();
        WriteProfileStringW(ModelSectionName().c_str(), nullptr, nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"WARMUPTICKS", L"0");
        FreePreviewImage();
        DeleteFileW(PreviewFilePath().c_str());
        g_caps.xferMechIndex = kMemory;
        g_session.state = kState400;
        g_session.languageBase = 0;
        g_session.hostBound = 1;
    }
    void TearDown() override {
        CloseWindowOfTest();
        FreePreviewImage();
        DeleteFileW(PreviewFilePath().c_str());
        WriteProfileStringW(ModelSectionName().c_str(), nullptr, nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"WARMUPTICKS", nullptr);
        g_session.languageBase = 0;
        Transfers::TearDown();
    }

    // MSG_ENABLEDS with the window shown; the window, or null when the enable failed.
    HWND Enable() {
        ui = TW_USERINTERFACE{1, 0, nullptr};
        EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        window = static_cast<HWND>(g_session.scannerWindow);
        return window;
    }
    // What the source's close does to the window, so that the next case starts afresh.
    void CloseWindowOfTest() {
        AbortImageTransfer();
        if (g_session.scannerWindow) DestroyWindow(static_cast<HWND>(g_session.scannerWindow));
        g_session.scannerWindow = nullptr;
        window = nullptr;
        g_session.state = kState400;
        g_session.imagePending = 0;
        g_window = ScannerWindowState{};
    }

    HWND Item(int id) const { return GetDlgItem(window, id); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != 0; }
    std::wstring Text(int id) const {
        wchar_t text[256] = {};
        GetDlgItemTextW(window, id, text, 256);
        return text;
    }
    std::wstring ListText(int id, int entry) const {
        wchar_t text[256] = {};
        SendMessageW(Item(id), CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Typing into the resolution box: the box tells the window of the change.
    void Type(const wchar_t* text) { SetDlgItemTextW(window, 1025, text); }
    void Choose(int list, int entry) {
        SendMessageW(Item(list), CB_SETCURSEL, entry, 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(list)));
    }
    void SelectMode(uint16_t mode) { Choose(1022, mode - kModeLineArt); }
    void SelectUnit(int unit) { Choose(1037, unit); }
    void Press(int id) {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    void SetFrame(const PreviewRect& frame) {
        g_pointer.scanFrame = frame;
        UpdateSizeDisplay();
    }
    // Width, length, X and Y as the fields show them.
    std::array<std::wstring, 4> SizeTexts() const { return {Text(1042), Text(1044), Text(1047), Text(1048)}; }

    // The window as a scan or a preview leaves it: busy until the timer finds the scanner ready.
    void BusyAsAfter(UINT_PTR timer) {
        if (timer == kTimerReady) {
            g_window.commandsEnabled = 0;
            EnableWindow(Item(kIdScan), FALSE);
            g_window.readyDeadlineStart = bench::VirtualClock::Now();
        } else {
            // A preview starts timer 99 with its deadline.
            Press(kIdPrescan);
            EXPECT_NE(g_previewImage.handle, nullptr) << "the preview was loaded";
            EXPECT_EQ(g_window.commandsEnabled, 0u) << "the window waits for the scanner";
        }
    }

    bool DsmSent(uint16_t msg) const {
        for (const auto& c : bench::DsmCalls())
            if (c.msg == msg) return true;
        return false;
    }
    bool XferReadySent() const { return DsmSent(MSG_XFERREADY); }
    bool CloseRequestSent() const { return DsmSent(MSG_CLOSEDSREQ); }

    HWND window = nullptr;
    TW_USERINTERFACE ui{};
};

}  // namespace uibench
