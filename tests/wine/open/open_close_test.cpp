// Open and close against the simulated scanner, in process, with the virtual clock.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquire/scan_start.h"
#include "acquire/transfer_engine.h"
#include "device/identify.h"
#include "device/io_driver.h"
#include "open/open_fixture.h"
#include "protocol/entry.h"
#include "protocol/open_close.h"
#include "scanner/sim_api.h"
#include "shared/profile.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"
#include "support/bench.h"

namespace {
using open_bench::OpenClose;
using open_bench::WatchIni;

// One message as an outside window received it. The time is taken in the window procedure, so
// differences between two notices show the waits that lie between them.
struct Notice {
    std::wstring window;
    UINT message;
    uint32_t at;  // virtual milliseconds
};

// How long hung windows hold out before they take their messages after all: far beyond the
// notice bound the tests set, so that a notice sent without a bound shows as a long call.
constexpr DWORD kHoldMs = 5000;

// Windows of the outside programs, on a thread of their own so that the data source's
// notices reach them as they reach another program; each records what it receives. Hung
// windows take no message until the test lets them go (or kHoldMs has passed).
class OutsideWindows {
public:
    enum class Pumping { kAnswers, kHung };
    // Returns once the windows exist, because a notice sent earlier would find no window to go to.
    // The thread is started in the body and not in the initialiser list: Run uses mutex_, ready_
    // and started_, which are declared after thread_ and would not be constructed yet.
    explicit OutsideWindows(std::vector<std::wstring> titles, Pumping pumping = Pumping::kAnswers)
        : titles_(std::move(titles)), hung_(pumping == Pumping::kHung) {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    // The order matters. The event first wakes a hung thread, the WM_QUIT then ends its message
    // loop, and the event handle is closed after the join because the thread may still be waiting
    // on it. threadId_ can be read here without the lock, since Run sets it before it reports
    // started_.
    ~OutsideWindows() {
        SetEvent(release_);
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        CloseHandle(release_);
    }
    // Hands out a copy made under the lock, so a test can go through it while the window thread
    // goes on adding notices.
    std::vector<Notice> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
        // The range takes in the notices 1224 to 1226 that the tests expect. The messages sent
        // while a window is being created lie below it and go to DefWindowProcW, so the user data,
        // which is stored after the creation, is not read too early.
        if (message >= 1000 && message < 2000) {
            auto* self = reinterpret_cast<OutsideWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            wchar_t title[256] = {};
            GetWindowTextW(window, title, 256);
            std::lock_guard lock(self->mutex_);
            // Now() is the virtual clock of the test, on which the waits of the data source run,
            // so the notice can be placed before or after a wait.
            self->notices_.push_back({title, message, bench::VirtualClock::Now()});
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }
    void Run() {
        threadId_ = GetCurrentThreadId();
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OpenTestOutside";
        RegisterClassW(&wc);
        std::vector<HWND> windows;
        for (const auto& t : titles_) {
            const HWND w = CreateWindowW(L"OpenTestOutside", t.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr,
                                         wc.hInstance, nullptr);
            SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            windows.push_back(w);
        }
        MSG m;
        // PostThreadMessageW fails for a thread without a message queue, and the destructor
        // depends on it to end the loop. The queue is therefore made before started_ is reported.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        // A thread blocked here retrieves no messages, so a message sent to its windows from
        // another thread stays unanswered, as with a program that hangs. The wait ends when the
        // destructor sets the event or after kHoldMs.
        if (hung_) WaitForSingleObject(release_, kHoldMs);
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        // Windows must be destroyed by the thread that created them, and the class can be
        // unregistered only when none of its windows is left. The next OutsideWindows registers
        // the same class name again.
        for (HWND w : windows) DestroyWindow(w);
        UnregisterClassW(L"OpenTestOutside", wc.hInstance);
    }
    std::vector<std::wstring> titles_;
    bool hung_;
    // A manual-reset event: once set it stays set, so the release is not lost if it comes before
    // the thread starts to wait.
    HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread_;
    DWORD threadId_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::vector<Notice> notices_;
};

TEST_F(OpenClose, FullOpenAndCloseNotifiesTheWatchProgramAndReleasesEverything) {
    // With no title configured, the open addresses one default title and the close another, so
    // both windows are needed to catch the two notices of a round.
    OutsideWindows outside({L"R7M3150", L"ORBALUX"});
    // The second round shows that a close leaves nothing that would disturb the next open.
    for (int round = 0; round < 2; ++round) {
        const uint32_t start = bench::VirtualClock::Now();
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        EXPECT_GE(bench::VirtualClock::Now() - start, 3000u);
        EXPECT_EQ(g_session.state, kState400);
        EXPECT_EQ(g_session.appIdentity.Id, host_.Id);
        // The tests rely on two places in this text: the first character is '0' after a failed
        // open, and the fifth, '0' here, is '1' when the scanner has a feeder.
        EXPECT_EQ(std::string(dsId_.Version.Info), "1210" "0" "ORBALUX.DS\nParallel Port\n");
        EXPECT_STREQ(dsId_.ProductFamily, "Flatbed Scanner");
        EXPECT_EQ(bench::GetProfile(L"ORBALUXINFO", L"FIRMWAREVER"), L"2.10");
        EXPECT_TRUE(IoDriverBound());
        EXPECT_FALSE(IsAspiLibrary());

        const std::string tempName = g_defaultFileSetup.FileName;
        ASSERT_GT(tempName.size(), 4u);
        EXPECT_EQ(tempName.substr(tempName.size() - 4), ".TIF");
        // The open chooses a name for the file transfer but must not leave a file of that name on
        // the disk.
        EXPECT_EQ(GetFileAttributesA(tempName.c_str()), INVALID_FILE_ATTRIBUTES) << tempName;
        EXPECT_STREQ(g_currentFileSetup.FileName, g_defaultFileSetup.FileName);
        EXPECT_EQ(g_currentLayout.DocumentNumber, 1u);

        TW_IDENTITY got{};
        EXPECT_EQ(DsEntry(&host_, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS);
        // The host must get back the very identity the open filled in, so the whole structure is
        // compared and not single fields.
        EXPECT_EQ(std::memcmp(&got, &dsId_, sizeof got), 0);

        ASSERT_EQ(Close(), TWRC_SUCCESS);
        ExpectClosedAndReleased();
    }
    const auto notices = outside.notices();
    ASSERT_EQ(notices.size(), 4u);
    // Each round adds a pair: the open's notice at an even index, the close's after it. The open
    // waits after its notice, so at least 3000 virtual milliseconds lie between the two.
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(notices[i].window, L"R7M3150");
        EXPECT_EQ(notices[i].message, 1224u);
        EXPECT_EQ(notices[i + 1].window, L"ORBALUX") << "the close's default title differs";
        EXPECT_EQ(notices[i + 1].message, 1225u);
        EXPECT_GE(notices[i + 1].at - notices[i].at, 3000u);
    }
    // Nothing of the driver stays loaded once the test lets go of its own reference.
    FreeLibrary(sim_);
    // The test has given up the fixture's reference to the driver, so the handle is cleared and
    // not used again. The module can now be gone only if the data source has released its own
    // references too.
    sim_ = nullptr;
    EXPECT_EQ(GetModuleHandleW(L"ORBALUX.IOB"), nullptr);
}

TEST_F(OpenClose, TheOtherScanningPackageAddsItsNoticeAndWait) {
    // The Model entry replaces the default title at both ends, so the close's notice goes to
    // "Watcher" as well and no longer to "ORBALUX".
    WritePrivateProfileStringW(L"Model Information", L"Model", L"Watcher", WatchIni().c_str());
    OutsideWindows outside({L"Watcher", L"cover sensor"});
    const uint32_t start = bench::VirtualClock::Now();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // Two notices, each followed by its wait: 1226 and 3000 ms for the other package, then 1224
    // and 3000 ms for the watch program, 6000 in all.
    EXPECT_GE(bench::VirtualClock::Now() - start, 6000u);
    const auto notices = outside.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].message, 1226u);
    EXPECT_EQ(notices[1].message, 1224u);
    EXPECT_GE(notices[1].at - notices[0].at, 3000u);
    ASSERT_EQ(Close(), TWRC_SUCCESS);
    EXPECT_EQ(outside.notices().back().message, 1225u);
    EXPECT_EQ(outside.notices().back().window, L"Watcher");
}

