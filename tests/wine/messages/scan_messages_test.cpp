// Scan-time messages as the user and the host meet them: the boxes' texts, titles and
// icons in several languages, the window reset after a box, the error path's codes and
// batch step, the notices to the source manager and the companion window's lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/scan_messages.h"
#include "messages/message_session.h"
#include "shared/command_blocks.h"
#include "shared/progress_window.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "support/bench.h"

namespace {

// A test chooses the language by writing one of these bases to g_session.languageBase before it
// calls a message function. The string ids stay the same in every language, so one id can be
// checked against several bases.
constexpr uint16_t kEnglish = 0, kGerman = 1000, kFrench = 2000, kSpanish = 4000, kChinese = 6000;

// The code under test works on global state (g_session, g_window, g_settings, g_progressWindow),
// so the fixture resets what the tests change and destroys the windows they create. A test that
// touches further globals has to reset them itself.
class ScanMessagesTest : public ::testing::Test {
protected:
    // StartMessageSession comes first because it attaches the module afresh; the assignments after
    // it then set the state the tests count on: default window state, no feeder and no progress
    // window.
    void SetUp() override {
        StartMessageSession();
        g_window = ScannerWindowState{};
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
        g_progressWindow = nullptr;
    }
    // The global handles are cleared before the windows are destroyed, so that no global is left
    // naming a dead window. The profile keys are removed as well, because a brand left behind
    // would change the titles the next test expects.
    void TearDown() override {
        g_session.scannerWindow = nullptr;
        g_progressWindow = nullptr;
        for (const HWND w : windows_) {
            // A message function may already have closed a window of the list, as it does with the
            // progress window, so each handle is checked before it is destroyed.
            if (IsWindow(w)) DestroyWindow(w);
        }
        ClearTitleProfile();
    }

    // Creates a top-level window of the system's STATIC class, which needs no registration. It has
    // no WS_VISIBLE and so stays hidden, yet it can own a box and be found by its title. TearDown
    // destroys it through windows_, so a test need not do so.
    HWND TopWindow(const wchar_t* title) {
        const HWND w = CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                       nullptr, nullptr);
        windows_.push_back(w);
        return w;
    }

    // A scanner window with its three buttons, disabled as a running scan leaves them, and
    // its readiness timer running.
    HWND BusyScannerWindow() {
        const HWND w = TopWindow(L"scanner");
        for (const int id : {kIdScan, kIdPrescan, kIdCancel}) {
            // For a child window the menu parameter carries the control id, and GetDlgItem finds
            // the button by it. The buttons start disabled, so one found enabled later was enabled
            // by the code under test.
            CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_DISABLED, 0, 0, 10, 10, w,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        }
        // The timer is there to be stopped: a later KillTimer that fails shows that the message
        // function has already removed it.
        SetTimer(w, kTimerReady, 2000, nullptr);
        // The functions that take no window, such as ReportSenseError, get theirs from this
        // handle. A second call replaces it, so the newest window counts while older ones wait for
        // TearDown.
        g_session.scannerWindow = w;
        g_window.commandsEnabled = 0;
        return w;
    }

    // A missing button reads as disabled, since GetDlgItem then gives null and IsWindowEnabled is
    // false for it.
    static bool Enabled(HWND window, int id) { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }

    std::vector<HWND> windows_;
};

