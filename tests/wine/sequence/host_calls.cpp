/*
 * Every question about routing and legal states is answered from one constant table, searched by
 * DAT and message; the first matching row decides. State changes, pure queries and structure sizes
 * do not come from that table but from separate switches and a size list, so a new operation has
 * to be entered in each of them. The functions keep no state between calls. Guarded buffers are
 * independent of all this and own their pages from construction to destruction.
 */
#include "sequence/host_calls.h"

#include <iterator>

namespace seq {
namespace {

// Has a meaning only as a table entry; OperationAt replaces it before a caller could send it as a
// message.
constexpr TW_UINT16 kAny = 0xFFFF;

struct Rule {
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;        // kAny: every message of the DAT
    uint16_t low, high;   // legal states; 0 when the operation has no state rule
};

// The entry point's table. DAT_PENDINGXFERS is routed for every message and sorts them itself.
constexpr Rule kRules[] = {
    {DG_CONTROL, DAT_CAPABILITY, kAny, 0, 0},
    {DG_CONTROL, DAT_EVENT, kAny, 0, 0},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, 300, 700},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, 300, 300},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, 400, 700},
    {DG_CONTROL, DAT_PARENT, kAny, 0, 0},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, 400, 700},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, 600, 700},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, 600, 700},
    {DG_CONTROL, DAT_PENDINGXFERS, kAny, 0, 0},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, 400, 600},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, 400, 600},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, 400, 600},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, 400, 600},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, 400, 400},
    {DG_CONTROL, DAT_STATUS, MSG_GET, 400, 700},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, 500, 700},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, 400, 400},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, 400, 600},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, 600, 600},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, 400, 600},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, 400, 600},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, 400, 400},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, 400, 400},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, 600, 700},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, 600, 600},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, 600, 600},
};

// Order matters: the rows naming a pending-transfers message must stand before that DAT's kAny
// row, which would otherwise hide their states. MSG_ENDXFER thus finds 600 to 700, while MSG_SET
// falls through to the row without a state rule. The group is not compared here; Routed does that.
const Rule* FindRule(TW_UINT16 dat, TW_UINT16 msg) {
    for (const Rule& r : kRules) {
        if (r.dat == dat && (r.msg == kAny || r.msg == msg)) return &r;
    }
    return nullptr;
}

}  // namespace

GuardedBuffer::GuardedBuffer(size_t bytes) : size_(bytes) {
    constexpr size_t kPage = 4096;
    // Rounds up to whole pages and adds one for the guard: 100 bytes take 2 pages, 4096 also 2,
    // and 0 bytes just the guard.
    const size_t pages = (bytes + kPage - 1) / kPage + 1;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // After a failed allocation data() is null although size() still gives the requested size.
    if (base_ == nullptr) return;
    DWORD old = 0;
    VirtualProtect(base_ + (pages - 1) * kPage, kPage, PAGE_NOACCESS, &old);
    // The data ends exactly where the guard page begins: 100 bytes start at offset 3996. The start
    // is therefore not aligned for every size, and a small underrun stays in accessible memory.
    // With 0 bytes the pointer is the guard page itself, so any access faults.
    data_ = base_ + (pages - 1) * kPage - bytes;
}

