// The data source's entry point and its routing table.
#pragma once
#include <cstdint>

#include "shared/twain.h"

// What DS_Entry does; the exported function only forwards here.
TW_UINT16 DsEntry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);

inline constexpr TW_UINT16 kAnyMsg = 0xFFFF;

struct Route {
    TW_UINT32 group;  // DG_CONTROL or DG_IMAGE: the only group the pair is served under
    TW_UINT16 dat;
    TW_UINT16 msg;  // kAnyMsg: every message of the DAT
    void (*handler)();
    bool needsData;  // the handler reads or fills callData
    bool (*hostDataValid)();  // checks the host's structure before the handler reads it; may be null
};

// The whole routing table, in the order it is searched.
const Route* RoutingTable(uint32_t* count);

// Start-up of the module: instance handle, identity defaults, state 300.
void AttachModule(void* instance);
