// The soak: many scans in one process, as hosts and a person mix them (every mechanism, every
// mode, several sizes, Esc and a host's reset in the middle of an image, scans with and without
// the window, enabling and disabling, closing and opening again), with a census of the process
// after every round. Nothing the process holds may grow with the number of rounds.
// ORBALUX_SOAK=long runs the long version (README.md).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "imaging/colour_tables.h"
#include "open/open_fixture.h"
#include "scanner_window/window_fixture.h"
#include "soak/resource_census.h"
#include "soak/soak_plan.h"
#include "shared/progress_window.h"
#include "ui/hidden_window_win.h"

namespace {
using namespace soak;
using xfer::Mech;

class Soak : public uibench::ScannerWindow {
protected:
    void SetUp() override {
        ScannerWindow::SetUp();
        ASSERT_TRUE(hooks::Install());
        // The simulator keeps its configuration while this program holds it, across the closes
        // that unload the data source's binding.
        simHold = LoadLibraryW((bench::InstallDir() + L"ORBALUX.IOB").c_str());
        ASSERT_NE(simHold, nullptr);
        sourceId = g_session.sourceIdentity;
        // The fixture starts as if open; the soak starts from a closed source.
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }
    void TearDown() override {
        if (g_session.state != kState300) Close();
        ScannerWindow::TearDown();
        if (simHold) FreeLibrary(simHold);
    }

    TW_UINT16 Close() {
        window = nullptr;
        return DsEntry(&host, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
    }
    void Open() {
        TW_IDENTITY id = sourceId;
        ASSERT_EQ(DsEntry(&host, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
        ASSERT_TRUE(sim.Attach());
    }
    TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, void* data) { return DsEntry(&host, DG_CONTROL, dat, msg, data); }

    // A host's SET of one value, in a container it allocates and frees.
    TW_UINT16 SetOne(TW_UINT16 capId, TW_UINT16 itemType, uint32_t item) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
        one->ItemType = itemType;
        one->Item = item;
        GlobalUnlock(h);
        TW_CAPABILITY cap{capId, TWON_ONEVALUE, h};
        const TW_UINT16 rc = Control(DAT_CAPABILITY, MSG_SET, &cap);
        GlobalFree(h);
        return rc;
    }
    // A host's GET: the source allocates the container, the host frees it.
    void GetAndFree(TW_UINT16 capId, TW_UINT16 msg = MSG_GET) {
        TW_CAPABILITY cap{capId, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(Control(DAT_CAPABILITY, msg, &cap), TWRC_SUCCESS) << capId;
        if (cap.hContainer) GlobalFree(cap.hContainer);
    }

    void Negotiate(const ScanStep& s) {
        GetAndFree(ICAP_XRESOLUTION);
        GetAndFree(ICAP_XFERMECH);
        GetAndFree(ICAP_PIXELTYPE, MSG_GETDEFAULT);
        EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, s.mech == Mech::kNative   ? TWSX_NATIVE
                                                     : s.mech == Mech::kMemory ? TWSX_MEMORY
                                                                               : TWSX_FILE),
                  TWRC_SUCCESS);
    }

    // Scan, transfer, the host's end of the image and the window's readiness timer.
    void ScanThroughWindow(const ScanStep& s) {
        if (window == nullptr || !IsWindowVisible(window)) {
            ASSERT_NE(Enable(), nullptr);
        }
        Negotiate(s);
        SelectMode(s.mode);
        Type(std::to_wstring(s.res).c_str());
        SetFrame({s.frame.left, s.frame.top, s.frame.right, s.frame.bottom});
        bench::ClearDsmCalls();
        Press(kIdScan);
        ASSERT_TRUE(XferReadySent()) << Describe(s);
        ASSERT_EQ(g_session.state, kState600);
        Transfer(s);
        SendMessageW(window, WM_TIMER, kTimerReady, 0);
        EXPECT_TRUE(Enabled(kIdScan)) << "ready for the next scan";
    }

