// The companion program's requests through the hidden window: batch counting, and a preview
// and a scan driven by the companion stand-in as a program of its own.
#include <windows.h>

#include "acquire/acquire_bench.h"
#include "progress/progress_bench.h"
#include "protocol/entry.h"
#include "shared/profile.h"
#include "shared/progress_window.h"
#include "shared/scanner_window_state.h"
#include "shared/string_ids.h"
#include "ui/hidden_window_win.h"

namespace {

using progress_bench::CompanionProcess;
using progress_bench::ProgressMessage;
using progress_bench::ProgressRecorder;

// Each test enables the source with companionInstalled set, so a hidden window takes the scanner
// window's place and receives the companion's requests. The first test sends kMsgCompanionScan to
// it directly; the second lets companion.exe make the requests while this thread pumps messages.
// Results are read from g_window, g_batchJobCount, g_session, g_progressWindow and the recorder.
// Those globals outlast a test, so SetUp gives them start values and TearDown closes the windows
// and removes the profile entries.
class CompanionRequests : public acqbench::AcquireBench {
protected:
    void SetUp() override {
        AcquireBench::SetUp();
        // Joined by a blank, the two values give "Tavrin Companion Test", the window title the
        // second test passes to CompanionProcess.
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", L"Tavrin");
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", L"Companion Test");
        // A small grey frame at 100 dpi in the model section that the companion's scans read.
        ApplySettingsStartValues();
        SetScanRes(100);
        SaveProfileSettings({0, 0, 72, 72});
        WriteProfileStringW(ModelSectionName().c_str(), L"ScanMode", L"1012");
        // TWAIN lets a host enable a source only while it is open and not yet enabled, so the
        // session is put there by hand.
        g_session.state = kState400;
        g_session.companionInstalled = 1;
        g_window = ScannerWindowState{};
        // With a batch due, the first batch request starts at index 1 and brings its own count.
        g_newBatchDue = 1;
        g_batchJobCount = 0;
    }
    void TearDown() override {
        // The batch test never closes the dialog its requests open. SendMessageW returns only
        // after the close is handled, so the dialog goes before the hidden window.
        if (g_progressWindow) SendMessageW(static_cast<HWND>(g_progressWindow), WM_CLOSE, 0, 0);
        DestroyHiddenWindow();
        g_session.companionInstalled = 0;
        // A null key deletes the whole section, ScanMode included.
        WriteProfileStringW(ModelSectionName().c_str(), nullptr, nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", nullptr);
        g_window = ScannerWindowState{};
        AcquireBench::TearDown();
    }
    // A non-void function cannot use ASSERT, so a failed enable is only recorded here and callers
    // must check the returned handle for null.
    HWND EnableWithHiddenWindow() {
        TW_USERINTERFACE ui{};
        ui.ShowUI = 1;
        EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(g_session.scannerWindow, nullptr) << "no scanner window with the companion";
        return static_cast<HWND>(HiddenWindow());
    }
};

TEST_F(CompanionRequests, BatchRequestsCountTheirImagesAndANewBatchFollowsTheLast) {
    const HWND hidden = EnableWithHiddenWindow();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(CreateHiddenWindow(), hidden) << "created once";
    // Rows build on each other's state. The count comes from the request that begins a batch:
    // after a 3 has begun one, 0x10002 (low word 2) moves the index to 2 but leaves the count at
    // 3.
    struct Request {
        WPARAM n;
        bool dialogOpened;
        uint32_t index;
        int32_t count;
    };
    const Request requests[] = {
        {3, true, 1, 3}, {3, true, 2, 3}, {3, true, 3, 3},
        {3, false, 4, 3},  // past the count: ignored, the next request begins a new batch
        {3, true, 1, 3},
        {0x10002, true, 2, 3},  // only the low word counts
        {0, true, 2, 3},        // a single scan leaves the batch's counters alone
    };
    ProgressRecorder recorder;
    for (const Request& r : requests) {
        SCOPED_TRACE(testing::Message() << "request " << r.n << " after index " << g_window.currentBatchJob);
        recorder.clear();
        // The window belongs to this thread, so the request is fully handled on return and the
        // recorder can be read without pumping.
        SendMessageW(hidden, kMsgCompanionScan, r.n, 0);
        EXPECT_EQ(recorder.count(kMsgProgressLines, 0) != 0, r.dialogOpened);
        EXPECT_EQ(g_window.currentBatchJob, r.index);
        EXPECT_EQ(g_batchJobCount, r.count);
        EXPECT_EQ(g_window.batchMode, LOWORD(r.n) != 0 ? 1u : 0u);
    }
}

TEST_F(CompanionRequests, TheCompanionDrivesAPreviewAndAScanAndHearsOfBoth) {
    ASSERT_NE(EnableWithHiddenWindow(), nullptr);
    CompanionProcess companion(L"Tavrin Companion Test");
    ASSERT_TRUE(companion.started());
    ProgressRecorder recorder;

    ASSERT_TRUE(companion.Order(CompanionProcess::kOrderPreview));
    // WaitFor also pumps this thread's messages, without which the companion's request to the
    // hidden window would not be handled.
    ASSERT_TRUE(companion.WaitFor("1093 0 0")) << "the preview's end reaches the companion";
    const std::vector<ProgressMessage> preview{{kMsgProgressText, str::kProgressPrescanning, 0},
                                               {kMsgProgressValue, 0, 0}};
    EXPECT_EQ(recorder.messages(), preview);
    EXPECT_EQ(g_progressWindow, nullptr) << "the dialog closed after the preview";

    recorder.clear();
    ASSERT_TRUE(companion.Order(CompanionProcess::kOrderScan, 0));
    ASSERT_TRUE(progress_bench::PumpUntil([] { return g_session.state == kState600; }, companion.news()))
        << "the scan was planned";
    ASSERT_NE(g_progressWindow, nullptr);
    TW_UINT32 handle = 0;
    ASSERT_EQ(DsEntry(&host, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    // In a native transfer the source allocates the image and the host frees it.
    if (handle) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle)));
    ASSERT_TRUE(companion.WaitFor("1093 0 0") && companion.Received().size() == 2) << "both ends reached it";
    EXPECT_EQ(g_progressWindow, nullptr) << "the dialog closed after the transfer";

    // The request's empty bar, the scan's texts, then the line counts up to the whole image.
    const auto& got = recorder.messages();
    const std::vector<ProgressMessage> start{{kMsgProgressLines, 0, 0},
                                             {kMsgProgressText, str::kProgressScanning, 0},
                                             {kMsgProgressSecondText, str::kProgressEscToAbort, 0},
                                             {kMsgProgressLines, 0, 0}};
    // Stops the test before the range below could run past the end of a shorter recording.
    ASSERT_GT(got.size(), start.size());
    EXPECT_EQ(std::vector<ProgressMessage>(got.begin(), got.begin() + start.size()), start);
    uintptr_t last = 0;
    for (size_t i = start.size(); i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, kMsgProgressLines);
        // Equal neighbours pass, since a count may be repeated; only a step back fails.
        EXPECT_GE(got[i].w, last);
        last = got[i].w;
    }
    EXPECT_EQ(last, g_plan.linesToScan);
    EXPECT_EQ(companion.Received(), (std::vector<uint32_t>{1093, 1093}));
}

}  // namespace
