/*
 * Takes a snapshot of the source through ordinary host calls and compares two such snapshots.
 * Observe first works out the session state from which calls are accepted, then appends the raw
 * bytes of the query answers to one buffer, and reads the outside counters last. The buffer has no
 * field marks, so two snapshots are comparable because the queries run in a fixed order that
 * depends on the state alone. Differences turns two snapshots into a text.
 */
#include "sequence/observer.h"

#include <cstring>

#include "support/bench.h"

namespace seq {
namespace {

// Capabilities whose current value the standard path answers without asking the scanner or
// changing anything.
constexpr TW_UINT16 kWatchedCaps[] = {
    CAP_XFERCOUNT,    ICAP_COMPRESSION, ICAP_PIXELTYPE,     ICAP_UNITS,       ICAP_XFERMECH,
    CAP_FEEDERENABLED, CAP_INDICATORS,  ICAP_BRIGHTNESS,    ICAP_CONTRAST,    ICAP_FILTER,
    ICAP_IMAGEFILEFORMAT, ICAP_LIGHTSOURCE, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_PIXELFLAVOR,
    ICAP_PLANARCHUNKY, ICAP_SUPPORTEDSIZES,
};

// Sends calls as one host and collects their answers in the Observed it was given; it keeps
// references, so all three objects must outlive it.
class Asker {
public:
    Asker(const LoadedSource& source, TW_IDENTITY& host, Observed& out) : source_(source), host_(host), out_(out) {}

    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return source_.Call(&host_, dg, dat, msg, data);
    }
    // A query whose return code and answer become part of the observation.
    template <typename T>
    TW_UINT16 Record(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, T& data) {
        // The fill gives bytes that the source leaves unwritten the same value in each snapshot,
        // so stack leftovers cannot show up as a difference.
        std::memset(&data, 0xA5, sizeof data);
        const TW_UINT16 rc = Call(dg, dat, msg, &data);
        Append(&rc, sizeof rc);
        Append(&data, sizeof data);
        return rc;
    }
    void Append(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.answers.insert(out_.answers.end(), b, b + n);
    }
    // Reads and clears the condition code; false in state 300, where there is none to read.
    bool Status(uint16_t& code) {
        TW_STATUS st{0xEEEE, 0xEEEE};
        if (Call(DG_CONTROL, DAT_STATUS, MSG_GET, &st) != TWRC_SUCCESS) return false;
        code = st.ConditionCode;
        return true;
    }
    // Records the return code, the container type and the container's content, but not the handle,
    // whose value may change from one query to the next.
    void Capability(TW_UINT16 cap) {
        TW_CAPABILITY c{cap, TWON_DONTCARE16, nullptr};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c);
        Append(&rc, sizeof rc);
        Append(&c.ConType, sizeof c.ConType);
        auto* h = static_cast<HGLOBAL>(c.hContainer);
        if (rc == TWRC_SUCCESS && h != nullptr) {
            const SIZE_T n = GlobalSize(h);
            const void* p = GlobalLock(h);
            if (p) Append(p, n);
            GlobalUnlock(h);
            // The container now belongs to the host; left unfreed, it would raise the count of
            // live blocks with each observation.
            LoadedSource::HostFree(h);
        }
    }

private:
    const LoadedSource& source_;
    TW_IDENTITY& host_;
    Observed& out_;
};

}  // namespace

uint32_t ManagerCallCount() {
    // The lookup is made once, at the first call, and its result is kept, null included; a null
    // gives a count of 0.
    static const auto count = reinterpret_cast<DsmCountFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"TWAIN_32.DLL"), "DsmStandIn_Count")));
    return count ? count() : 0;
}

TW_UINT16 ManagerCallMsg(uint32_t index) {
    static const auto get = reinterpret_cast<DsmGetFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"TWAIN_32.DLL"), "DsmStandIn_Get")));
    DsmCall call{};
    return get && get(index, &call) ? call.msg : MSG_NULL;
}