// Two clocks are read around each call. The real one shows that a notice to a hung window gives up
// after its bound; the virtual one shows that the waits after the notices still run in full.
TEST_F(OpenClose, WindowsThatTakeNoMessagesHoldNeitherOpenNorClose) {
    struct Case {
        const char* name;
        bool atOpen;  // the windows hang at the open, else at the close
        std::vector<std::wstring> titles;
        uint32_t waits;  // notices to the watch program, each followed by its wait
    };
    // The waits column counts blocks of 3000 virtual milliseconds: the second row sends two
    // notices at the open and so expects 6000. The companion's row stays at 1, because its notice
    // brings no wait of its own.
    const Case cases[] = {
        {"watch program at open", true, {L"Watcher"}, 1},
        {"other package at open", true, {L"Watcher", L"cover sensor"}, 2},
        {"watch program at close", false, {L"Watcher"}, 1},
        {"companion at close", false, {L"Watcher", L"Tavrin Companion"}, 1},
    };
    // The bound is a global that outlives the test, so it is kept here and put back at the end.
    const uint32_t bound = g_noticeTimeoutMs;
    g_noticeTimeoutMs = 50;  // the product's bound is seconds; this keeps the test short
    WritePrivateProfileStringW(L"Model Information", L"Model", L"Watcher", WatchIni().c_str());
    const open_bench::CompanionInstalled companion(L"Tavrin", L"Companion");
    for (const Case& c : cases) {
        std::optional<OutsideWindows> hung;
        // Windows that hang at the open stay for the close too, as they live to the end of the
        // pass. In the other rows they are created after the open, which then finds no window and
        // cannot be the call that is held up.
        if (c.atOpen) hung.emplace(c.titles, OutsideWindows::Pumping::kHung);
        const DWORD openFrom = GetTickCount();
        const uint32_t virtualOpenFrom = bench::VirtualClock::Now();
        EXPECT_EQ(Open(), TWRC_SUCCESS) << c.name;
        const DWORD openMs = GetTickCount() - openFrom;
        const uint32_t virtualOpenMs = bench::VirtualClock::Now() - virtualOpenFrom;
        EXPECT_EQ(g_session.companionInstalled, 1u) << c.name;
        g_session.showUserInterface = 1;  // the companion hears of the close only then

        if (!c.atOpen) hung.emplace(c.titles, OutsideWindows::Pumping::kHung);
        const DWORD closeFrom = GetTickCount();
        const uint32_t virtualCloseFrom = bench::VirtualClock::Now();
        EXPECT_EQ(Close(), TWRC_SUCCESS) << c.name;
        const DWORD closeMs = GetTickCount() - closeFrom;
        const uint32_t virtualCloseMs = bench::VirtualClock::Now() - virtualCloseFrom;
        ExpectClosedAndReleased();

        // The limit is 2500 ms of real time. A notice without a bound would last until the windows
        // wake after 5000 ms and exceed it, while one or two bounds of 50 ms stay far below.
        EXPECT_LT(c.atOpen ? openMs : closeMs, kHoldMs / 2) << c.name << ": the call waited for the window";
        EXPECT_GE(c.atOpen ? virtualOpenMs : virtualCloseMs, c.waits * 3000) << c.name << ": the waits still run";
        // Read while the windows are still held. An entry here would mean that the hold had run
        // out during the calls, and then the times above would prove nothing.
        EXPECT_TRUE(hung->notices().empty()) << c.name << ": the windows were hung throughout";
    }
    g_noticeTimeoutMs = bound;
}