GuardedBuffer::~GuardedBuffer() {
    // MEM_RELEASE needs the address VirtualAlloc returned and a size of 0, which is why base_ is
    // kept beside data_.
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

bool Routed(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
    if (msg == MSG_PROCESSEVENT) return true;  // the event test answers under any group and DAT
    const Rule* r = FindRule(dat, msg);
    return r != nullptr && r->dg == dg;
}

uint32_t OperationCount() { return static_cast<uint32_t>(std::size(kRules)); }

void OperationAt(uint32_t index, TW_UINT32& dg, TW_UINT16& dat, TW_UINT16& msg) {
    const Rule& r = kRules[index % std::size(kRules)];
    dg = r.dg;
    dat = r.dat;
    // DAT_PENDINGXFERS has both a MSG_GET row and a kAny row, so walking the indexes yields its
    // MSG_GET twice.
    msg = r.msg == kAny ? MSG_GET : r.msg;
}

bool StateRuled(TW_UINT16 dat, TW_UINT16 msg) {
    const Rule* r = FindRule(dat, msg);
    return msg != MSG_PROCESSEVENT && r != nullptr && r->low != 0;
}

bool LegalIn(TW_UINT16 dat, TW_UINT16 msg, uint16_t state) {
    const Rule* r = FindRule(dat, msg);
    // A row without a state rule has bounds 0 and 0 and makes this false for every real state, so
    // ask StateRuled first.
    return r != nullptr && state >= r->low && state <= r->high;
}

bool EdgeAllowed(TW_UINT16 dat, TW_UINT16 msg, uint16_t before, uint16_t after, bool xferReady) {
    // A planned scan ends in 600; only these operations plan one: the scan without user
    // interface at enabling, the feeder's next page after a pending-transfers call, and the
    // scanner window's Scan command reached through the event test.
    if (xferReady) {
        // This is tested before the unchanged-state shortcut: an announcement during any other
        // call is refused even if the state stayed the same. Enabling may go from 400 straight to
        // 600 here, past the 500 it reaches without a scan.
        const bool planner = (dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) || dat == DAT_PENDINGXFERS ||
                             msg == MSG_PROCESSEVENT;
        return planner && after == 600 && before >= 400;
    }
    if (after == before) return true;
    // The event test comes under any DAT, so it must leave before the switch; with
    // DAT_IMAGEMEMXFER it would otherwise be allowed 600 to 700.
    if (msg == MSG_PROCESSEVENT) return false;
    switch (dat) {
        case DAT_IDENTITY:
            return (msg == MSG_OPENDS && before == 300 && after == 400) ||
                   (msg == MSG_CLOSEDS && before >= 400 && after == 300);
        case DAT_USERINTERFACE:
            return (msg == MSG_ENABLEDS && before == 400 && after == 500) ||
                   (msg == MSG_DISABLEDS && before >= 500 && after == 400);
        case DAT_PENDINGXFERS:
            // Ending a transfer gives 600 while images remain possible or 500 when done, whereas a
            // reset from 600 or 700 can only give 500.
            return before >= 600 && ((msg == MSG_ENDXFER && (after == 500 || after == 600)) ||
                                     (msg == MSG_RESET && after == 500));
        case DAT_IMAGEMEMXFER:
        case DAT_IMAGENATIVEXFER:
        case DAT_IMAGEFILEXFER:
            // Later strips of a memory transfer start and end in 700 and have already passed as
            // unchanged.
            return before == 600 && after == 700;
        default:
            return false;
    }
}

bool PureQuery(TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 cap) {
    switch (dat) {
        case DAT_CAPABILITY:
            // The capability number counts only for this DAT; the other cases ignore it.
            return (msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT) && cap != CAP_FEEDERLOADED;
        case DAT_IDENTITY:
            return msg == MSG_GET;
        case DAT_SETUPFILEXFER:
        case DAT_IMAGELAYOUT:
            return msg == MSG_GET || msg == MSG_GETDEFAULT;
        case DAT_SETUPMEMXFER:
        case DAT_XFERGROUP:
        case DAT_IMAGEINFO:
        case DAT_STATUS:
            return msg == MSG_GET;
        case DAT_EVENT:
        case DAT_PARENT:
            return msg != MSG_PROCESSEVENT;
        // Pending transfers land here even for MSG_GET, as do the user interface and the image
        // transfers, so none of them is held to leaving things unchanged.
        default:
            return false;
    }
}

size_t DataBytes(TW_UINT16 dat) {
    struct Size {
        TW_UINT16 dat;
        size_t bytes;
    };
    constexpr Size kSizes[] = {
        {DAT_CAPABILITY, sizeof(TW_CAPABILITY)},     {DAT_EVENT, sizeof(TW_EVENT)},
        {DAT_IDENTITY, sizeof(TW_IDENTITY)},         {DAT_PARENT, sizeof(TW_UINT32)},
        {DAT_PENDINGXFERS, sizeof(TW_PENDINGXFERS)}, {DAT_SETUPMEMXFER, sizeof(TW_SETUPMEMXFER)},
        {DAT_SETUPFILEXFER, sizeof(TW_SETUPFILEXFER)}, {DAT_STATUS, sizeof(TW_STATUS)},
        {DAT_USERINTERFACE, sizeof(TW_USERINTERFACE)}, {DAT_XFERGROUP, sizeof(TW_UINT32)},
        {DAT_IMAGEINFO, sizeof(TW_IMAGEINFO)},       {DAT_IMAGELAYOUT, sizeof(TW_IMAGELAYOUT)},
        {DAT_IMAGEMEMXFER, sizeof(TW_IMAGEMEMXFER)}, {DAT_IMAGENATIVEXFER, sizeof(TW_UINT32)},
        {DAT_IMAGEFILEXFER, 0},
    };
    for (const Size& s : kSizes) {
        // A listed size of 0 is a real answer and differs from the fallback for an unlisted DAT.
        if (s.dat == dat) return s.bytes;
    }
    return 64;  // an operation this source does not know: some bytes of host data
}

}  // namespace seq
