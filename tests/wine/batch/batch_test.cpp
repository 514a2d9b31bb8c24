// Batch scans through the real scanner window: jobs collected in the job list with the batch
// icon, run with Scan, each image fetched by the host and compared with the scanner's own
// rendering of that job's frame; the run's ends by refusal, Esc and the host; the list's lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/unix_shell.h"
#include "acquire/memory_seam.h"
#include "acquire/transfer_state.h"
#include "scanner_window/window_fixture.h"
#include "shared/clock.h"
#include "ui/batch_list_win.h"

namespace {

using namespace uibench;

struct Job {
    uint16_t mode;
    const wchar_t* res;
    PreviewRect frame;
};

// Three jobs of different resolutions, sizes and places on the bed.
const std::vector<Job> kThreeJobs = {{kModeGrey, L"100", {36, 36, 108, 108}},
                                     {kModeGrey, L"150", {72, 144, 216, 180}},
                                     {kModeGrey, L"75", {18, 200, 90, 290}}};

// ImageMagick's import photographs the display while the windows are served.
bool TakeScreenshot(const std::wstring& shot) {
    return unixshell::RunShell("import -window root '" + unixshell::UnixPath(shot) + "'");
}

class BatchScans : public ScannerWindow {
protected:
    void TearDown() override {
        SetShift(false);
        ScannerWindow::TearDown();
    }

    static void SetShift(bool down) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    // A click on one of the scanner window's icons.
    void ClickIcon(int id) {
        RECT r{};
        GetWindowRect(Item(id), &r);
        POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(window, &centre);
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    }
    // The first job opens the list; every further one is added with Shift after the selected
    // job and then given its own settings, as a person edits the new copy.
    void AddJob(const Job& j) {
        if (BatchListWindow() != nullptr) {
            SetShift(true);
            ClickIcon(1302);
            SetShift(false);
        }
        SelectMode(j.mode);
        Type(j.res);
        SetFrame(j.frame);
        ClickIcon(1302);  // the frame into the current (or first) job
    }
    void AddJobs(const std::vector<Job>& jobs) {
        for (const Job& j : jobs) AddJob(j);
        ASSERT_EQ(BatchJobCount(), jobs.size());
    }

