/*
 * Runs key and mouse messages through IsEscMessage under the three EscKey rules. With wParam 27,
 * kCancelsScan takes messages from kKeyDown up to and including kKeyLast, kStopsFilter takes
 * kKeyDown alone, and kNotWatched takes none of the rows.
 */
#include <gtest/gtest.h>

#include "shared/message_queue.h"

namespace {

TEST(MessageQueue, EscCountsByTheRuleOfTheOperation) {
    constexpr uint32_t kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kKeyLast = 0x0109, kMouse = 0x0200;
    // kKeyDown - 1 and kKeyLast + 1 also carry 27, so the message number alone must refuse them.
    const struct {
        uint32_t message;
        uintptr_t wParam;
        bool cancelsScan, stopsFilter;
    } cases[] = {
        {kKeyDown, 27, true, true},   {kKeyUp, 27, true, false}, {kChar, 27, true, false},
        {kKeyLast, 27, true, false},  {kKeyLast + 1, 27, false, false}, {kMouse, 27, false, false},
        {kKeyDown, 13, false, false}, {kKeyDown - 1, 27, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEscMessage(c.message, c.wParam, EscKey::kCancelsScan), c.cancelsScan) << c.message << "/" << c.wParam;
        EXPECT_EQ(IsEscMessage(c.message, c.wParam, EscKey::kStopsFilter), c.stopsFilter) << c.message << "/" << c.wParam;
        EXPECT_FALSE(IsEscMessage(c.message, c.wParam, EscKey::kNotWatched));
    }
}

}  // namespace