// A search for an empty title would match an untitled window such as the one created here. An
// empty title must therefore mean that no program is addressed, and the open keeps its single wait
// of 3000 ms instead of two.
TEST_F(OpenClose, EmptyTitlesAddressNoWindow) {
    WritePrivateProfileStringW(L"Model Information", L"Model", L"", WatchIni().c_str());
    bench::SetProfile(L"PageWise", L"Package", L"");
    OutsideWindows outside({L""});  // an untitled window that must not be taken for them
    const uint32_t start = bench::VirtualClock::Now();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_LT(bench::VirtualClock::Now() - start, 6000u) << "no other package without a title";
    ASSERT_EQ(Close(), TWRC_SUCCESS);
    EXPECT_TRUE(outside.notices().empty());
}

TEST_F(OpenClose, ScannerNotReadyOrNotFoundShowsItsBoxAndLeavesNothingBound) {
    struct Case {
        const char* faults;
        const wchar_t* text;
        uint32_t icon;
    };
    // Two different faults make the open fail in two ways. The box tells them apart by its text,
    // while the host gets the same failure and condition code for both.
    const Case cases[] = {
        {"[Faults]\nFault1=0,1,255\n", L"Flatbed Scanner not ready.", MB_ICONINFORMATION},
        {"[Faults]\nFault1=0,1,0x8520\n", L"Flatbed Scanner not found.", MB_ICONINFORMATION},
    };
    for (const Case& c : cases) {
        Configure(c.faults);
        bench::MessageBoxRecorder boxes;
        const uint32_t start = bench::VirtualClock::Now();
        EXPECT_EQ(Open(), TWRC_FAILURE);
        EXPECT_GE(bench::VirtualClock::Now() - start, 3000u) << "the wait comes before the failure";
        EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].title, std::wstring(L"Tavrin ") + c.text);
        // 0xF0 covers the icon bits, the same as MB_ICONMASK.
        EXPECT_EQ(boxes.boxes()[0].flags & 0xF0, c.icon);
        // The version text begins with '0' after a failed open and with '1' after a successful
        // one.
        EXPECT_EQ(g_session.sourceIdentity.Version.Info[0], '0');
        ExpectClosedAndReleased();
    }
}

