// The resolution rules of the scanner window: scroll steps, menu marks and typed values.
#include <gtest/gtest.h>

#include <string>

#include "ui/resolution_rules.h"

namespace {

// Each row pair sits on either side of a band's border: 72 to 599 pages by 60, 600 to 1199 by 120,
// 1200 to 2400 by 240. Outside these bands the page is 0, while the single step remains 1.
TEST(ResolutionStep, BandsAndTheirPageSteps) {
    struct Case {
        uint32_t value;
        uint16_t page;
    };
    const Case cases[] = {
        {0, 0},     {71, 0},     {72, 60},     {599, 60},   {600, 120},  {1199, 120},
        {1200, 240}, {2400, 240}, {2401, 0},   {4800, 0},
    };
    for (const Case& c : cases) {
        const ResolutionStepping s = ResolutionStep(c.value);
        EXPECT_EQ(s.step, 1) << c.value;
        EXPECT_EQ(s.page, c.page) << c.value;
    }
}

// The code stands for a fixed resolution, not a factor: 300 with code 1 is 2400, and the typed
// number plays no part. Codes 0, 5 and 6 let the typed value through.
TEST(EffectiveResolution, CodesOneToFourReplaceTheTypedValue) {
    struct Case {
        uint16_t scanRes, dpiScale;
        uint32_t effective;
    };
    const Case cases[] = {{300, 0, 300}, {300, 1, 2400}, {1200, 2, 4800}, {72, 4, 9600}, {600, 5, 600}, {600, 6, 600}};
    for (const Case& c : cases) EXPECT_EQ(EffectiveResolution(c.scanRes, c.dpiScale), c.effective) << c.dpiScale;
}

// The second argument decides first and gives 600 whatever the other one is. Without it the first
// argument chooses between 1200 and 2400. The order matters to callers, as both are plain bools
// and a swap would compile.
TEST(ResolutionMax, FeederThenTransferMechanism) {
    EXPECT_EQ(ResolutionMaxFor(true, false), 1200);
    EXPECT_EQ(ResolutionMaxFor(false, false), 2400);
    EXPECT_EQ(ResolutionMaxFor(false, true), 600);
    EXPECT_EQ(ResolutionMaxFor(true, true), 600);
}

// The match is exact: 1201 checks nothing rather than the nearest item. The rule wants the
// effective resolution, so a typed 1200 with code 2 has to be converted first and then marks the
// 4800 item, not the 1200 one.
TEST(ResolutionMenu, ChecksTheItemOfTheEffectiveResolution) {
    struct Case {
        uint32_t effective;
        int checkedId;  // 0: none
    };
    const Case cases[] = {
        {100, 1219}, {200, 1220}, {600, 1221}, {1200, 1222}, {2400, 1223},
        {EffectiveResolution(1200, 2), 1224},  // ScanRes still holds the box's value
        {7200, 1225}, {9600, 1226}, {300, 0}, {1201, 0}, {0, 0},
    };
    for (const Case& c : cases) {
        const auto items = ResolutionMenuRule({c.effective, false, false});
        int checked = 0;
        for (const ResolutionMenuItem& item : items) {
            if (!item.checked) continue;
            // Still 0 unless an earlier item was checked, so this catches a second mark, which the
            // final comparison alone could miss.
            EXPECT_EQ(checked, 0) << "two items checked at " << c.effective;
            checked = item.id;
        }
        EXPECT_EQ(checked, c.checkedId) << c.effective;
    }
}

// Either flag grays the items from 1223 on, that is 2400 and above. The first two items have no
// caption of their own in the rule and must return null. The ids run on without gaps from 1219,
// which ties an item's index to its id.
TEST(ResolutionMenu, CaptionsAndGraying) {
    const wchar_t* const captions[] = {nullptr, nullptr, L"600", L"1200", L"2400", L"4800", L"7200", L"9600"};
    struct Case {
        bool feederInUse, nativeTransfer, highGrayed;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        const auto items = ResolutionMenuRule({1200, c.feederInUse, c.nativeTransfer});
        // Captions are looked up by the same index, so the array above needs an entry for each
        // item of the menu.
        for (size_t i = 0; i < items.size(); ++i) {
            const ResolutionMenuItem& item = items[i];
            EXPECT_EQ(item.id, 1219 + i);
            if (captions[i] == nullptr) EXPECT_EQ(item.caption, nullptr);
            else EXPECT_STREQ(item.caption, captions[i]);
            EXPECT_EQ(item.grayed, item.id >= 1223 && c.highGrayed)
                << item.id << " feeder " << c.feederInUse << " native " << c.nativeTransfer;
        }
    }
}

TEST(ResolutionBox, TypedValues) {
    struct Case {
        const char* name;
        // In order: the typed text, the resolution and code held so far, the lowest and highest
        // resolution, whether a batch is running, and whether 4800, 7200 and 9600 may be used.
        ResolutionBoxInput in;
        bool numeric;
        uint16_t scanRes, dpiScale;
        // Being in range and being scannable are separate: 4800 is above the maximum of 2400, yet
        // it gets code 2 and enables the button. The size is also updated for text that is no
        // number, but not for a number that is out of range and has no code from 1 to 4.
        bool report1201, inRange, updateSize;
        ButtonChange scan;
    };
    constexpr bool kHigh = true;
    // A code already held survives an out-of-range number, so 3000 keeps code 2, but a different
    // number within the range resets it to 0. Retyping the held value changes nothing. The
    // saturating row matters because 65836 cut to 16 bits would be 300, a valid resolution, and
    // would enable the scan.
    const Case cases[] = {
        {"empty", {L"", 300, 0, 72, 2400, false, kHigh}, false, 0, 0, false, false, true, ButtonChange::kDisable},
        {"non-digit end", {L"30a", 300, 2, 72, 2400, false, kHigh}, false, 0, 0, false, false, true,
         ButtonChange::kDisable},
        {"in range", {L"300", 150, 0, 72, 2400, false, kHigh}, true, 300, 0, false, true, true, ButtonChange::kEnable},
        {"in range, batch run", {L"300", 150, 0, 72, 2400, true, kHigh}, true, 300, 0, false, true, true,
         ButtonChange::kLeave},
        {"below range", {L"50", 300, 0, 72, 2400, false, kHigh}, true, 50, 0, false, false, false,
         ButtonChange::kDisable},
        {"1201 native", {L"1201", 300, 0, 72, 1200, false, false}, true, 1200, 0, true, true, true,
         ButtonChange::kEnable},
        {"4800 memory", {L"4800", 480, 0, 72, 2400, false, kHigh}, true, 4800, 2, false, false, true,
         ButtonChange::kEnable},
        {"7200", {L"7200", 720, 0, 72, 2400, false, kHigh}, true, 7200, 3, false, false, true, ButtonChange::kEnable},
        {"9600", {L"9600", 960, 0, 72, 2400, false, kHigh}, true, 9600, 4, false, false, true, ButtonChange::kEnable},
        {"4800 native", {L"4800", 480, 0, 72, 1200, false, false}, true, 4800, 0, false, false, false,
         ButtonChange::kDisable},
        {"3000 memory", {L"3000", 300, 0, 72, 2400, false, kHigh}, true, 3000, 0, false, false, false,
         ButtonChange::kDisable},
        {"3000, plain menu pick", {L"3000", 300, 5, 72, 2400, false, kHigh}, true, 3000, 5, false, false, false,
         ButtonChange::kDisable},
        {"4800, plain menu pick", {L"4800", 480, 5, 72, 2400, false, kHigh}, true, 4800, 2, false, false, true,
         ButtonChange::kEnable},
        {"3000 while x2 holds", {L"3000", 4800, 2, 72, 2400, false, kHigh}, true, 3000, 2, false, false, true,
         ButtonChange::kEnable},
        {"back into range clears x2", {L"480", 4800, 2, 72, 2400, false, kHigh}, true, 480, 0, false, true, true,
         ButtonChange::kEnable},
        {"same value keeps x1", {L"2400", 2400, 1, 72, 2400, false, kHigh}, true, 2400, 1, false, true, true,
         ButtonChange::kEnable},
        {"saturates, no wrap", {L"65836", 300, 0, 72, 2400, false, kHigh}, true, 65535, 0, false, false, false,
         ButtonChange::kDisable},
        {"leading blanks", {L"  600", 300, 0, 72, 2400, false, kHigh}, true, 600, 0, false, true, true,
         ButtonChange::kEnable},
        {"feeder range", {L"1200", 300, 0, 72, 600, false, false}, true, 1200, 0, false, false, false,
         ButtonChange::kDisable},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure below, so the many checks need no message of their
        // own.
        SCOPED_TRACE(c.name);
        const ResolutionBoxOutcome o = ResolutionTyped(c.in);
        EXPECT_EQ(o.numeric, c.numeric);
        EXPECT_EQ(o.scanRes, c.scanRes);
        EXPECT_EQ(o.dpiScale, c.dpiScale);
        EXPECT_EQ(o.report1201, c.report1201);
        EXPECT_EQ(o.inRange, c.inRange);
        EXPECT_EQ(o.updateSize, c.updateSize);
        EXPECT_EQ(o.scan, c.scan);
        // The old resolution is promised just for text that was read as a number, so the other
        // rows do not look at it.
        if (c.numeric) EXPECT_EQ(o.previousResolution, c.in.scanRes);
    }
}

}  // namespace

