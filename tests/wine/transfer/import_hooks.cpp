#include "transfer/import_hooks.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace hooks {
namespace {

using GlobalAllocFn = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFn = HGLOBAL(WINAPI*)(HGLOBAL);
using SetCursorFn = HCURSOR(WINAPI*)(HCURSOR);

GlobalAllocFn g_realAlloc = nullptr;
GlobalFreeFn g_realFree = nullptr;
SetCursorFn g_realSetCursor = nullptr;
std::set<HGLOBAL>& Live() {
    static std::set<HGLOBAL> live;
    return live;
}
std::function<bool()> g_when;
std::function<void()> g_action;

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
HCURSOR WINAPI WatchedSetCursor(HCURSOR cursor) {
    if (g_action && cursor == LoadCursorW(nullptr, IDC_WAIT) && (!g_when || g_when())) {
        auto action = std::move(g_action);
        Disarm();
        action();
    }
    return g_realSetCursor(cursor);
}

// Points this program's import of `function` from `dll` at `replacement`; the previous
// address, or null when there is no such import.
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

template <typename Fn>
bool Patch(const char* dll, const char* name, Fn replacement, Fn& real) {
    real = reinterpret_cast<Fn>(PatchImport(dll, name, reinterpret_cast<void*>(replacement)));
    return real != nullptr;
}

}  // namespace

bool Install() {
    static const bool installed = Patch("kernel32.dll", "GlobalAlloc", CountedAlloc, g_realAlloc) &&
                                  Patch("kernel32.dll", "GlobalFree", CountedFree, g_realFree) &&
                                  Patch("user32.dll", "SetCursor", WatchedSetCursor, g_realSetCursor);
    return installed;
}

size_t LiveGlobalHandles() { return Live().size(); }

void OnNextBusyCursor(std::function<bool()> when, std::function<void()> action) {
    g_when = std::move(when);
    g_action = std::move(action);
}

void Disarm() {
    g_when = nullptr;
    g_action = nullptr;
}

}  // namespace hooks