Observed Observe(const LoadedSource& source, const Scanner& scanner, TW_IDENTITY& host) {
    Observed o;
    Asker ask(source, host, o);
    uint16_t code = 0;
    // State: the status is answered from 400 on, the transfer group up to 600, the image
    // information in 600 only, and a layout SET (of the layout it already holds) in 400 only.
    if (!ask.Status(code)) {
        o.state = 300;
    } else {
        o.condition = code;
        TW_UINT32 group = 0;
        if (ask.Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group) != TWRC_SUCCESS) {
            o.state = 700;
        } else if (ask.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &o.info) == TWRC_SUCCESS) {
            o.state = 600;
        } else {
            TW_IMAGELAYOUT held{}, again{};
            ask.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &held);
            // The SET gets a copy, because the call may write to its argument and the comparison
            // below needs the layout as GET answered it.
            TW_IMAGELAYOUT set = held;
            const TW_UINT16 rc = ask.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &set);
            o.state = rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS ? 400 : 500;
            ask.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &again);
            // This holds for state 500 too: a refused SET must leave the layout alone as well.
            if (std::memcmp(&held, &again, sizeof held) != 0) {
                o.inconsistency = "setting the layout that GET answered changed it";
            }
        }
        uint16_t left = 0;
        ask.Status(left);  // the refusals of the state test itself
        // In state 700 the query for the group was refused, so there is no answer to judge.
        if (o.state != 700 && group != DG_IMAGE) o.inconsistency = "the transfer group is not DG_IMAGE";
    }

    TW_IDENTITY id{};
    ask.Record(DG_CONTROL, DAT_IDENTITY, MSG_GET, id);
    for (const TW_UINT16 cap : kWatchedCaps) ask.Capability(cap);
    if (o.state >= 400 && o.state <= 600) {
        TW_IMAGELAYOUT layout{};
        TW_SETUPFILEXFER file{};
        TW_SETUPMEMXFER memory{};
        for (const TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT}) {
            ask.Record(DG_IMAGE, DAT_IMAGELAYOUT, msg, layout);
            ask.Record(DG_CONTROL, DAT_SETUPFILEXFER, msg, file);
        }
        ask.Record(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, memory);
    }
    // The image information was fetched by the state test and not through Record, so it joins the
    // answers here.
    if (o.state == 600) ask.Append(&o.info, sizeof o.info);
    if (o.state != 300) {
        uint16_t left = 0;
        ask.Status(left);  // the capability queries clear it anyway
        if (left != 0) o.inconsistency = "a query left condition code " + std::to_string(left);
    }
    // The counters are read after the queries, so anything the observation itself caused is
    // already in them.
    o.scannerCommands = scanner.Commands();
    o.managerCalls = ManagerCallCount();
    o.boxes = LoadedSource::BoxesShown();
    o.liveBlocks = LoadedSource::LiveBlocks().size();
    return o;
}

// The counter differences are b minus a in unsigned arithmetic, so b must be the later snapshot.
// The image information is compared as part of the answers, and the inconsistency text is left to
// the caller.
std::string Differences(const Observed& a, const Observed& b) {
    std::string d;
    const auto note = [&d](bool differs, const std::string& what) {
        if (differs) d += (d.empty() ? "" : ", ") + what;
    };
    note(a.state != b.state, "state " + std::to_string(a.state) + " -> " + std::to_string(b.state));
    if (a.answers != b.answers) {
        // Finds the first differing byte; where one buffer is the beginning of the other, that is
        // the shorter length, so {1, 2, 3} against {1, 2, 3, 4} gives 3.
        size_t at = 0;
        while (at < a.answers.size() && at < b.answers.size() && a.answers[at] == b.answers[at]) ++at;
        note(true, "query answers (from byte " + std::to_string(at) + ")");
    }
    note(a.scannerCommands != b.scannerCommands,
         std::to_string(b.scannerCommands - a.scannerCommands) + " scanner commands");
    note(a.managerCalls != b.managerCalls, std::to_string(b.managerCalls - a.managerCalls) + " source-manager calls");
    note(a.boxes != b.boxes, std::to_string(b.boxes - a.boxes) + " message boxes");
    note(a.liveBlocks != b.liveBlocks,
         "global blocks " + std::to_string(a.liveBlocks) + " -> " + std::to_string(b.liveBlocks));
    return d;
}

}  // namespace seq