    // The scan of a host that shows no window: capabilities and a layout alone.
    void ScanWithoutWindow(const ScanStep& s) {
        if (g_session.state == kState500) {
            TW_USERINTERFACE off{0, 0, nullptr};
            ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
        }
        Negotiate(s);
        EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, PixelTypeOf(s.mode)), TWRC_SUCCESS);
        EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, s.res), TWRC_SUCCESS);
        TW_IMAGELAYOUT layout{};
        layout.Frame.Left.Whole = static_cast<TW_INT16>(s.frame.left / 36);
        layout.Frame.Top.Whole = static_cast<TW_INT16>(s.frame.top / 36);
        layout.Frame.Right.Whole = static_cast<TW_INT16>(s.frame.right / 36);
        layout.Frame.Bottom.Whole = static_cast<TW_INT16>(s.frame.bottom / 36);
        const TW_UINT16 laid = DsEntry(&host, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
        EXPECT_TRUE(laid == TWRC_SUCCESS || laid == TWRC_CHECKSTATUS) << laid;
        bench::ClearDsmCalls();
        TW_USERINTERFACE none{0, 0, nullptr};
        ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_ENABLEDS, &none), TWRC_SUCCESS);
        ASSERT_TRUE(XferReadySent()) << Describe(s);
        ASSERT_EQ(g_session.state, kState600);
        Transfer(s);
        TW_USERINTERFACE off{0, 0, nullptr};
        ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
    }

    void Transfer(const ScanStep& s) {
        TW_IMAGEINFO info{};
        ASSERT_EQ(DsEntry(&host, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        const auto esc = [this] { PostMessageW(window ? window : nullptr, WM_KEYDOWN, VK_ESCAPE, 0); };
        if (s.end == End::kEsc) {
            if (s.mech == Mech::kMemory) {
                beforeCall = [&](int call) { if (call == 1) esc(); };
            } else {
                esc();
            }
        }
        if (s.end == End::kReset) {
            // The host gives up after the first strip.
            beforeCall = [&](int call) {
                if (call == 1) {
                    TW_PENDINGXFERS pending{};
                    EXPECT_EQ(Control(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
                }
            };
        }
        const xfer::Bytes image = Fetch(s.mech, s.mode, 16);
        beforeCall = nullptr;
        DrainKeys();
        const bool toFile = s.mech == Mech::kTiff || s.mech == Mech::kBmp;
        if (toFile && rc != TWRC_XFERDONE) EXPECT_FALSE(xfer::Exists(xfer::kOutput)) << "a file of an image not done";
        DeleteFileA(xfer::kOutput);  // the host has read its file
        if (s.end == End::kReset) {
            EXPECT_EQ(rc, TWRC_FAILURE) << "no image after the reset";
            EXPECT_EQ(g_session.state, kState500);
            ++outcomes.reset;
            return;
        }
        if (s.end == End::kEsc) {
            EXPECT_EQ(rc, TWRC_CANCEL) << Describe(s);
            ++outcomes.cancelled;
        } else {
            ASSERT_EQ(rc, TWRC_XFERDONE) << Describe(s);
            // Colour comes through the balance tables, which a preview may have set from its frame.
            xfer::Bytes expected = Reference(g_plan.linesToScan);
            if (s.mode == kModeColour)
                ApplyColourBalance(expected.data(), static_cast<uint32_t>(expected.size() / 3), g_colourBalance,
                                   kPixelOrderRgb);
            EXPECT_TRUE(image == expected) << Describe(s);
            ++outcomes.done;
        }
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
        EXPECT_EQ(g_session.state, kState500);
    }

    // An Esc that came after the image was done must not cancel the next one.
    static void DrainKeys() {
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
    }

    // The companion program's scan request to the hidden window: the progress dialog shows the
    // scan, the scan reads its settings from the profile, Esc is posted to the thread.
    void ScanForCompanion(const ScanStep& s) {
        const auto hidden = static_cast<HWND>(HiddenWindow());
        ASSERT_NE(hidden, nullptr);
        Negotiate(s);
        bench::ClearDsmCalls();
        SendMessageW(hidden, kMsgCompanionScan, 0, 0);
        ASSERT_TRUE(XferReadySent()) << Describe(s);
        ASSERT_EQ(g_session.state, kState600);
        EXPECT_NE(g_progressWindow, nullptr) << "the progress dialog shows the scan";
        ScanStep asPlanned = s;
        asPlanned.mode = g_settings.scanMode;
        Transfer(asPlanned);
        EXPECT_EQ(g_progressWindow, nullptr) << "the progress dialog closed with the image: " << Describe(s);
    }

    // A person opening the window, looking around and leaving it; now and then a preview.
    void EnableDisable(const CycleStep& c) {
        ASSERT_NE(Enable(), nullptr);
        SelectMode(c.mode);
        Type(std::to_wstring(c.res).c_str());
        if (c.preview) {
            Press(kIdPrescan);
            EXPECT_NE(g_previewImage.handle, nullptr) << "the preview was loaded";
            SendMessageW(window, WM_TIMER, kTimerPreviewReady, 0);
            EXPECT_TRUE(Enabled(kIdScan));
            ++outcomes.previews;
        }
        TW_USERINTERFACE off{c.hide ? TW_BOOL{0} : TW_BOOL{1}, 0, nullptr};
        ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
        EXPECT_EQ(g_session.state, kState400);
        ++outcomes.cycles;
    }

    void RunRound(const Round& round) {
        std::optional<open_bench::CompanionInstalled> companion;
        if (round.companion) companion.emplace(L"Tavrin", L"Soak Companion");
        Open();
        if (round.companion) {
            TW_USERINTERFACE on{1, 0, nullptr};
            ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_ENABLEDS, &on), TWRC_SUCCESS);
            ASSERT_EQ(g_session.scannerWindow, nullptr) << "no scanner window with the companion";
        }
        for (const ScanStep& s : round.scans) {
            if (round.companion) {
                ScanForCompanion(s);
            } else if (s.withWindow) {
                ScanThroughWindow(s);
            } else {
                ScanWithoutWindow(s);
            }
            if (HasFatalFailure()) return;
            ++outcomes.scans;
            outcomes.companion += round.companion;
        }
        if (g_session.state == kState500) {
            TW_USERINTERFACE off{1, 0, nullptr};
            ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
        }
        for (const CycleStep& c : round.cycles) {
            if (round.companion) {
                TW_USERINTERFACE on{1, 0, nullptr};
                ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_ENABLEDS, &on), TWRC_SUCCESS);
                ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_DISABLEDS, &on), TWRC_SUCCESS);
                ++outcomes.cycles;
            } else {
                EnableDisable(c);
            }
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(Close(), TWRC_SUCCESS);
        ++outcomes.openCloses;
    }

    HMODULE simHold = nullptr;
    TW_IDENTITY sourceId{};
    struct {
        uint32_t scans = 0, companion = 0, done = 0, cancelled = 0, reset = 0, cycles = 0, previews = 0,
                 openCloses = 0;
    } outcomes;
};