TEST_F(ScanMessagesTest, ErrorBoxesShowTheTextTitleAndIconOfTheirLanguage) {
    struct Case {
        uint16_t base;
        uint16_t id;
        const wchar_t* text;
        const wchar_t* title;
        UINT icon;
    };
    // The rows hold two families. Ids 200 and 201 both give the not-ready text with the
    // information icon, and their title is the brand followed by that same text: base 1000 with id
    // 201 gives "Flachbettscanner nicht bereit." under "Tavrin Flachbettscanner nicht bereit.".
    // The other ids give their own text, the product title and the stop icon. The leading blanks
    // belong to the texts and are compared too.
    const Case cases[] = {
        {kEnglish, 208, L" Paper Jammed in Automatic Document Feeder", L"Tavrin D/O Dudadod (IVE)", MB_ICONHAND},
        {kEnglish, 200, L"Flatbed Scanner not ready.", L"Tavrin Flatbed Scanner not ready.", MB_ICONINFORMATION},
        {kEnglish, 201, L"Flatbed Scanner not ready.", L"Tavrin Flatbed Scanner not ready.", MB_ICONINFORMATION},
        {kEnglish, 109, L" Insufficient Memory.", L"Tavrin D/O Dudadod (IVE)", MB_ICONHAND},
        {kGerman, 210, L" Deckel des Diascanners nicht geschlossen!", L"Tavrin D/O Dudadod (IVE)", MB_ICONHAND},
        {kGerman, 201, L"Flachbettscanner nicht bereit.", L"Tavrin Flachbettscanner nicht bereit.",
         MB_ICONINFORMATION},
        {kFrench, 5, L"Erreur d'écriture du fichier sur le disque.", L"Tavrin D/O Dudadod (IVE)", MB_ICONHAND},
        {kSpanish, 104, L"Error al leer el archivo.", L"Tavrin D/O Dudadod (IVE)", MB_ICONHAND},
        {kChinese, 200, L"平台式掃描器尚未就緒。", L"Tavrin 平台式掃描器尚未就緒。", MB_ICONINFORMATION},
        {kChinese, 209, L" 自動送紙器中沒有紙張", L"Tavrin D/O Dudadod (IVE)", MB_ICONHAND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " id " << c.id);
        // Each case has its own recorder, so the count of one below covers this call alone and not
        // the boxes of earlier cases.
        bench::MessageBoxRecorder boxes;
        g_session.languageBase = c.base;
        const HWND owner = TopWindow(L"owner");
        ShowScanError(owner, c.id);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto& box = boxes.boxes()[0];
        EXPECT_EQ(box.owner, owner);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.title, c.title);
        // The flags word packs the icon and the buttons into separate bit fields, so each is
        // masked out before it is compared. MB_OK is 0: the second check means that no other
        // button set was asked for.
        EXPECT_EQ(box.flags & MB_ICONMASK, c.icon);
        EXPECT_EQ(box.flags & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    }
}

// ShowScanError turns id 201 into the not-ready text, whereas ShowScanErrorOwnText keeps the text
// of the id it is given. That lets the open tell a scanner that is not found from one that is not
// ready.
TEST_F(ScanMessagesTest, IdentificationAtOpenShowsNotFoundWithItsOwnText) {
    struct Case {
        uint16_t base;
        const wchar_t* text;
    };
    const Case cases[] = {
        {kEnglish, L"Flatbed Scanner not found."},
        {kGerman, L"Flachbettscanner nicht gefunden."},
        {kChinese, L"找不到平台式掃描器。"},
    };
    for (const auto& c : cases) {
        bench::MessageBoxRecorder boxes;
        g_session.languageBase = c.base;
        ShowScanErrorOwnText(nullptr, str::kScannerNotFound);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].title, std::wstring(L"Tavrin ") + c.text);
        EXPECT_EQ(boxes.boxes()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    }
}

