// The source-manager stand-in (TWAIN_32.DLL of the tests): records every DSM_Entry call the
// data source makes, so that tests can see MSG_XFERREADY and MSG_CLOSEDSREQ.
#pragma once
#include <cstdint>

struct DsmCall {
    uint32_t originId;
    uint32_t destinationId;
    uint32_t dg;
    uint16_t dat;
    uint16_t msg;
    uint32_t tick;          // GetTickCount at the call
    char originName[34];    // ProductName of the origin
    char destinationName[34];
};

// Exported by name; tests find them with GetProcAddress on the loaded TWAIN_32.DLL.
using DsmCountFn = uint32_t(__stdcall*)();
using DsmGetFn = int(__stdcall*)(uint32_t index, DsmCall* out);
using DsmClearFn = void(__stdcall*)();
