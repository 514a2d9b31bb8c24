#include "transfer/import_hooks.h"

#include <set>

#include "support/import_patch.h"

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

template <typename Fn>
bool Patch(const char* dll, const char* name, Fn replacement, Fn& real) {
    // Everything in this program, the data source's code included, imports through its own table.
    real = reinterpret_cast<Fn>(
        bench::PatchImport(GetModuleHandleW(nullptr), dll, name, reinterpret_cast<void*>(replacement)));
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