TEST_F(OpenClose, DriversThatCannotBeBoundFailTheOpenWithTheNotFoundBox) {
    // Only a bare file name is accepted, so the two paths are refused even though they lead to the
    // real driver. An empty value is refused as well; it does not count as an absent key, with
    // which the default driver is loaded.
    const wchar_t* drivers[] = {
        L"MISSING.IOB",                                 // no such file
        L"ORBALUX.ds",                                  // a module without the three exports
        L"..\\ORBALUX\\ORBALUX.IOB",                    // a path, even to the real driver
        L"C:\\windows\\twain_32\\ORBALUX\\ORBALUX.IOB",
        L"",
    };
    for (const wchar_t* driver : drivers) {
        bench::SetProfile(L"ORBALUXINFO", L"DRIVER", driver);
        // Each driver must bring exactly one box, so the recorder is renewed with each pass.
        bench::MessageBoxRecorder boxes;
        EXPECT_EQ(Open(), TWRC_FAILURE) << driver;
        EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR) << driver;
        // Without a driver there is no scanner: the user is told so, as the identification would.
        ASSERT_EQ(boxes.boxes().size(), 1u) << driver;
        EXPECT_EQ(boxes.boxes()[0].text, L"Flatbed Scanner not found.") << driver;
        EXPECT_EQ(boxes.boxes()[0].title, L"Tavrin Flatbed Scanner not found.") << driver;
        ExpectClosedAndReleased();
    }
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", L"orbalux.iob");  // case does not matter to the system
    EXPECT_EQ(Open(), TWRC_SUCCESS);
}