// An absent key and an empty one differ. Without BRAND the title uses its default, "Tavrin"; with
// an empty BRAND the brand is dropped together with the blank after it, so "Acme Flat 1200"
// becomes "Flat 1200" and not " Flat 1200".
TEST_F(ScanMessagesTest, TitlesFollowTheProfilesBrandAndProductName) {
    struct Case {
        const wchar_t* brand;  // null: key absent
        const wchar_t* dsName;
        const wchar_t* errorTitle;  // of id 109
        const wchar_t* notReadyTitle;
    };
    // The quotes in the third row are part of the stored value. Windows strips them when it reads
    // a profile string but keeps the blank inside, which it would otherwise trim; that is how a
    // value with a leading blank reaches the title code.
    const Case cases[] = {
        {nullptr, nullptr, L"Tavrin D/O Dudadod (IVE)", L"Tavrin Flatbed Scanner not ready."},
        {L"Acme", L"Flat 1200", L"Acme Flat 1200", L"Acme Flatbed Scanner not ready."},
        {L"\" Acme\"", L"Flat 1200", L"Flat 1200", L"Flatbed Scanner not ready."},  // leading blank: no brand
        {L"", L"Flat 1200", L"Flat 1200", L"Flatbed Scanner not ready."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.brand ? c.brand : L"(absent)"));
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", c.brand);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", c.dsName);
        bench::MessageBoxRecorder boxes;
        ShowScanError(nullptr, str::kInsufficientMemory);
        ShowScanError(nullptr, str::kScannerNotReady);
        // The disk message carries the information icon, yet its title is built like that of an
        // ordinary error, hence the comparison with errorTitle below. The two counts do not matter
        // here.
        ShowDiskSpaceMessage(nullptr, 10, 20);
        ASSERT_EQ(boxes.boxes().size(), 3u);
        EXPECT_EQ(boxes.boxes()[0].title, c.errorTitle);
        EXPECT_EQ(boxes.boxes()[1].title, c.notReadyTitle);
        EXPECT_EQ(boxes.boxes()[2].title, c.errorTitle);
    }
}

TEST_F(ScanMessagesTest, DiskSpaceMessageWritesCountsAbove1024InKilobytes) {
    struct Case {
        uint16_t base;
        uint32_t available;
        uint32_t required;
        const wchar_t* text;
    };
    // A count up to 1024 is written in bytes; above that it is divided by 1024, rounded down and
    // given a K. So 1025 becomes 1K, 3000000 becomes 2929K (2929.68 cut off) and 5242880 becomes
    // 5120K. The two counts are converted independently, and the text names the required one first
    // although the call takes the available one first.
    const Case cases[] = {
        {kEnglish, 1024, 1025,
         L"The new image requires 1K bytes of unused diskspace.Your disk has only 1024 bytes of unused diskspace. "
         L"Free up some sapce on the disk."},
        {kEnglish, 3000000, 5242880,
         L"The new image requires 5120K bytes of unused diskspace.Your disk has only 2929K bytes of unused "
         L"diskspace. Free up some sapce on the disk."},
        {kGerman, 0, 1024,
         L"Das neue Bild benötigt 1024 Byte freien Speicherplatz. Auf Ihrem Datenträger sind nur 0 Byte frei. "
         L"Geben Sie Speicherplatz auf dem Datenträger frei."},
        {kChinese, 2048, 4096, L"新影像需要 4K 位元組的可用磁碟空間，您的磁碟只剩 2K 位元組的可用空間。請釋放部分磁碟空間。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " required " << c.required);
        bench::MessageBoxRecorder boxes;
        g_session.languageBase = c.base;
        ShowDiskSpaceMessage(nullptr, c.available, c.required);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].title, L"Tavrin D/O Dudadod (IVE)");
        EXPECT_EQ(boxes.boxes()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    }
}

