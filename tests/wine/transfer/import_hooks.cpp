/*
 * Swaps the program's SetCursor import for a wrapper that runs one armed action the next time the
 * wait cursor is set, then passes the call on to the real function.
 */
#include "transfer/import_hooks.h"

#include "support/import_patch.h"

namespace hooks {
namespace {

using SetCursorFn = HCURSOR(WINAPI*)(HCURSOR);

SetCursorFn g_realSetCursor = nullptr;
std::function<bool()> g_when;
std::function<void()> g_action;

HCURSOR WINAPI WatchedSetCursor(HCURSOR cursor) {
    if (g_action && cursor == LoadCursorW(nullptr, IDC_WAIT) && (!g_when || g_when())) {
        // The action is moved out and both slots are cleared before it runs, so a cursor change
        // made inside it cannot start it again.
        auto action = std::move(g_action);
        Disarm();
        action();
    }
    return g_realSetCursor(cursor);
}

}  // namespace

bool Install() {
    static const bool installed =
        bench::CountGlobalHandles() && bench::Patch("user32.dll", "SetCursor", WatchedSetCursor, g_realSetCursor);
    return installed;
}

size_t LiveGlobalHandles() { return bench::LiveGlobalHandles(); }

void OnNextBusyCursor(std::function<bool()> when, std::function<void()> action) {
    g_when = std::move(when);
    g_action = std::move(action);
}

void Disarm() {
    g_when = nullptr;
    g_action = nullptr;
}

}  // namespace hooks
