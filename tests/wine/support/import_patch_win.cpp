#include "support/import_patch.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace bench {
namespace {

using GlobalAllocFn = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFn = HGLOBAL(WINAPI*)(HGLOBAL);
GlobalAllocFn g_realAlloc = nullptr;
GlobalFreeFn g_realFree = nullptr;

std::set<HGLOBAL>& Live() {
    static std::set<HGLOBAL> live;
    return live;
}

HGLOBAL WINAPI CountedAlloc(UINT flags, SIZE_T bytes) {
    const HGLOBAL h = g_realAlloc(flags, bytes);
    if (h) Live().insert(h);
    return h;
}

HGLOBAL WINAPI CountedFree(HGLOBAL h) {
    const HGLOBAL left = g_realFree(h);
    if (left == nullptr) Live().erase(h);
    return left;
}

}  // namespace

void* PatchImport(const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        const uint32_t namesAt = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return previous;
        }
    }
    return nullptr;
}

bool CountGlobalHandles() {
    static const bool installed = Patch("kernel32.dll", "GlobalAlloc", CountedAlloc, g_realAlloc) &&
                                  Patch("kernel32.dll", "GlobalFree", CountedFree, g_realFree);
    return installed;
}

size_t LiveGlobalHandles() { return Live().size(); }

}  // namespace bench