    HWND List() const { return BatchListWindow(); }
    int Lines() const { return static_cast<int>(SendDlgItemMessageW(List(), 1303, LB_GETCOUNT, 0, 0)); }
    std::wstring Line(int i) const {
        wchar_t text[256] = {};
        SendDlgItemMessageW(List(), 1303, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::vector<std::wstring> StatusTexts() const {
        std::vector<std::wstring> out;
        for (int i = 0; i < Lines(); ++i) {
            const std::wstring l = Line(i);
            out.push_back(l.substr(l.rfind(L'\t') + 1));
        }
        return out;
    }
    static std::vector<std::wstring> Statuses(std::initializer_list<uint16_t> ids) {
        std::vector<std::wstring> out;
        for (uint16_t id : ids) out.push_back(LoadText(id));
        return out;
    }
    void Pick(int line) {
        SendDlgItemMessageW(List(), 1303, LB_SETCURSEL, line, 0);
        SendMessageW(List(), WM_COMMAND, MAKEWPARAM(1303, LBN_SELCHANGE), 0);
    }
    bool DeleteEnabled() const { return IsWindowEnabled(GetDlgItem(List(), 1304)) != 0; }

    TW_UINT16 EndTransfer() {
        TW_PENDINGXFERS p{};
        EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
        return p.Count;
    }

    // The host fetches the planned job; its image must be the scanner's rendering of the job's
    // frame at the job's resolution.
    void FetchJob(const Job& j) {
        const Block& w = g_blocks.setWindow;
        EXPECT_EQ(w.u16(cmd::set_window::kResolution), _wtoi(j.res));
        EXPECT_NEAR(w.u16(cmd::set_window::kLeft), j.frame.left * g_scannerUi.inchesPerPixelX * 1200, 1.0);
        EXPECT_NEAR(w.u16(cmd::set_window::kTop),
                    j.frame.top * g_scannerUi.bedLengthInches / g_pointer.previewArea.bottom * 1200, 1.0);
        const auto image = Fetch(xfer::Mech::kMemory, j.mode);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        EXPECT_NEAR(lines, (j.frame.bottom - j.frame.top) * g_scannerUi.inchesPerPixelY * _wtoi(j.res), 2.0);
        EXPECT_EQ(image, Reference(lines)) << "the host has this job's frame";
    }

    void ExpectWindowHolds(const Job& j) {
        EXPECT_EQ(g_settings.scanMode, j.mode);
        EXPECT_EQ(Text(1025), j.res);
        EXPECT_EQ(g_pointer.scanFrame.left, j.frame.left);
        EXPECT_EQ(g_pointer.scanFrame.bottom, j.frame.bottom);
    }
};

// Each Scan takes the next job; the host's end of each image starts the next; the last end
// finishes the run. Pressing Scan again runs all three once more.
TEST_F(BatchScans, ARunScansEveryJobWithItsOwnSettings) {
    Enable();
    AddJobs(kThreeJobs);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        bench::ClearDsmCalls();
        Press(kIdScan);
        ASSERT_TRUE(XferReadySent()) << "the host is told of the run's first image";
        EXPECT_EQ(StatusTexts(), Statuses({str::kJobStatusFirst + 1, str::kJobStatusFirst, str::kJobStatusFirst}));
        for (size_t k = 0; k < kThreeJobs.size(); ++k) {
            SCOPED_TRACE(k + 1);
            FetchJob(kThreeJobs[k]);
            const TW_UINT16 left = EndTransfer();
            EXPECT_EQ(left, kThreeJobs.size() - 1 - k);
            EXPECT_EQ(g_session.state, left ? kState600 : kState500);
        }
        EXPECT_FALSE(BatchRunInProgress());
        EXPECT_EQ(StatusTexts(), Statuses({str::kJobStatusFirst + 2, str::kJobStatusFirst + 2, str::kJobStatusFirst + 2}));
        EXPECT_EQ(g_window.currentBatchJob, 2u) << "job 3 current";
        ExpectWindowHolds(kThreeJobs[2]);
        EXPECT_TRUE(DeleteEnabled());
        EXPECT_TRUE(Enabled(kIdScan));
    }
}

// Timer 3 after a transfer sends Scan only once the host has ended the image: a tick while the
// image is still with the host takes no job, so no image is lost or scanned twice.
TEST_F(BatchScans, TheBatchStepWaitsForTheHostToEndTheImage) {
    Enable();
    AddJobs(kThreeJobs);
    Press(kIdScan);
    FetchJob(kThreeJobs[0]);
    bench::VirtualClock::Set(bench::VirtualClock::Now() + 2000);
    SendMessageW(window, WM_TIMER, kTimerBatch, 0);
    EXPECT_EQ(g_window.currentBatchJob, 1u) << "job 2 not taken yet";
    TW_PENDINGXFERS p{};
    ASSERT_EQ(DsEntry(&host, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &p), TWRC_SUCCESS);
    bench::ClearDsmCalls();
    SendMessageW(window, WM_TIMER, kTimerBatch, 0);
    ASSERT_TRUE(XferReadySent()) << "a host back in state 5 is told of job 2";
    FetchJob(kThreeJobs[1]);
}

// A job refused for its width is reported and shown cancelled when the batch step goes on
// with job 3.
TEST_F(BatchScans, ARefusedJobIsCancelledAndTheRunGoesOn) {
    Enable();
    const Job tooWide{kModeColour, L"1255", {g_pointer.previewArea.left, 0, g_pointer.previewArea.right, 36}};
    AddJobs({kThreeJobs[0], tooWide, kThreeJobs[2]});
    Press(kIdScan);
    FetchJob(kThreeJobs[0]);
    EXPECT_EQ(EndTransfer(), 0) << "job 2 was refused: nothing more is pending for now";
    EXPECT_TRUE(acqbench::Shown(boxes, str::kInsufficientMemory));
    EXPECT_EQ(g_session.state, kState500);
    bench::ClearDsmCalls();
    bench::VirtualClock::Set(bench::VirtualClock::Now() + 800);
    SendMessageW(window, WM_TIMER, kTimerBatch, 0);
    ASSERT_TRUE(XferReadySent()) << "job 3 is offered to the host";
    EXPECT_EQ(StatusTexts(), Statuses({str::kJobStatusFirst + 2, str::kJobStatusFirst + 3, str::kJobStatusFirst + 1}));
    FetchJob(kThreeJobs[2]);
    EXPECT_EQ(EndTransfer(), 0);
    EXPECT_EQ(StatusTexts(), Statuses({str::kJobStatusFirst + 2, str::kJobStatusFirst + 3, str::kJobStatusFirst + 2}));
}

// Esc in job 2, the host disabling after job 1's image or with job 2 planned: the run stops
// there, the rest is cancelled, buffers and files are released and nothing more is scanned.
TEST_F(BatchScans, ARunEndedMidwayCancelsTheRestAndScansNoMore) {
    enum class End { kEscInJob2, kHostAfterJob1, kHostWithJob2Planned };
    struct Case {
        const char* name;
        End end;
        std::vector<uint16_t> statuses;
    };
    const uint16_t done = str::kJobStatusFirst + 2, cancelled = str::kJobStatusFirst + 3;
    const Case cases[] = {{"Esc in job 2", End::kEscInJob2, {done, cancelled, cancelled}},
                          {"host disables after job 1's image", End::kHostAfterJob1, {done, cancelled, cancelled}},
                          {"host disables with job 2 planned", End::kHostWithJob2Planned, {done, cancelled, cancelled}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enable();
        AddJobs(kThreeJobs);
        Press(kIdScan);
        FetchJob(kThreeJobs[0]);
        if (c.end != End::kHostAfterJob1) EXPECT_EQ(EndTransfer(), 2);
        if (c.end == End::kEscInJob2) {
            beforeCall = [this](int call) {
                if (call == 1) PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
            };
            Fetch(xfer::Mech::kMemory, kThreeJobs[1].mode, 8);
            beforeCall = nullptr;
            EXPECT_EQ(rc, TWRC_CANCEL);
            EXPECT_EQ(EndTransfer(), 0) << "the ended run offers nothing more";
        } else {
            ASSERT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        }
        std::vector<std::wstring> expected;
        for (uint16_t id : c.statuses) expected.push_back(LoadText(id));
        EXPECT_EQ(StatusTexts(), expected);
        EXPECT_FALSE(BatchRunInProgress());
        EXPECT_EQ(g_window.currentBatchJob, 2u) << "job 3 current";
        ExpectWindowHolds(kThreeJobs[2]);
        EXPECT_FALSE(ImageTransferActive()) << "no buffers or files are left";
        bench::ClearDsmCalls();
        sim.logClear();
        SendMessageW(window, WM_TIMER, kTimerBatch, 0);
        EXPECT_FALSE(XferReadySent()) << "a late batch step scans nothing";
        EXPECT_EQ(sim.Count(cmd::kSetWindow), 0u);
        CloseWindowOfTest();
    }
}

// Lines are numbered by place: an insert after job 1 renumbers the later ones, a delete closes
// the gap; Delete needs a second job; an edit changes only the current job's line.
TEST_F(BatchScans, InsertingAndDeletingRenumbersTheLines) {
    Enable();
    AddJob(kThreeJobs[0]);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Line(0).rfind(L"1\t" + LoadText(str::kModeListFirst + 2) + L" \t 100\t", 0), 0u) << Line(0);
    EXPECT_EQ(StatusTexts(), Statuses({str::kJobStatusFirst}));
    EXPECT_FALSE(DeleteEnabled());
    AddJob(kThreeJobs[1]);
    EXPECT_TRUE(DeleteEnabled());
    AddJob(kThreeJobs[2]);

    Pick(0);
    ExpectWindowHolds(kThreeJobs[0]);
    SetShift(true);
    ClickIcon(1302);
    SetShift(false);
    ASSERT_EQ(Lines(), 4);
    const wchar_t* resColumn[] = {L"100", L"100", L"150", L"75"};
    for (int i = 0; i < 4; ++i) {
        const std::wstring prefix = std::to_wstring(i + 1) + L"\t";
        EXPECT_EQ(Line(i).rfind(prefix, 0), 0u) << Line(i);
        EXPECT_NE(Line(i).find(std::wstring(L" \t ") + resColumn[i] + L"\t"), std::wstring::npos) << Line(i);
    }
    EXPECT_EQ(g_window.currentBatchJob, 1u) << "the new job is current";

    const std::wstring third = Line(2), fourth = Line(3);
    Type(L"250");
    EXPECT_NE(Line(1).find(L" \t 250\t"), std::wstring::npos) << "the current job took the resolution";
    EXPECT_EQ(Line(2), third);
    EXPECT_EQ(Line(3), fourth);

    Pick(3);
    SendMessageW(List(), WM_COMMAND, MAKEWPARAM(1304, BN_CLICKED), 0);
    ASSERT_EQ(Lines(), 3);
    EXPECT_EQ(g_window.currentBatchJob, 2u) << "the new last job is current";
    ExpectWindowHolds(kThreeJobs[1]);
    Pick(0);
    SendMessageW(List(), WM_COMMAND, MAKEWPARAM(1304, BN_CLICKED), 0);
    ASSERT_EQ(Lines(), 2);
    EXPECT_EQ(Line(0).rfind(L"1\t", 0), 0u) << "the copy moved up to number 1";
    EXPECT_EQ(Line(1).rfind(L"2\t", 0), 0u);
    SendMessageW(List(), WM_COMMAND, MAKEWPARAM(1304, BN_CLICKED), 0);
    ASSERT_EQ(Lines(), 1);
    EXPECT_EQ(g_window.currentBatchJob, 0u);
    EXPECT_FALSE(DeleteEnabled());
    SendMessageW(List(), WM_COMMAND, MAKEWPARAM(1304, BN_CLICKED), 0);
    EXPECT_EQ(Lines(), 1) << "the last job stays";
}

// Without the memory for its table the list closes again, batch mode ends, the user is told,
// and no edit adds a job to the missing table.
TEST_F(BatchScans, ATableThatCannotBeHadLeavesBatchMode) {
    Enable();
    FailAllocations(g_memorySeam.allocations + 1, 1);
    ClickIcon(1302);
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(g_window.batchMode, 0u);
    EXPECT_TRUE(acqbench::Shown(boxes, str::kInsufficientMemory));
    EXPECT_EQ(BatchJobCount(), 0u);
    Type(L"200");
    EXPECT_EQ(g_batchJobCount, 0) << "no job was counted";
    ClickIcon(1302);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(BatchJobCount(), 1u) << "with memory again, the list opens with one job";
    Press(kIdCancel);
    EXPECT_EQ(List(), nullptr);
}

// The list with three jobs in English and Chinese, for a person to look at.
TEST_F(BatchScans, TheJobListInEnglishAndChinese) {
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    const std::wstring shots = std::wstring(dir) + L"\\..\\screenshots";
    CreateDirectoryW(shots.c_str(), nullptr);
    for (const auto& [base, name] : {std::pair{uint16_t{0}, L"batch_en.png"}, std::pair{uint16_t{6000}, L"batch_zh.png"}}) {
        SCOPED_TRACE(base);
        g_session.languageBase = base;
        Enable();
        AddJobs(kThreeJobs);
        Pick(1);
        for (int tick = 0; tick < 12; ++tick) SendMessageW(List(), WM_TIMER, 5, 0);
        UpdateWindow(window);
        UpdateWindow(List());
        const std::wstring shot = shots + L"\\" + name;
        DeleteFileW(shot.c_str());
        ASSERT_TRUE(TakeScreenshot(shot));
        EXPECT_NE(GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES) << "the screenshot was written";
        CloseWindowOfTest();
    }
}

}  // namespace
