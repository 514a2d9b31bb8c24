// What the tools share when they talk to the installed data source as a host does: where it
// is installed, the host's identity, calls through DS_Entry, one-value capabilities, fixed
// point numbers and the message pump.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/twain.h"

namespace twhost {

using DsEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// Windows directory + \TWAIN_32\ORBALUX\ (with the trailing backslash).
inline std::wstring InstallDirectory() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\TWAIN_32\\ORBALUX\\";
}

inline std::wstring DefaultSourcePath() { return InstallDirectory() + L"ORBALUX.ds"; }

// A TWAIN 1.9 host of the control and image groups, named `product`.
inline TW_IDENTITY HostIdentity(const char* product) {
    TW_IDENTITY host{};
    host.Id = 1;
    host.Version.MajorNum = 1;
    host.ProtocolMajor = 1;
    host.ProtocolMinor = 9;
    host.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::snprintf(host.Manufacturer, sizeof host.Manufacturer, "%s", "ORBALUX tools");
    std::snprintf(host.ProductFamily, sizeof host.ProductFamily, "%s", "Command line");
    std::snprintf(host.ProductName, sizeof host.ProductName, "%s", product);
    return host;
}

struct Session {
    DsEntryFn entry;
    TW_IDENTITY* host;
    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return entry(host, dg, dat, msg, data); }
    TW_UINT16 Condition() {
        TW_STATUS st{};
        Call(DG_CONTROL, DAT_STATUS, MSG_GET, &st);
        return st.ConditionCode;
    }
};

inline TW_FIX32 ToFix32(double v) {
    const auto whole = static_cast<TW_INT16>(v);
    return {whole, static_cast<TW_UINT16>((v - whole) * 65536)};
}

// A TW_FIX32 as the 32-bit item of a one-value container.
inline TW_UINT32 Fix32Item(double v) {
    const TW_FIX32 f = ToFix32(v);
    TW_UINT32 out;
    std::memcpy(&out, &f, sizeof out);
    return out;
}

// MSG_SET of a one-value container; says on stderr which capability was refused.
inline bool SetOneValue(Session& s, TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (h == nullptr) return false;
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = value;
    GlobalUnlock(h);
    TW_CAPABILITY c{cap, TWON_ONEVALUE, h};
    const bool ok = s.Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c) == TWRC_SUCCESS;
    GlobalFree(h);
    if (!ok) std::fprintf(stderr, "capability 0x%04x not set (condition %u)\n", cap, s.Condition());
    return ok;
}

inline void PumpOnce() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace twhost