TEST_F(ScanMessagesTest, AfterABoxTheWindowIsIdleWithButtonsByTheIdleRule) {
    struct Case {
        uint32_t previewLock;
        uint32_t feederSelected;
        bool scan, prescan, cancel;
    };
    // The idle rule in four rows: Scan needs previewLock to be 0, Prescan needs that and no
    // selected feeder, and Cancel is enabled in each row.
    const Case cases[] = {
        {0, 0, true, true, true},
        {0, 1, true, false, true},
        {1, 0, false, false, true},
        {1, 1, false, false, true},
    };
    for (const auto& c : cases) {
        // Both kinds of message must leave the window in the same state, so each row runs once
        // through the disk message and once through the error box.
        for (const bool disk : {false, true}) {
            SCOPED_TRACE(testing::Message() << "lock " << c.previewLock << " feeder " << c.feederSelected
                                            << (disk ? " disk message" : " error box"));
            bench::MessageBoxRecorder boxes;
            const HWND window = BusyScannerWindow();
            const HWND progress = TopWindow(L"progress");
            g_progressWindow = progress;
            g_window.previewLock = c.previewLock;
            // The feeder is made present whenever it is selected, so the rows do not cover a
            // selected feeder that is absent.
            g_settings.feederPresent = c.feederSelected;
            g_settings.feederSelected = c.feederSelected;
            if (disk) {
                ShowDiskSpaceMessage(window, 1, 2);
            } else {
                ShowScanError(window, str::kWriteDiskError);
            }
            EXPECT_EQ(g_window.commandsEnabled, 1u);
            EXPECT_EQ(Enabled(window, kIdScan), c.scan);
            EXPECT_EQ(Enabled(window, kIdPrescan), c.prescan);
            EXPECT_EQ(Enabled(window, kIdCancel), c.cancel);
            // KillTimer returns FALSE when the window has no such timer, so this passes if the
            // message function stopped the timer set in BusyScannerWindow.
            EXPECT_FALSE(KillTimer(window, kTimerReady)) << "timer 0 still running";
            EXPECT_FALSE(IsWindow(progress)) << "progress window not closed";
        }
    }
}

TEST_F(ScanMessagesTest, WithoutAScannerWindowTheBoxStillShowsAndNothingElseIsTouched) {
    bench::MessageBoxRecorder boxes;
    // The value 0 serves as a marker: the reset after a box would turn it into 1, so finding it
    // unchanged shows that the reset did not run.
    g_window.commandsEnabled = 0;
    ShowScanError(nullptr, str::kCoverOpen);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(g_window.commandsEnabled, 0u);
}

TEST_F(ScanMessagesTest, SenseErrorsStopTheScannerShowTheirTextAndFailWithOperationError) {
    struct Case {
        uint16_t status;
        const wchar_t* text;
        UINT icon;
    };
    // Three of the statuses have a text of their own with the stop icon; 0x0002 gives the
    // not-ready box with the information icon.
    const Case cases[] = {
        {0x8414, L" Slide Scanner Cover not Closed!", MB_ICONHAND},
        {0x8217, L" Paper Jammed in Automatic Document Feeder", MB_ICONHAND},
        {0x8321, L" No Paper in Automatic Document Feeder", MB_ICONHAND},
        {0x0002, L"Flatbed Scanner not ready.", MB_ICONINFORMATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        bench::MessageBoxRecorder boxes;
        const HWND window = BusyScannerWindow();
        // Success is stored first, so the failure and the condition code checked below must come
        // from this call and not from the previous case.
        g_session.returnCode = TWRC_SUCCESS;
        g_session.conditionCode = 0;
        // A marker that the test's expected status differs from. If the stop command were not
        // sent, 0x1234 would still be there.
        g_blocks.stop.setStatus(0x1234);
        ReportSenseError(c.status);
        // No driver is bound here: a sent command comes back with the no-driver status.
        EXPECT_EQ(g_blocks.stop.status(), kStatusNoDriver) << "stop command not sent";
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].owner, window);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].flags & MB_ICONMASK, c.icon);
        EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
        EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
        EXPECT_EQ(g_window.commandsEnabled, 1u);
    }
}