// A host that ends the companion's image midway (reset, end of transfer, disable) takes the
// progress dialog with it: the dialog does not stay on the screen until the next request.
TEST_F(Soak, AHostEndingTheCompanionsImageClosesTheProgressDialog) {
    const struct {
        const char* name;
        TW_UINT16 dat, msg;
    } endings[] = {{"reset", DAT_PENDINGXFERS, MSG_RESET},
                   {"end of transfer", DAT_PENDINGXFERS, MSG_ENDXFER},
                   {"disable", DAT_USERINTERFACE, MSG_DISABLEDS}};
    open_bench::CompanionInstalled companion(L"Tavrin", L"Soak Companion");
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        Open();
        TW_USERINTERFACE on{1, 0, nullptr};
        ASSERT_EQ(Control(DAT_USERINTERFACE, MSG_ENABLEDS, &on), TWRC_SUCCESS);
        const auto hidden = static_cast<HWND>(HiddenWindow());
        ASSERT_NE(hidden, nullptr);
        EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
        SendMessageW(hidden, kMsgCompanionScan, 0, 0);
        ASSERT_EQ(g_session.state, kState600);
        xfer::Bytes strip(16 * g_plan.deliveredBytesPerRow);
        TW_IMAGEMEMXFER mx{};
        mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
        ASSERT_EQ(Call(DAT_IMAGEMEMXFER, &mx), TWRC_SUCCESS) << "the first strip of several";
        const auto dialog = static_cast<HWND>(g_progressWindow);
        ASSERT_NE(dialog, nullptr);
        TW_PENDINGXFERS pending{};
        TW_USERINTERFACE off{1, 0, nullptr};
        EXPECT_EQ(Control(e.dat, e.msg, e.dat == DAT_PENDINGXFERS ? static_cast<void*>(&pending) : &off),
                  TWRC_SUCCESS);
        EXPECT_EQ(g_progressWindow, nullptr);
        EXPECT_FALSE(IsWindow(dialog)) << "the dialog is gone";
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }
}

