// orbalux-host: a command-line TWAIN host. It loads the installed data source as a host
// does and talks to it through DS_Entry.
//   orbalux-host [--source PATH]     prints the source's identity
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "protocol/twain.h"

namespace {
using DsEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

std::wstring DefaultSourcePath() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\TWAIN_32\\ORBALUX\\ORBALUX.ds";
}

int Usage() {
    std::fwprintf(stderr, L"usage: orbalux-host [--source PATH]\n");
    return 2;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring source = DefaultSourcePath();
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--source") == 0 && i + 1 < argc) {
            source = argv[++i];
        } else {
            return Usage();
        }
    }
    const DWORD started = GetTickCount();
    const HMODULE module = LoadLibraryW(source.c_str());
    if (module == nullptr) {
        std::fwprintf(stderr, L"cannot load %ls (error %lu)\n", source.c_str(), GetLastError());
        return 1;
    }
    const auto entry = reinterpret_cast<DsEntryFn>(GetProcAddress(module, "DS_Entry"));
    if (entry == nullptr) {
        std::fwprintf(stderr, L"%ls has no DS_Entry\n", source.c_str());
        FreeLibrary(module);
        return 1;
    }
    TW_IDENTITY host{};
    host.Id = 1;
    host.Version.MajorNum = 1;
    host.ProtocolMajor = 1;
    host.ProtocolMinor = 9;
    host.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(host.Manufacturer, "ORBALUX tools");
    std::strcpy(host.ProductFamily, "Command line");
    std::strcpy(host.ProductName, "orbalux-host");

    TW_IDENTITY id{};
    const TW_UINT16 rc = entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id);
    if (rc != TWRC_SUCCESS) {
        std::fwprintf(stderr, L"DAT_IDENTITY/MSG_GET failed with return code %u\n", rc);
        FreeLibrary(module);
        return 1;
    }
    std::printf("Data source:   %ls\n", source.c_str());
    std::printf("Manufacturer:  %s\n", id.Manufacturer);
    std::printf("Family:        %s\n", id.ProductFamily);
    std::printf("Product:       %s\n", id.ProductName);
    std::printf("Version:       %u.%u \"%s\" (language %u, country %u)\n", id.Version.MajorNum, id.Version.MinorNum,
                id.Version.Info, id.Version.Language, id.Version.Country);
    std::printf("Protocol:      %u.%u, groups 0x%lx\n", id.ProtocolMajor, id.ProtocolMinor,
                static_cast<unsigned long>(id.SupportedGroups));
    std::printf("Took %lu ms\n", static_cast<unsigned long>(GetTickCount() - started));
    FreeLibrary(module);
    return 0;
}
