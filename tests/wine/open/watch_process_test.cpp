// Open and close with the outside programs running as programs of their own (the watch
// stand-in): the notices cross the process boundary and arrive in order, which the stand-in's
// log shows; the waits after them are read on the virtual clock of this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "open/open_fixture.h"
#include "open/watch_process.h"
#include "shared/session.h"
#include "support/bench.h"

namespace {
using open_bench::Messages;
using open_bench::OpenClose;
using open_bench::Received;
using open_bench::WatchIni;
using open_bench::WatchProcess;

// The four message numbers lie above WM_USER (1024), so ParseLog keeps them.
constexpr uint32_t kOpening = 1224;
constexpr uint32_t kClosing = 1225;
constexpr uint32_t kOtherPackage = 1226;
constexpr uint32_t kCompanionClosing = 1094;
// Counted on the virtual clock, so spans can be compared exactly however long the real processes
// take.
constexpr uint32_t kNoticeWaitMs = 3000;

// Writes into watch.ini, which the fixture deletes before and after a test, so a title does not
// carry over into the next one.
void SetWatchTitle(const wchar_t* title) {
    WritePrivateProfileStringW(L"Model Information", L"Model", title, WatchIni().c_str());
}

// Measures opens and closes in virtual time. The tests first take the cost of an open without its
// notice wait, then compare later opens with that figure plus 3000 ms for each notice expected.
class SeparateWatch : public OpenClose {
protected:
    // Virtual milliseconds that one open or close takes; the outcome must be success.
    uint32_t TimedOpen() {
        const uint32_t start = bench::VirtualClock::Now();
        EXPECT_EQ(Open(), TWRC_SUCCESS);
        return bench::VirtualClock::Now() - start;
    }
    uint32_t TimedClose() {
        const uint32_t start = bench::VirtualClock::Now();
        EXPECT_EQ(Close(), TWRC_SUCCESS);
        return bench::VirtualClock::Now() - start;
    }
    // What an open costs besides its notices' waits (identification of the scanner), taken
    // with no outside program at all.
    uint32_t OpenWithoutNotices() {
        // An open waits once even when no window is there to hear it, so one wait is taken off: an
        // open of 3400 ms would give 400. Call this with the session closed and no other package's
        // window present, since a second wait would end up in the result. The close below leaves
        // the session ready for the next open.
        const uint32_t span = TimedOpen() - kNoticeWaitMs;
        EXPECT_EQ(TimedClose(), kNoticeWaitMs) << "a close waits once, and only once";
        return span;
    }
};

TEST_F(SeparateWatch, OpenAndCloseReachTheWatchProgramInOrderThreeSecondsApart) {
    SetWatchTitle(L"R7M3150 Watch");
    const uint32_t identification = OpenWithoutNotices();
    WatchProcess watch(L"R7M3150 Watch");
    ASSERT_TRUE(watch.started()) << "watch.exe did not start beside the test program";

    // The second round shows that a close leaves the module able to open again at the same cost
    // and with the same notices.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TimedOpen(), identification + kNoticeWaitMs) << "one notice, one wait";
        EXPECT_EQ(g_session.state, kState400);
        EXPECT_EQ(TimedClose(), kNoticeWaitMs);
        ExpectClosedAndReleased();
    }
    const std::vector<Received>& received = watch.Finish();
    EXPECT_TRUE(watch.endedOnClose());
    EXPECT_EQ(Messages(received), (std::vector<uint32_t>{kOpening, kClosing, kOpening, kClosing}));
    // Equal times are accepted because GetTickCount advances in coarse steps, so two messages can
    // share a value.
    for (size_t i = 1; i < received.size(); ++i) EXPECT_GE(received[i].ticks, received[i - 1].ticks);
}

TEST_F(SeparateWatch, DefaultTitlesDifferBetweenOpenAndClose) {
    // No watch.ini at all: the open addresses "R7M3150", the close "ORBALUX".
    WatchProcess atOpen(L"R7M3150");
    WatchProcess atClose(L"ORBALUX");
    ASSERT_TRUE(atOpen.started() && atClose.started());
    TimedOpen();
    TimedClose();
    const auto& opened = atOpen.Finish();
    const auto& closed = atClose.Finish();
    EXPECT_EQ(Messages(opened), std::vector<uint32_t>{kOpening});
    EXPECT_EQ(Messages(closed), std::vector<uint32_t>{kClosing});
    // The expectations above do not stop the test, so the guard keeps an empty record from being
    // indexed.
    if (!opened.empty() && !closed.empty()) EXPECT_LE(opened[0].ticks, closed[0].ticks);
}

