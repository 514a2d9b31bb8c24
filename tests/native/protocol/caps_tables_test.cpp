// The value tables behind the capability indexes, and the time text of CAP_TIMEDATE.
#include <gtest/gtest.h>

#include "protocol/capability_text.h"
#include "shared/capability_state.h"

namespace {

TEST(CapsTables, IndexesAreFoundOnlyForListedValues) {
    struct Case {
        const ValueTable* table;
        uint16_t value;
        int index;  // -1: not listed
    };
    // The tables map a protocol value to its position, and the two need not match: resolution 150
    // sits at index 2. The -1 exists only in this test, standing for the empty optional that
    // `TableIndexOf` returns.
    const Case cases[] = {
        {&captable::kXferMech, TWSX_MEMORY, 2}, {&captable::kXferMech, 3, -1},
        {&captable::kPixelType, 5, -1},         {&captable::kPixelType, 3, 3},
        {&captable::kResolution, 150, 2},       {&captable::kResolution, 1200, -1},
        {&captable::kSupportedSize, 12, -1},    {&captable::kUnits, 5, 5},
        {&captable::kFileFormat, TWFF_BMP, 2},
    };
    for (const Case& c : cases) {
        const auto found = TableIndexOf(*c.table, c.value);
        EXPECT_EQ(found ? *found : -1, c.index) << c.value;
    }
}

TEST(CapsTables, ResetRestoresEveryIndexButKeepsAutoFeed) {
    // Starts from values away from the defaults, so a reset that does nothing is noticed.
    g_caps = CapabilityState{0, 0, 5, 3, 7, 9, 500, -500, 1};
    ResetCapabilityIndexes();
    EXPECT_EQ(g_caps.xferMechIndex, 2);
    EXPECT_EQ(g_caps.pixelTypeIndex, 2);
    EXPECT_EQ(g_caps.unitsIndex, 0);
    EXPECT_EQ(g_caps.fileFormatIndex, 0);
    EXPECT_EQ(g_caps.resolutionIndex, 1);
    EXPECT_EQ(g_caps.supportedSizeIndex, 0);
    EXPECT_EQ(g_caps.brightness, 500);  // only the indexes
    // The wider reset also clears brightness and contrast, yet auto feed keeps the 1 it was given
    // above.
    ResetCapabilityDefaults();
    EXPECT_EQ(g_caps.brightness, 0);
    EXPECT_EQ(g_caps.contrast, 0);
    EXPECT_EQ(g_caps.autoFeed, 1u);
}

TEST(CapsTables, StoredIndexOutOfRangeReadsTheDefault) {
    // Index 200 falls back to 100, the value at resolution index 1, which is also where the reset
    // puts it. Index 7 is still listed and gives 600.
    EXPECT_EQ(TableValueAt(captable::kResolution, 200), 100);
    EXPECT_EQ(TableValueAt(captable::kResolution, 7), 600);
}

TEST(CapsTimeText, ClassicFormWithLineFeed) {
    struct Case {
        LocalTime t;
        const char* text;
    };
    // The fields run year, month, weekday, day, then time, with weekday 3 as Wednesday. The second
    // row uses weekday 5 and day 18 so that swapping them would show.
    const Case cases[] = {
        {{1998, 6, 3, 3, 9, 5, 1}, "Wed Jun  3 09:05:01 1998\n"},
        {{2026, 12, 5, 18, 23, 59, 59}, "Fri Dec 18 23:59:59 2026\n"},
        {{2026, 13, 9, 40, 99, 99, 99}, "??? ??? 40 99:99:99 2026\n"},  // nonsense keeps the form
    };
    for (const Case& c : cases) {
        const std::string s = ClassicTimeText(c.t);
        EXPECT_EQ(s, c.text);
        // 24 characters and the line feed; the day is padded with a space to keep this length.
        EXPECT_EQ(s.size(), 25u);
    }
}

}  // namespace
