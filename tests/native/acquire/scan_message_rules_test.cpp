// The rules behind the scan-time messages: how the disk message writes byte counts, which
// text a scanner status shows, how titles are made, and which window the companion is.
#include <gtest/gtest.h>

#include <string>

#include "acquire/scan_messages.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/string_ids.h"

namespace {

// 1024 itself is still written in bytes. Above it the count is divided by 1024 and rounded down,
// so 2047 shows as 1K, and there is no larger unit: 5242880 shows as 5120K.
TEST(DiskAmount, CountsAbove1024AreShownInWholeKilobytes) {
    struct Case {
        uint32_t bytes;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {0, L"0"},          {1, L"1"},         {1023, L"1023"},        {1024, L"1024"},
        {1025, L"1K"},      {2047, L"1K"},     {2048, L"2K"},          {5242880, L"5120K"},
        {0xFFFFFFFFu, L"4194303K"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDiskAmount(c.bytes), c.shown) << c.bytes;
}

// The status is matched as a whole, not by its high byte: 0x8217 is a paper jam, while its
// neighbour 0x8218 falls back to not ready.
TEST(SenseMessage, EachFeederAndCoverStatusHasItsTextAndEverythingElseIsNotReady) {
    struct Case {
        uint16_t status;
        uint16_t id;
    };
    const Case cases[] = {
        {0x8217, str::kPaperJam},         {0x8321, str::kNoPaper},          {0x8414, str::kCoverOpen},
        {0x0000, str::kScannerNotReady},  {0x00FF, str::kScannerNotReady},  {0x8218, str::kScannerNotReady},
        {0xFFFF, str::kScannerNotReady},
    };
    for (const auto& c : cases) EXPECT_EQ(SenseMessageId(c.status), c.id) << std::hex << c.status;
}

// The second argument matters for id 201 alone: AsNotReady turns it into 200, Own keeps it. Ids
// 200 and 201 put their text in the title with the information icon; the other ids here keep the
// title free of it and get the stop icon.
TEST(ScanErrorBox, NotReadyAndNotFoundAreInformationWithTheirTextInTheTitle) {
    struct Case {
        uint16_t id;
        NotFoundText notFound;
        uint16_t textId;
        bool titleEndsWithText;
        uint32_t icon;
    };
    const Case cases[] = {
        {200, NotFoundText::AsNotReady, 200, true, kBoxIconInformation},
        {200, NotFoundText::Own, 200, true, kBoxIconInformation},
        {201, NotFoundText::AsNotReady, 200, true, kBoxIconInformation},
        {201, NotFoundText::Own, 201, true, kBoxIconInformation},
        {208, NotFoundText::AsNotReady, 208, false, kBoxIconStop},
        {109, NotFoundText::Own, 109, false, kBoxIconStop},
        {5, NotFoundText::AsNotReady, 5, false, kBoxIconStop},
    };
    for (const auto& c : cases) {
        const ScanErrorBoxRule rule = ScanErrorBox(c.id, c.notFound);
        EXPECT_EQ(rule.textId, c.textId) << c.id;
        EXPECT_EQ(rule.titleEndsWithText, c.titleEndsWithText) << c.id;
        EXPECT_EQ(rule.icon, c.icon) << c.id;
    }
}

// A brand that begins with a blank counts as not set, even if letters follow: " Acme" gives no
// prefix at all.
TEST(Titles, BrandIsFollowedByABlankUnlessItIsEmptyOrBeginsWithOne) {
    struct Case {
        const wchar_t* brand;
        const wchar_t* prefix;
    };
    const Case cases[] = {
        {L"Tavrin", L"Tavrin "}, {L"Acme Inc", L"Acme Inc "}, {L"", L""}, {L" Acme", L""}, {L" ", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(BrandTitlePrefix(c.brand), c.prefix) << c.brand;
}

// The blank between the names appears only when both are set, so a lone name has none before or
// after it. A name of a single blank counts as not set.
TEST(Titles, CompanionWindowTitleUsesWhatIsSetAndIsEmptyWhenNothingIs) {
    struct Case {
        const wchar_t* brand;
        const wchar_t* dsName;
        const wchar_t* title;
    };
    const Case cases[] = {
        {L"Acme", L"Flat 1200", L"Acme Flat 1200"},
        {L"", L"Flat 1200", L"Flat 1200"},
        {L" ", L"Flat 1200", L"Flat 1200"},
        {L"Acme", L"", L"Acme"},
        {L"Acme", L" ", L"Acme"},
        {L"", L"", L""},
        {L" ", L" ", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompanionWindowTitle(c.brand, c.dsName), c.title) << c.brand << "|" << c.dsName;
    }
}

// The feeder holds the prescan only when it is both present and selected; present alone leaves all
// three buttons on. The preview lock holds scan and prescan whatever the feeder's state, and
// cancel stays available in every row.
TEST(IdleButtons, PreviewLockHoldsScanAndPrescanAndTheFeederHoldsPrescan) {
    struct Case {
        uint32_t previewLock;
        uint32_t feederPresent;
        uint32_t feederSelected;
        bool scan, prescan, cancel;
    };
    const Case cases[] = {
        {0, 0, 0, true, true, true},   {0, 1, 0, true, true, true},    {0, 1, 1, true, false, true},
        {1, 0, 0, false, false, true}, {1, 1, 1, false, false, true},
    };
    // IdleButtonRule takes no arguments and reads the global state, which other tests in the same
    // process share, so the values are saved here and put back at the end.
    const ScannerWindowState savedWindow = g_window;
    const uint32_t savedPresent = g_settings.feederPresent;
    const uint32_t savedSelected = g_settings.feederSelected;
    for (const auto& c : cases) {
        g_window.previewLock = c.previewLock;
        g_settings.feederPresent = c.feederPresent;
        g_settings.feederSelected = c.feederSelected;
        const IdleButtons b = IdleButtonRule();
        // EXPECT lets the loop go on after a mismatch, so the restoring lines are still reached;
        // an ASSERT would return early and leave the globals changed. The message joins the three
        // inputs, as in "011" for a selected feeder without the lock.
        EXPECT_EQ(b.scan, c.scan) << c.previewLock << c.feederPresent << c.feederSelected;
        EXPECT_EQ(b.prescan, c.prescan) << c.previewLock << c.feederPresent << c.feederSelected;
        EXPECT_EQ(b.cancel, c.cancel) << c.previewLock << c.feederPresent << c.feederSelected;
    }
    g_window = savedWindow;
    g_settings.feederPresent = savedPresent;
    g_settings.feederSelected = savedSelected;
}

}  // namespace
