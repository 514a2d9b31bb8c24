// The data source's session record: codes of the call in progress, the stored call, the
// state machine and the identities. One instance, process-wide.
#pragma once
#include <cstdint>

#include "shared/twain.h"

inline constexpr uint16_t kState300 = 300;  // loaded, not open
inline constexpr uint16_t kState400 = 400;  // open
inline constexpr uint16_t kState500 = 500;  // user interface enabled
inline constexpr uint16_t kState600 = 600;  // transfer ready
inline constexpr uint16_t kState700 = 700;  // transferring

inline constexpr uint16_t kLanguageBases[7] = {0, 1000, 2000, 3000, 4000, 5000, 6000};

struct DataSourceSession {
    uint16_t returnCode;
    uint16_t conditionCode;
    uint16_t statusReserved;
    TW_IDENTITY* callOrigin;
    uint32_t callGroup;
    uint16_t callDat;
    uint16_t callMsg;
    void* callData;
    uint16_t state;
    TW_IDENTITY appIdentity;  // the bound host's identity (while hostBound)
    TW_IDENTITY sourceIdentity;
    void* instance;       // module instance handle
    uint16_t languageBase;
    void* scannerWindow;  // window handle, null while the window does not exist
    uint32_t showUserInterface;
    uint32_t feederHasPaper;
    uint32_t feederLoadedAsked;
    uint32_t reportEmptyFeeder;
    uint32_t companionInstalled;
    uint32_t imagePending;  // set with MSG_XFERREADY, cleared at the image's end, reset, close
    uint32_t callDepth;     // DS_Entry calls in progress (nested calls arrive during pumps)
    uint32_t hostBound;     // a host opened the source; its Id may be any value, 0 included
};

extern DataSourceSession g_session;

// Handler helpers: every handler starts with Succeed() and leaves through Fail() on refusal.
inline void Succeed() { g_session.returnCode = TWRC_SUCCESS; }
inline void Fail(uint16_t condition) {
    g_session.returnCode = TWRC_FAILURE;
    g_session.conditionCode = condition;
}
// Binding the host that opened the source, and letting it go at close.
inline void BindHost(const TW_IDENTITY& host) {
    g_session.appIdentity = host;
    g_session.hostBound = 1;
}
inline void UnbindHost() {
    g_session.appIdentity.Id = 0;
    g_session.hostBound = 0;
}
// Whether a call from `origin` comes from someone else than the bound host.
inline bool ForeignOrigin(const TW_IDENTITY& origin) {
    return g_session.hostBound && origin.Id != g_session.appIdentity.Id;
}

inline bool StateIn(uint16_t low, uint16_t high) {
    return g_session.state >= low && g_session.state <= high;
}