// The condition code is the caller's here, unlike ReportSenseError, which reports an operation
// error for each status tested. Batch mode adds two effects to the box: the interrupted flag and
// the batch timer. With batch 0 both must be missing.
TEST_F(ScanMessagesTest, AScanErrorInBatchModeInterruptsTheJobAndStartsTheBatchStep) {
    for (const uint32_t batch : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "batch " << batch);
        bench::MessageBoxRecorder boxes;
        const HWND window = BusyScannerWindow();
        g_window.batchMode = batch;
        g_window.batchInterrupted = 0;
        ReportScanError(TWCC_LOWMEMORY, str::kInsufficientMemory);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, L" Insufficient Memory.");
        EXPECT_EQ(g_session.conditionCode, TWCC_LOWMEMORY);
        EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
        EXPECT_EQ(g_window.batchInterrupted, batch);
        // KillTimer both asks and cleans up: it succeeds if the timer was running and removes it,
        // so the next round starts without one.
        EXPECT_EQ(KillTimer(window, kTimerBatch) != FALSE, batch == 1) << "batch step timer";
    }
}

TEST_F(ScanMessagesTest, TransferReadyAndCloseRequestGoFromTheSourceToTheHost) {
    ASSERT_TRUE(bench::StandInLoaded()) << "the source-manager stand-in TWAIN_32.DLL is not loaded";
    // The two ids differ, so a call with origin and destination exchanged would be caught by the
    // checks at the end.
    g_session.sourceIdentity.Id = 11;
    g_session.appIdentity = bench::HostIdentity(7, "Test Host");
    g_session.state = kState500;
    g_session.imagePending = 0;
    // Cleared last, after the session is set up, so that the recorded list holds the two notices
    // sent below and nothing else.
    bench::ClearDsmCalls();

    EXPECT_EQ(NotifyTransferReady(), 1);
    EXPECT_EQ(g_session.state, kState600);
    EXPECT_EQ(g_session.imagePending, 1u);
    // Set by hand to a state other than the one the first notice leaves, so the check after the
    // close request has a value of its own to find unchanged.
    g_session.state = kState700;
    EXPECT_EQ(RequestCloseSource(), 1);
    EXPECT_EQ(g_session.state, kState700) << "a close request changes no state";

    const auto calls = bench::DsmCalls();
    ASSERT_EQ(calls.size(), 2u);
    const TW_UINT16 messages[] = {MSG_XFERREADY, MSG_CLOSEDSREQ};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].originId, 11u);
        EXPECT_EQ(calls[i].destinationId, 7u);
        EXPECT_STREQ(calls[i].originName, g_session.sourceIdentity.ProductName);
        EXPECT_STREQ(calls[i].destinationName, "Test Host");
        EXPECT_EQ(calls[i].dg, DG_CONTROL);
        EXPECT_EQ(calls[i].dat, DAT_NULL);
        EXPECT_EQ(calls[i].msg, messages[i]);
    }
}

// The title searched for is brand, blank and name, or whichever of the two is there. Unlike the
// box titles it uses no defaults: with both keys absent the search gives null.
TEST_F(ScanMessagesTest, CompanionWindowIsFoundByItsProfileTitleAndNeverByAnEmptyOne) {
    const HWND full = TopWindow(L"Acme Flat 1200");
    const HWND nameOnly = TopWindow(L"Flat 1200");
    const HWND brandOnly = TopWindow(L"Acme");
    TopWindow(L"");  // an untitled window that an empty title would match
    struct Case {
        const wchar_t* brand;  // null: key absent
        const wchar_t* dsName;
        HWND found;
    };
    // A blank in quotes counts as empty, so the fifth row finds nothing. The last row shows that
    // the whole title must match: "Other Flat 1200" does not fall back to the window called "Flat
    // 1200".
    const Case cases[] = {
        {L"Acme", L"Flat 1200", full},
        {nullptr, L"Flat 1200", nameOnly},
        {L"Acme", nullptr, brandOnly},
        {nullptr, nullptr, nullptr},
        {L"\" \"", L"\" \"", nullptr},
        {L"Other", L"Flat 1200", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.brand ? c.brand : L"(absent)") << "|"
                                        << (c.dsName ? c.dsName : L"(absent)"));
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", c.brand);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", c.dsName);
        EXPECT_EQ(static_cast<HWND>(FindCompanionWindow()), c.found);
    }
}

}  // namespace
