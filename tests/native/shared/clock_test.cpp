/*
 * Runs the waiting and deadline functions against simulated tick counters, so no test spends real
 * time. `BindClock` installs a pair of functions, one reading the counter and one that moves it
 * forward on each pause, and must be called before a wait. The tests then check how far the
 * simulated time advanced, including across the 32-bit wrap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "shared/clock.h"

namespace {
uint32_t g_now = 0;
uint32_t g_pauses = 0;
uint32_t VirtualNow() { return g_now; }
// Seven does not divide 3000, so a wait has to overshoot: 429 pauses make 3003 ms.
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
        // Unsigned subtraction stays right over the wrap: the third case starts 3000 ms before
        // zero.
        const uint32_t waited = g_now - c.start;
        EXPECT_GE(waited, c.wait) << c.name;
        EXPECT_LT(waited, c.wait + 7) << c.name;
        EXPECT_EQ(g_pauses, (c.wait + 6) / 7) << c.name;
    }
}

// A counter that is read in steps of `g_counterStep` ms while time goes on by 1 ms a pause.
uint32_t g_fine = 0;
uint32_t g_counterStep = 1;
// Rounds down to a step, so time 1005 reads as 992 with 16 ms steps.
uint32_t SteppedNow() { return g_fine - g_fine % g_counterStep; }
void FinePause() { ++g_fine; }

TEST(Clock, WaitsOfARunAddUpToTheirLengthOnASteppingCounter) {
    struct Case {
        const char* name;
        uint32_t counterStep, start, wait, count;
    };
    const Case cases[] = {
        {"34 ms waits, 16 ms steps", 16, 1005, 34, 200},
        {"waits shorter than a step", 16, 1000, 11, 200},
        {"waits of whole steps", 16, 1000, 32, 50},
        {"millisecond counter", 1, 1000, 34, 50},
        {"across the wrap", 16, 0xFFFFFF00u, 17, 100},
        {"zero waits", 16, 1003, 0, 10},
    };
    BindClock({SteppedNow, FinePause});
    for (const auto& c : cases) {
        g_counterStep = c.counterStep;
        g_fine = c.start;
        // A fresh run per case, because it carries the overrun from one wait to the next. Without
        // that carry, 34 ms waits on 16 ms steps would tend towards 48 ms each instead of
        // totalling 6800 ms over 200.
        WaitRun run;
        for (uint32_t i = 0; i < c.count; ++i) BusyWaitInRun(run, c.wait);
        // Subtracted unsigned for the wrap, then widened so that the difference from the plan may
        // be negative.
        const int64_t took = static_cast<uint32_t>(g_fine - c.start);
        const int64_t planned = int64_t{c.wait} * c.count;
        EXPECT_LE(std::abs(took - planned), int64_t{c.counterStep}) << c.name << ": took " << took;
        EXPECT_LT(run.overrunMs, c.counterStep) << c.name;
    }
}

// The limit itself counts as elapsed: from 100, a reading of 30099 is 29999 ms and too early,
// while 30100 is enough.
TEST(Clock, DeadlineComparesTheUnsignedDifference) {
    EXPECT_FALSE(TicksElapsed(0xFFFFFFF0u, 0x00000010u, 30000));  // 32 ms after a wrap
    EXPECT_TRUE(TicksElapsed(0xFFFFFFF0u, 0x00007520u, 30000));
    EXPECT_FALSE(TicksElapsed(100, 99 + 30000, 30000));
    EXPECT_TRUE(TicksElapsed(100, 100 + 30000, 30000));
}
}  // namespace
