// The commands only a scan from the scanner window sends: the lamp before the scan and the ready
// test after the transfer. Every status word on them, for every mechanism, in grey and colour.
// The lamp's answer is not the scan's business: the scan goes on and delivers the clean image.
// The ready test keeps the window busy until the scanner answers ready or 30 s have passed.
#include <map>

#include "acquire/memory_seam.h"
#include "fault_matrix/fault_statuses.h"
#include "scanner_window/window_fixture.h"

namespace {

using xfer::Bytes;
using xfer::Mech;

struct WindowRoute {
    const char* name;
    Mech mech;
    uint16_t filter;
};
const WindowRoute kWindowRoutes[] = {
    {"native", Mech::kNative, 0},     {"memory", Mech::kMemory, 0}, {"memory with invert", Mech::kMemory, filter::kInvert},
    {"TIFF file", Mech::kTiff, 0},    {"BMP file", Mech::kBmp, 0},
};
constexpr uint16_t kModes[] = {kModeGrey, kModeColour};

constexpr uint32_t kTickMs = 2000;
constexpr uint32_t kDeadlineTick = 30000 / kTickMs;  // the tick on which 30 s have passed
constexpr uint32_t kTicksAtMost = kDeadlineTick + 5;

// Where the fault is, and on which tick of the readiness timer the window is usable again.
struct WindowSite {
    const char* name;
    uint32_t command;
    uint32_t readyTickFrom;  // a status answered from then on
    uint32_t readyTickOnce;  // a status answered once
};
const WindowSite kWindowSites[] = {
    {"lamp", cmd::kLamp, 1, 1},
    {"ready test after the transfer", cmd::kReadyAfterTransfer, kDeadlineTick, 2},
};

class WindowScanFaults : public uibench::ScannerWindow {
protected:
    struct Outcome {
        bool planned = false;
        TW_UINT16 rc = 0;
        Bytes image;
        size_t boxes = 0;
        uint32_t readyTick = 0;  // 0: still busy after kTicksAtMost ticks
        uint32_t held = 0;
    };

    // A scan from the window with `beforeScan` scheduled, then the readiness timer's ticks with
    // `afterTransfer` scheduled.
    Outcome ScanFromWindow(const WindowRoute& route, uint16_t mode, const std::string& beforeScan,
                           const std::string& afterTransfer) {
        Outcome out;
        if (window == nullptr) Enable();  // one window for every scan, as a user keeps it open
        SelectMode(mode);
        Type(L"150");
        SetFrame({36, 36, 144, 144});  // 3 x 3 inches
        g_settings.filterMode = route.filter;
        g_caps.xferMechIndex = xfer::MechIndex(route.mech);
        Configure(beforeScan);
        const size_t boxesBefore = boxes.boxes().size();
        bench::ClearDsmCalls();
        Press(kIdScan);
        out.planned = XferReadySent();
        if (out.planned) {
            out.image = Fetch(route.mech, mode);
            out.rc = rc;
            TW_PENDINGXFERS pending{};
            EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
            Configure(afterTransfer);
            const uint32_t start = g_window.readyDeadlineStart;
            for (uint32_t tick = 1; tick <= kTicksAtMost && out.readyTick == 0; ++tick) {
                bench::VirtualClock::Set(start + tick * kTickMs);
                SendMessageW(window, WM_TIMER, kTimerReady, 0);
                if (g_window.commandsEnabled && Enabled(kIdScan)) out.readyTick = tick;
            }
        }
        out.boxes = boxes.boxes().size() - boxesBefore;
        out.held = g_memorySeam.held;
        if (out.readyTick == 0) CloseWindowOfTest();  // a window still busy is no start for the next
        return out;
    }

    const Bytes& CleanImage(const WindowRoute& route, uint16_t mode) {
        const auto key = std::make_pair(&route, mode);
        auto it = clean_.find(key);
        if (it != clean_.end()) return it->second;
        const Outcome o = ScanFromWindow(route, mode, "", "");
        EXPECT_TRUE(o.planned);
        EXPECT_EQ(o.rc, TWRC_XFERDONE);
        EXPECT_EQ(o.readyTick, 1u) << "a ready scanner frees the window on the first tick";
        EXPECT_FALSE(o.image.empty());
        return clean_.emplace(key, o.image).first->second;
    }

    std::map<std::pair<const WindowRoute*, uint16_t>, Bytes> clean_;
};

TEST_F(WindowScanFaults, TheLampAndTheReadyTestAfterTheTransferAnswerEveryStatus) {
    const char* full = std::getenv("ORBALUX_FAULT_MATRIX");
    const bool all = full != nullptr && std::string(full) == "full";
    size_t turn = 0, cells = 0;
    const size_t pairs = std::size(kWindowRoutes) * std::size(kModes);
    for (const WindowSite& site : kWindowSites) {
        for (const uint16_t status : faults::kStatuses) {
            for (const bool once : {false, true}) {
                for (size_t p = 0; p < pairs; ++p) {
                    if (!all && p != turn % pairs) continue;
                    const WindowRoute& route = kWindowRoutes[p / std::size(kModes)];
                    const uint16_t mode = kModes[p % std::size(kModes)];
                    SCOPED_TRACE(std::string(mode == kModeColour ? "colour" : "grey") + " by " + route.name + ": " +
                                 faults::StatusName(status) + (once ? " once" : "") + " at " + site.name);
                    const Bytes& clean = CleanImage(route, mode);
                    const std::string schedule = faults::Schedule(site.command, 1, status, once);
                    const bool lamp = site.command == cmd::kLamp;
                    const Outcome o = ScanFromWindow(route, mode, lamp ? schedule : "", lamp ? "" : schedule);
                    ++cells;
                    ASSERT_TRUE(o.planned);
                    EXPECT_EQ(o.rc, TWRC_XFERDONE);
                    EXPECT_TRUE(o.image == clean) << "the image of a clean scan";
                    EXPECT_EQ(o.boxes, 0u) << "nothing to tell the user";
                    EXPECT_EQ(o.readyTick, once ? site.readyTickOnce : site.readyTickFrom) << "the window usable again";
                    EXPECT_EQ(o.held, 0u) << "transfer blocks left allocated";
                }
                ++turn;
            }
        }
    }
    std::printf("window faults: %zu cells (%s)\n", cells, all ? "full" : "cut");
}

}  // namespace
