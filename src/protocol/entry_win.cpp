#include <windows.h>

#include <iterator>

#include "protocol/entry.h"
#include "protocol/handlers.h"
#include "protocol/host_checks.h"
#include "protocol/pending_transfers.h"
#include "shared/session.h"

namespace {

// A call whose operation is not available.
void RefuseProtocol() { Fail(TWCC_BADPROTOCOL); }

// Every DAT_PENDINGXFERS call may start the feeder's next scan.
void PendingTransfersThenFeeder() {
    PendingTransfers();
    RunFeederStep();
}

// The host's identity is kept and compared as text for the whole session.
bool OpenIdentitiesValid() {
    return IdentityTerminated(*g_session.callOrigin) &&
           IdentityTerminated(*static_cast<const TW_IDENTITY*>(g_session.callData));
}

bool FileSetupValid() { return FileSetupTerminated(*static_cast<const TW_SETUPFILEXFER*>(g_session.callData)); }

constexpr Route kRoutes[] = {
    {DG_CONTROL, DAT_CAPABILITY, kAnyMsg, RunCapabilityRoute, true, nullptr},
    {DG_CONTROL, DAT_EVENT, kAnyMsg, RefuseProtocol, false, nullptr},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, GetIdentity, true, nullptr},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, OpenSource, true, OpenIdentitiesValid},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, CloseSource, false, nullptr},
    {DG_CONTROL, DAT_PARENT, kAnyMsg, RefuseProtocol, false, nullptr},
    {DG_CONTROL, DAT_PENDINGXFERS, kAnyMsg, PendingTransfersThenFeeder, true, nullptr},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, GetMemXferSetup, true, nullptr},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, GetFileXferSetup, true, nullptr},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, GetDefaultFileXferSetup, true, nullptr},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, SetFileXferSetup, true, FileSetupValid},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, ResetFileXferSetup, true, nullptr},
    {DG_CONTROL, DAT_STATUS, MSG_GET, GetStatus, true, nullptr},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, DisableUserInterface, false, nullptr},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, EnableUserInterface, true, nullptr},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, GetXferGroup, true, nullptr},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, GetImageInfo, true, nullptr},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, GetImageLayout, true, nullptr},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, GetDefaultImageLayout, true, nullptr},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, SetImageLayout, true, nullptr},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, ResetImageLayout, true, nullptr},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, HandleMemoryTransfer, true, nullptr},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, HandleNativeTransfer, true, nullptr},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, HandleFileTransfer, false, nullptr},
};

// A triplet is routed only under its operation's own group: a host that names another group
// (or none) asks for something this source does not offer.
const Route* FindRoute(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg) {
    for (const Route& r : kRoutes) {
        if (r.group == group && r.dat == dat && (r.msg == kAnyMsg || r.msg == msg)) return &r;
    }
    return nullptr;
}

// The event test: the scanner window's dialog-message test decides. Nothing is stored
// and the condition code is left alone.
TW_UINT16 TestEvent(void* data) {
    auto* event = static_cast<TW_EVENT*>(data);
    if (event == nullptr) return TWRC_NOTDSEVENT;
    TW_UINT16 result = TWRC_NOTDSEVENT;
    if (g_session.scannerWindow != nullptr && event->pEvent != nullptr &&
        IsDialogMessageW(static_cast<HWND>(g_session.scannerWindow), static_cast<MSG*>(event->pEvent))) {
        result = TWRC_DSEVENT;
    }
    event->TWMessage = MSG_NULL;
    return result;
}

void Dispatch() {
    const Route* route = FindRoute(g_session.callGroup, g_session.callDat, g_session.callMsg);
    if (route == nullptr) {
        RefuseProtocol();
        return;
    }
    if ((route->needsData && g_session.callData == nullptr) ||
        (route->hostDataValid != nullptr && !route->hostDataValid())) {
        Fail(TWCC_BADVALUE);
        return;
    }
    route->handler();
}

}  // namespace

const Route* RoutingTable(uint32_t* count) {
    *count = static_cast<uint32_t>(std::size(kRoutes));
    return kRoutes;
}

TW_UINT16 DsEntry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    const bool event = msg == MSG_PROCESSEVENT;
    // A call from anyone but the bound host is answered without effect. (Repeating the last
    // return code could tell a second host that its open succeeded.)
    if (origin == nullptr || ForeignOrigin(*origin)) {
        if (event) return TWRC_NOTDSEVENT;
        if (origin == nullptr && !g_session.hostBound && g_session.callDepth == 0) {
            g_session.conditionCode = TWCC_BADVALUE;
        }
        return TWRC_FAILURE;
    }
    // A call that arrives while another one pumps messages must not disturb it.
    if (g_session.callDepth > 0) {
        return event ? TestEvent(data) : TWRC_FAILURE;
    }

    g_session.callOrigin = origin;
    g_session.callGroup = dg;
    g_session.callDat = dat;
    g_session.callMsg = msg;
    g_session.callData = data;
    if (event) {
        g_session.returnCode = TestEvent(data);
        return g_session.returnCode;
    }
    ++g_session.callDepth;
    Dispatch();
    --g_session.callDepth;
    return g_session.returnCode;
}