TEST_F(SeparateWatch, TheOtherPackagesWindowBringsItsNoticeFirstAndASecondWait) {
    struct Case {
        const char* name;
        const wchar_t* brand;    // "PageWise" values; null leaves the key out
        const wchar_t* model;
        const wchar_t* package;
        const wchar_t* window;   // title of the other package's window
        bool recognised;
    };
    // The rows expect brand, model and package joined by single spaces, with a blank brand left
    // out. A missing package key becomes "cover sensor", while an empty one adds nothing: "Acme",
    // "X1" and "" give "Acme X1". The last two rows are the counterexamples: a blank package does
    // not fall back to the default title, and "Acme" alone does not match "Acme cover sensor".
    const Case cases[] = {
        {"default package title", nullptr, nullptr, nullptr, L"cover sensor", true},
        {"package title of its own", nullptr, nullptr, L"PagePilot", L"PagePilot", true},
        {"brand, model and package", L"Acme", L"X1", L"PagePilot", L"Acme X1 PagePilot", true},
        {"brand and default package", L"Acme", nullptr, nullptr, L"Acme cover sensor", true},
        {"blank brand counts as none", L" ", L"X1", nullptr, L"X1 cover sensor", true},
        {"brand and model without package", L"Acme", L"X1", L"", L"Acme X1", true},
        {"blank package, no other title", nullptr, nullptr, L" ", L"cover sensor", false},
        {"brand only is a different title", L"Acme", nullptr, nullptr, L"Acme", false},
    };
    SetWatchTitle(L"Watcher");
    const uint32_t identification = OpenWithoutNotices();
    for (const Case& c : cases) {
        // Clears the whole section so that no key of the previous case remains.
        WriteProfileStringW(L"PageWise", nullptr, nullptr);
        bench::SetProfile(L"PageWise", L"Brand", c.brand);
        bench::SetProfile(L"PageWise", L"Model", c.model);
        bench::SetProfile(L"PageWise", L"Package", c.package);
        WatchProcess watch(L"Watcher");
        WatchProcess other(c.window);
        ASSERT_TRUE(watch.started() && other.started()) << c.name;

        // A recognised window makes the open take the identification time plus 6000 ms, otherwise
        // plus 3000 ms. The close takes 3000 ms in both cases.
        const uint32_t waits = c.recognised ? 2 : 1;
        EXPECT_EQ(TimedOpen(), identification + waits * kNoticeWaitMs) << c.name;
        EXPECT_EQ(TimedClose(), kNoticeWaitMs) << c.name;
        const std::vector<uint32_t> expected =
            c.recognised ? std::vector<uint32_t>{kOtherPackage, kOpening, kClosing} : std::vector<uint32_t>{kOpening, kClosing};
        // Both opening notices go to the watch program, the other package's first.
        EXPECT_EQ(Messages(watch.Finish()), expected) << c.name;
        EXPECT_TRUE(other.Finish().empty()) << c.name << ": the other package is only looked for";
    }
}

TEST_F(SeparateWatch, EmptyTitlesFindNoWindowEvenAnUntitledOne) {
    SetWatchTitle(L"");
    bench::SetProfile(L"PageWise", L"Package", L"");
    WatchProcess untitled(L"");
    ASSERT_TRUE(untitled.started());
    // No baseline is taken here, so the open is only bounded: one wait gives at least 3000 ms, and
    // a second would bring it to 6000 or more. This needs the identification to take less than
    // 3000 virtual ms.
    const uint32_t open = TimedOpen();
    EXPECT_GE(open, kNoticeWaitMs) << "the wait comes whether or not a window was found";
    EXPECT_LT(open, 2 * kNoticeWaitMs) << "an untitled window is no other package";
    EXPECT_EQ(TimedClose(), kNoticeWaitMs);
    EXPECT_TRUE(untitled.Finish().empty());
    EXPECT_TRUE(untitled.endedOnClose());
}

// The companion program's window (BRAND + " " + DSNAME) hears of the close before the watch
// program does, when the companion is installed and the interface was shown.
TEST_F(SeparateWatch, TheCompanionHearsOfTheCloseBeforeTheWatchProgram) {
    // Must exist before the open, after which the session is expected to report the companion as
    // installed, and must outlive both cases because its destructor removes the file and the
    // profile keys.
    const open_bench::CompanionInstalled companionProgram(L"Tavrin", L"Companion");
    // The constructor can only record failures, not stop the test, so they are checked here.
    ASSERT_FALSE(HasFailure());
    SetWatchTitle(L"Watcher");

    struct Case {
        const char* name;
        uint32_t shown;
        bool companionNotified;
    };
    for (const Case c : {Case{"interface shown", 1, true}, Case{"no interface", 0, false}}) {
        WatchProcess watch(L"Watcher");
        WatchProcess companion(L"Tavrin Companion");
        ASSERT_TRUE(watch.started() && companion.started());
        TimedOpen();
        EXPECT_EQ(g_session.companionInstalled, 1u) << c.name;
        // Set by hand between open and close, as no interface is really shown. With 1 the
        // companion gets 1094 at the close; with 0 it gets nothing, although it is installed in
        // both cases.
        g_session.showUserInterface = c.shown;
        TimedClose();
        const auto& toCompanion = companion.Finish();
        const auto& toWatch = watch.Finish();
        EXPECT_EQ(Messages(toWatch), (std::vector<uint32_t>{kOpening, kClosing})) << c.name;
        EXPECT_EQ(Messages(toCompanion), c.companionNotified ? std::vector<uint32_t>{kCompanionClosing}
                                                            : std::vector<uint32_t>{})
            << c.name;
        // Index 1 is the closing notice, after the opening one at index 0; the size check keeps a
        // short record from being indexed.
        if (!toCompanion.empty() && toWatch.size() == 2) EXPECT_LE(toCompanion[0].ticks, toWatch[1].ticks) << c.name;
    }
}

}  // namespace
