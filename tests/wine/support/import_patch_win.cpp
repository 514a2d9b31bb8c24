/*
 * Tracks live global memory handles by routing this program's GlobalAlloc and GlobalFree imports
 * through wrappers that call the real functions and update a set.
 */
#include "support/import_patch.h"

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
    // GlobalFree returns null on success, so a handle whose release failed stays counted.
    if (left == nullptr) Live().erase(h);
    return left;
}

}  // namespace

bool CountGlobalHandles() {
    // The static initialiser patches once; patching again would store the wrappers as the real
    // functions and make them call themselves.
    static const bool installed = Patch("kernel32.dll", "GlobalAlloc", CountedAlloc, g_realAlloc) &&
                                  Patch("kernel32.dll", "GlobalFree", CountedFree, g_realFree);
    return installed;
}

size_t LiveGlobalHandles() { return Live().size(); }

}  // namespace bench
