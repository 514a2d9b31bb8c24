/*
 * Appends each DSM_Entry call to one list for the whole module and answers TWRC_SUCCESS without
 * acting on it. DsmStandIn_Get copies entries out by index, from 0 in call order, until
 * DsmStandIn_Clear empties the list.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "dsm_standin.h"
#include "shared/twain.h"

namespace {
std::vector<DsmCall> g_calls;

void CopyName(char (&to)[34], const TW_IDENTITY* from) {
    std::memset(to, 0, sizeof to);
    // Copies 33 of 34 bytes, so the zero left by memset always ends the name.
    if (from != nullptr) std::memcpy(to, from->ProductName, sizeof to - 1);
}
}  // namespace

extern "C" TW_UINT16 WINAPI DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat,
                                      TW_UINT16 msg, TW_MEMREF) {
    DsmCall call{};
    // A null identity is recorded as id 0 with an empty name.
    call.originId = origin ? origin->Id : 0;
    call.destinationId = destination ? destination->Id : 0;
    call.dg = dg;
    call.dat = dat;
    call.msg = msg;
    call.tick = GetTickCount();
    CopyName(call.originName, origin);
    CopyName(call.destinationName, destination);
    g_calls.push_back(call);
    return TWRC_SUCCESS;
}

extern "C" uint32_t WINAPI DsmStandIn_Count() { return static_cast<uint32_t>(g_calls.size()); }

extern "C" int WINAPI DsmStandIn_Get(uint32_t index, DsmCall* out) {
    if (out == nullptr || index >= g_calls.size()) return 0;
    *out = g_calls[index];
    return 1;
}

extern "C" void WINAPI DsmStandIn_Clear() { g_calls.clear(); }
