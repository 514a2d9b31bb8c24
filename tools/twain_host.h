// What the tools share when they talk to the installed data source as a host does: where it
// is installed, loading it, the host's identity, calls through DS_Entry, one-value
// capabilities, fixed point numbers, the scan's values and frame, memory strips and the
// message pump.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "shared/twain.h"

namespace twhost {

using DsEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// Windows directory + \TWAIN_32\ORBALUX\ (with the trailing backslash).
inline std::wstring InstallDirectory() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\TWAIN_32\\ORBALUX\\";
}

inline std::wstring DefaultSourcePath() { return InstallDirectory() + L"ORBALUX.ds"; }

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads the data source at `path` as a host does; its DS_Entry, or null after saying why on
// stderr (the module is then unloaded again).
inline DsEntryFn LoadSource(const std::wstring& path, HMODULE& module) {
    module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        std::fwprintf(stderr, L"cannot load %ls (error %lu)\n", path.c_str(), GetLastError());
        return nullptr;
    }
    const auto entry = Export<DsEntryFn>(module, "DS_Entry");
    if (entry == nullptr) {
        std::fwprintf(stderr, L"%ls has no DS_Entry\n", path.c_str());
        FreeLibrary(module);
        module = nullptr;
    }
    return entry;
}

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
    const TW_UINT16 rc = s.Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    GlobalFree(h);
    // The source took another value than asked: the scan goes on with the source's value.
    if (rc == TWRC_CHECKSTATUS) std::fprintf(stderr, "capability 0x%04x set to another value\n", cap);
    const bool ok = rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS;
    if (!ok) std::fprintf(stderr, "capability 0x%04x not set (condition %u)\n", cap, s.Condition());
    return ok;
}

// The transfer mechanism, pixel type and both resolutions, each by SetOneValue.
inline bool SetScanValues(Session& s, TW_UINT16 mech, TW_UINT16 pixelType, TW_UINT16 resolution) {
    return SetOneValue(s, ICAP_XFERMECH, TWTY_UINT16, mech) && SetOneValue(s, ICAP_PIXELTYPE, TWTY_UINT16, pixelType) &&
           SetOneValue(s, ICAP_XRESOLUTION, TWTY_FIX32, Fix32Item(resolution)) &&
           SetOneValue(s, ICAP_YRESOLUTION, TWTY_FIX32, Fix32Item(resolution));
}

// MSG_SET of the image layout: the frame (left, top, right, bottom in inches) of document,
// page and frame 1.
inline bool SetFrame(Session& s, const double (&frame)[4]) {
    TW_IMAGELAYOUT layout{};
    layout.Frame = {ToFix32(frame[0]), ToFix32(frame[1]), ToFix32(frame[2]), ToFix32(frame[3])};
    layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = 1;
    // A frame beyond the bed is taken as far as the bed goes.
    const TW_UINT16 rc = s.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    return rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS;
}

// Asks for memory strips in `strip` until the last one or a failure and hands each strip's
// record to `onStrip`; the last return code.
template <typename OnStrip>
TW_UINT16 FetchStrips(Session& s, std::vector<uint8_t>& strip, OnStrip onStrip) {
    for (;;) {
        TW_IMAGEMEMXFER mx{};
        mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
        const TW_UINT16 rc = s.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return rc;
        onStrip(mx);
        if (rc == TWRC_XFERDONE) return rc;
    }
}

inline void PumpOnce() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace twhost