namespace {

// The band is taken from the position before the step: 599 pages by 60 to 659, 600 by 120 to 720,
// and 1200 back by 240 to 960. Clamping comes after, so 100 - 60 = 40 becomes 72. One step right
// from 1200 gives 1201, which is stored as 1200 and reported, so single steps do not get past it.
TEST(ResolutionScroll, StepsByTheBandOfThePosition) {
    struct Case {
        ScrollAction action;
        int32_t position, thumb;
        uint16_t max;
        uint16_t scanRes;
        bool report1201;
    };
    const Case cases[] = {
        {ScrollAction::kLineRight, 300, 0, 2400, 301, false},
        {ScrollAction::kLineLeft, 300, 0, 2400, 299, false},
        {ScrollAction::kPageRight, 300, 0, 2400, 360, false},
        {ScrollAction::kPageRight, 599, 0, 2400, 659, false},
        {ScrollAction::kPageRight, 600, 0, 2400, 720, false},
        {ScrollAction::kPageLeft, 1200, 0, 2400, 960, false},
        {ScrollAction::kPageRight, 2300, 0, 2400, 2400, false},   // clamped to the maximum
        {ScrollAction::kPageLeft, 100, 0, 2400, 72, false},       // clamped to the minimum
        {ScrollAction::kPageRight, 1100, 0, 1200, 1200, false},
        {ScrollAction::kThumb, 300, 1500, 2400, 1500, false},
        {ScrollAction::kThumb, 300, 5000, 1200, 1200, false},
        {ScrollAction::kLeftEnd, 1500, 0, 2400, 72, false},
        {ScrollAction::kRightEnd, 300, 0, 2400, 2400, false},
        {ScrollAction::kRightEnd, 300, 0, 600, 600, false},
        {ScrollAction::kLineRight, 1200, 0, 2400, 1200, true},    // 1201 is kept as 1200
        {ScrollAction::kOther, 450, 0, 2400, 450, false},
        {ScrollAction::kOther, 0, 0, 2400, 72, false},
    };
    for (const Case& c : cases) {
        // The thumb position counts for kThumb alone; the other rows pass 0. The expected 72 in
        // the table is kResolutionMin.
        const ScrollOutcome o = ScrollResolution(c.action, c.position, c.thumb, kResolutionMin, c.max);
        EXPECT_EQ(o.scanRes, c.scanRes) << static_cast<int>(c.action) << " from " << c.position;
        EXPECT_EQ(o.report1201, c.report1201) << c.position;
    }
}

}  // namespace
