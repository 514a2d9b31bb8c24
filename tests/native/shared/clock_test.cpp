#include <gtest/gtest.h>

#include "shared/clock.h"

namespace {
uint32_t g_now = 0;
uint32_t g_pauses = 0;
uint32_t VirtualNow() { return g_now; }
void VirtualPause() {
    g_now += 7;
    ++g_pauses;
}

struct WaitCase {
    const char* name;
    uint32_t start;
    uint32_t wait;
};

TEST(Clock, WaitsLastTheirTimeAcrossTheTickCounterWrap) {
    const WaitCase cases[] = {
        {"plain", 1000, 3000},
        {"starts just before the wrap", 0xFFFFFF00u, 3000},
        {"ends exactly at the wrap", 0xFFFFFFFFu - 2999, 3000},
        {"zero wait", 0xFFFFFFF0u, 0},
    };
    BindClock({VirtualNow, VirtualPause});
    for (const auto& c : cases) {
        g_now = c.start;
        g_pauses = 0;
        BusyWait(c.wait);
        const uint32_t waited = g_now - c.start;
        EXPECT_GE(waited, c.wait) << c.name;
        EXPECT_LT(waited, c.wait + 7) << c.name;
        EXPECT_EQ(g_pauses, (c.wait + 6) / 7) << c.name;
    }
}

TEST(Clock, DeadlineComparesTheUnsignedDifference) {
    EXPECT_FALSE(TicksElapsed(0xFFFFFFF0u, 0x00000010u, 30000));  // 32 ms after a wrap
    EXPECT_TRUE(TicksElapsed(0xFFFFFFF0u, 0x00007520u, 30000));
    EXPECT_FALSE(TicksElapsed(100, 99 + 30000, 30000));
    EXPECT_TRUE(TicksElapsed(100, 100 + 30000, 30000));
}
}  // namespace