// The refusal must leave the first connection whole: the stored host, the state and the bound
// driver. It is tried with the same host and with another one, since a check that looked at the
// host alone would let one of them through.
TEST_F(OpenClose, ASecondOpenIsRefusedAndTheSessionStays) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    const TW_IDENTITY before = g_session.appIdentity;
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_MAXCONNECTIONS);

    TW_IDENTITY other = bench::HostIdentity(99, "Other Host");
    TW_IDENTITY otherDs{};
    EXPECT_EQ(DsEntry(&other, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &otherDs), TWRC_FAILURE);
    // The whole identity is compared, so a partial overwrite by the refused host would show too.
    EXPECT_EQ(std::memcmp(&g_session.appIdentity, &before, sizeof before), 0) << "nothing of the other host stored";
    EXPECT_EQ(g_session.state, kState400);
    EXPECT_TRUE(IoDriverBound());
    ASSERT_EQ(Close(), TWRC_SUCCESS);
    ExpectClosedAndReleased();
}

// Zero is a valid host id and must not be read as "no host bound". One case binds host 0 against
// stranger 5, the other host 7 against stranger 0, so a test for zero on either side would fail.
TEST_F(OpenClose, TheOpeningHostIsBoundWhateverItsId) {
    struct Case {
        uint32_t host, stranger;
    };
    for (const Case c : {Case{0, 5}, Case{7, 0}}) {
        host_ = bench::HostIdentity(c.host, "Bound Host");
        TW_IDENTITY stranger = bench::HostIdentity(c.stranger, "Stranger");
        ASSERT_EQ(Open(), TWRC_SUCCESS) << c.host;
        EXPECT_EQ(Open(), TWRC_FAILURE) << "the bound host's second open, " << c.host;
        ASSERT_EQ(g_session.conditionCode, TWCC_MAXCONNECTIONS);

        // 0x77 is a marker in the caller's own structure: if it is still there after the call, the
        // stranger was refused without being told any status.
        TW_STATUS status{0x77, 0x77};
        EXPECT_EQ(DsEntry(&stranger, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE) << c.host;
        EXPECT_EQ(status.ConditionCode, 0x77) << c.host;
        EXPECT_EQ(DsEntry(&stranger, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_FAILURE) << c.host;
        EXPECT_EQ(g_session.state, kState400) << c.host;
        EXPECT_TRUE(IoDriverBound()) << c.host;

        // The refused second open left TWCC_MAXCONNECTIONS waiting. The bound host still reads it
        // here, so the stranger's status request and close did not use it up or replace it.
        EXPECT_EQ(DsEntry(&host_, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS) << c.host;
        EXPECT_EQ(status.ConditionCode, TWCC_MAXCONNECTIONS) << "the stranger cleared nothing, " << c.host;
        ASSERT_EQ(Close(), TWRC_SUCCESS) << c.host;
        ExpectClosedAndReleased();
        EXPECT_EQ(DsEntry(&stranger, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE)
            << "closed: in state 300 for anyone, " << c.host;
        // With no host bound the stranger's call gets as far as the sequence check and leaves its
        // code, whereas before the close it changed nothing in the session.
        EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR) << "any host may call once none is bound, " << c.host;
    }
}

TEST_F(OpenClose, CloseWhileClosedIsASequenceError) {
    EXPECT_EQ(Close(), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
}

TEST_F(OpenClose, FeederWithAndWithoutPaper) {
    struct Case {
        const char* ini;
        uint8_t source;
        uint32_t selected;
        uint16_t filter;
    };
    // Both rows have a feeder, and the paper makes the difference. With pages the open selects it
    // (source 3, filter 2); without pages it is reported as present but the source, the selection
    // and the filter stay 0.
    const Case cases[] = {
        {"[Scanner]\nFeeder=1\nFeederPages=2\n", 3, 1, 2},
        {"[Scanner]\nFeeder=1\nFeederPages=0\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Configure(c.ini);
        // Reset for each row, because the first leaves 2 here and the second expects 0.
        g_settings.filterMode = 0;
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        EXPECT_EQ(dsId_.Version.Info[4], '1');
        EXPECT_EQ(g_settings.feederPresent, 1u);
        EXPECT_EQ(GetScanSource(), c.source);
        EXPECT_EQ(g_settings.feederSelected, c.selected);
        EXPECT_EQ(g_settings.filterMode, c.filter);
        EXPECT_TRUE(HasDocumentFeeder());
        EXPECT_EQ(FeederHasPaper(), c.selected ? 1 : 0);
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }
}

TEST_F(OpenClose, EveryOpenStartsWithoutLeftoverFlags) {
    // Each flag is set to the opposite of what the open must leave, so a value that was simply not
    // touched fails the checks.
    g_session.feederHasPaper = 1;
    g_cancelRequested = 1;
    g_session.reportEmptyFeeder = 0;
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(g_session.feederHasPaper, 0u);
    EXPECT_EQ(g_cancelRequested, 0u);
    EXPECT_EQ(g_session.reportEmptyFeeder, 1u);
    // 0xFFFF is TWAIN's way of saying that the number of waiting images is not known.
    EXPECT_EQ(g_pendingXfers.Count, 0xFFFF);
}

// Starts each test from an opened source and a frame that passes: 2400 by 2400 in colour at 300.
// The simulator is configured before the open, and the window is sent last because the image
// status depends on it. A test then changes just what it needs.
class FrameCheck : public OpenClose {
protected:
    void SetUp() override {
        OpenClose::SetUp();
        Configure("[Scanner]\nBaseLineRate=600\nDelays=0,8,16\n");
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        SetSettingsFrame({0, 0, 2400, 2400});
        SetScanRes(300);
        g_settings.scanMode = kModeColour;
        g_scanner.frameWidthValue = 600;
        g_blocks.setWindow.setU8(15, 1);
        g_blocks.setWindow.setU8(16, 3);   // colour
        g_blocks.setWindow.setU8(23, 24);
        ASSERT_EQ(SendCommand(g_blocks.setWindow.data(), 1), 0) << "a window for the image status";
    }
};

TEST_F(FrameCheck, RefusalsShowTheirMessage) {
    struct Case {
        const char* name;
        SettingsFrame frame;
        uint16_t mode;
        double widthValue;
        const wchar_t* text;
    };
    // The first frame is empty because left and right are both 100. The other two are one unit
    // wide (100 to 101), so they are not empty, and it is the small width value, 0.01 or 0.05,
    // that has them refused in line art and halftone.
    const Case cases[] = {
        {"empty frame", {100, 0, 100, 2400}, kModeColour, 0, L" Incorrect Scan Area Settings."},
        {"line art too narrow", {100, 0, 101, 2400}, kModeLineArt, 0.01, L"Scan area is too small!"},
        {"halftone too narrow", {100, 0, 101, 2400}, kModeHalftone, 0.05, L"Scan area is too small!"},
    };
    for (const Case& c : cases) {
        SetSettingsFrame(c.frame);
        g_settings.scanMode = c.mode;
        // Written directly, not derived from the frame, so the width value can be tested apart
        // from the frame's own edges.
        g_scanner.frameWidthValue = c.widthValue;
        bench::MessageBoxRecorder boxes;
        EXPECT_EQ(CheckFrameAndImageStatus(), 0) << c.name;
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes()[0].text, c.text) << c.name;
        EXPECT_EQ(boxes.boxes()[0].flags & 0xF0, static_cast<uint32_t>(MB_ICONHAND)) << c.name;
    }
}

TEST_F(FrameCheck, ImageStatusFailureAndSuccess) {
    {
        // The frame from SetUp is valid here, so the check gets past it and fails at the status
        // command. That failure has a fixed title, "Error", and not one built from the brand.
        Configure("[Faults]\nFault1=7,1,0x852C\n");
        bench::MessageBoxRecorder boxes;
        EXPECT_EQ(CheckFrameAndImageStatus(), 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, L"Get Image Status Failed!");
        EXPECT_EQ(boxes.boxes()[0].title, L"Error");
    }
    Configure("[Scanner]\nBaseLineRate=600\nDelays=0,8,16\n");
    // The window is sent again after the simulator has been configured anew, so that the image
    // status has a window to report on.
    ASSERT_EQ(SendCommand(g_blocks.setWindow.data(), 1), 0);
    bench::MessageBoxRecorder boxes;
    EXPECT_EQ(CheckFrameAndImageStatus(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    // The scanner's answer is copied into the window block: the line rate 600 at 26, and the
    // second and third of the configured delays 0, 8 and 16 at 29 and 30.
    EXPECT_EQ(g_blocks.setWindow.u16(26), 600);
    EXPECT_EQ(g_blocks.setWindow.u8(29), 8);
    EXPECT_EQ(g_blocks.setWindow.u8(30), 16);
    EXPECT_EQ(g_scanner.colourDelaysUsed, 1u);
    EXPECT_EQ(g_scanner.delayBase, 1200);
    EXPECT_EQ(g_scanner.delayResolution, 600);  // 300 x 1200 / 600
}

TEST_F(OpenClose, ScanWithoutInterfaceKeepsTheHostsLayoutAndAnnouncesTheImage) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    g_currentLayout.Frame = {{1, 0}, {0, 0}, {20, 0}, {3, 0}};  // right beyond the bed
    const TW_IMAGELAYOUT stored = g_currentLayout;
    ASSERT_TRUE(bench::StandInLoaded());
    bench::ClearDsmCalls();
    bench::MessageBoxRecorder boxes;
    StartScanWithoutUI();
    EXPECT_EQ(g_session.returnCode, TWRC_SUCCESS);
    // The right edge lies beyond the bed and is limited for the scan, but the layout the host has
    // set must stay as it was, byte for byte.
    EXPECT_EQ(std::memcmp(&g_currentLayout, &stored, sizeof stored), 0);
    EXPECT_TRUE(boxes.boxes().empty()) << "the scanner was ready";
    const auto calls = bench::DsmCalls();
    ASSERT_FALSE(calls.empty());
    // Only the last call is checked, so other calls to the source manager may come before the
    // announcement.
    EXPECT_EQ(calls.back().msg, MSG_XFERREADY) << "the planning sets the scanner up from the layout";
    // Left 1 becomes 1200, and right 20 is limited to 10200 instead of 24000. The width is then
    // 9000, and 9000 x 100 / 1200 gives 750.
    EXPECT_DOUBLE_EQ(g_scanner.frameWidthValue, (10200.0 - 1200.0) * 100 / 1200);
}

// The key is changed after the open and still takes effect, so WarmUp reads it at each call.
TEST_F(OpenClose, WarmUpWaitsTheProfilesTicks) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    struct Case {
        const wchar_t* ticks;
        uint32_t ms;
    };
    // A value that is too large or not a number is replaced by 1000 and not cut down to a maximum:
    // 123456 waits as long as "abc" does.
    for (const Case c : {Case{L"2500", 2500}, Case{L"123456", 1000}, Case{L"abc", 1000}}) {
        bench::SetProfile(L"ORBALUXINFO", L"WARMUPTICKS", c.ticks);
        const uint32_t start = bench::VirtualClock::Now();
        WarmUp();
        const uint32_t waited = bench::VirtualClock::Now() - start;
        EXPECT_GE(waited, c.ms) << c.ticks;
        // The upper limit matters as much as the lower: without it a wait of 123456 ms would pass
        // the third check's neighbour above. The 50 ms leave room for the steps of the clock.
        EXPECT_LT(waited, c.ms + 50) << c.ticks;
    }
    bench::SetProfile(L"ORBALUXINFO", L"WARMUPTICKS", nullptr);
}

}  // namespace