TEST_F(Soak, NothingTheProcessHoldsGrowsWithTheRounds) {
    const SoakSize size = SoakSizeFromEnvironment();
    const std::vector<Round> rounds = PlanRounds(size, 19);
    const auto start = std::chrono::steady_clock::now();
    // Room for every census first, so that keeping them grows no heap between them; only the
    // warm-up's census and the last keep their lists of handles and files.
    std::vector<Census> censuses;
    censuses.reserve(rounds.size() + 1);
    const auto count = [&] {
        // What the test and the simulated scanner keep of the last image (the scanner's command
        // log and row cache, the fixture's copies) is no part of the data source's account.
        Configure("");
        for (xfer::Bytes* b : {&file, &dibRows, &dibHeader}) xfer::Bytes().swap(*b);
        std::vector<uint32_t>().swap(strips);
        censuses.push_back(TakeCensus());
        const size_t at = censuses.size() - 1;
        if (at >= 1 && at - 1 != size.warmUpRounds) {
            std::vector<uintptr_t>().swap(censuses[at - 1].handleValues);
            std::vector<std::wstring>().swap(censuses[at - 1].fileNames);
        }
    };
    count();
    for (size_t r = 0; r < rounds.size(); ++r) {
        RunRound(rounds[r]);
        ASSERT_FALSE(HasFatalFailure()) << "round " << r;
        ASSERT_EQ(g_session.state, kState300);
        EXPECT_EQ(g_memorySeam.held, 0u) << "round " << r;
        count();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %u scans (%u for the companion; %u whole, %u cancelled by Esc, %u reset), %u enable/disable "
                "cycles (%u previews), %u open/close cycles in %.1f s\n",
                outcomes.scans, outcomes.companion, outcomes.done, outcomes.cancelled, outcomes.reset, outcomes.cycles,
                outcomes.previews, outcomes.openCloses, seconds);
    const size_t warm = std::min<size_t>(size.warmUpRounds, censuses.size() - 1);
    std::printf("%-28s %11s %11s %11s %11s\n", "figure", "start", "warm-up", "peak after", "end");
    for (const Figure& f : Figures()) {
        const std::vector<uint64_t> series = SeriesOf(f, censuses);
        const uint64_t peak = *std::max_element(series.begin() + static_cast<std::ptrdiff_t>(warm), series.end());
        std::printf("%-28s %11llu %11llu %11llu %11llu\n", f.name, static_cast<unsigned long long>(series[0]),
                    static_cast<unsigned long long>(series[warm]), static_cast<unsigned long long>(peak),
                    static_cast<unsigned long long>(series.back()));
        const Flatness verdict = JudgeFlatness(series, warm, f.slack, f.byFloor);
        std::string all;
        for (uint64_t v : series) all += " " + std::to_string(v);
        EXPECT_TRUE(verdict.flat) << f.name << ": " << verdict.why << "; every census:" << all;
    }
    for (uintptr_t h : censuses.back().handleValues) {
        const auto& before = censuses[warm].handleValues;
        if (std::find(before.begin(), before.end(), h) == before.end())
            std::printf("handle %#x since the warm-up: %ls\n", static_cast<unsigned>(h), DescribeHandle(h).c_str());
    }
    if (censuses.back().fileNames != censuses[warm].fileNames) {
        for (const Census* c : {&censuses[warm], &censuses.back()}) {
            std::printf("files:");
            for (const std::wstring& name : c->fileNames) std::printf(" %ls;", name.c_str());
            std::printf("\n");
        }
    }
    EXPECT_EQ(outcomes.scans, size.scans);
    EXPECT_EQ(outcomes.cycles, size.cycles);
}

}  // namespace
