// The fixed waits with the system's clock bound, as the product runs them: they last their
// time on the tick counter and leave the processor to others while they wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "shared/clock.h"
#include "support/bench.h"

namespace {

// The tick counter steps by 15.6 ms on average (16 or 17 at a time, under Wine as on Windows).
// A wait ends on a reading, so it may overrun by up to a step, and as its start was read up to
// a step late it may also end up to a step early in real time. The process's times count in
// steps of 10 ms or more under Wine: the bounds on processor time leave room for that.
constexpr uint32_t kCounterStepMs = 17;

uint64_t Hundreds(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

// Processor time of the whole process, user and kernel, in milliseconds.
double ProcessorMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1.0;
    return static_cast<double>(Hundreds(kernel) + Hundreds(user)) / 10000.0;
}

double RealMs() {
    LARGE_INTEGER frequency{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct Measure {
    double realMs;
    double processorMs;
    uint32_t counterMs;
};

template <typename Wait>
Measure Timed(Wait wait) {
    const double processor = ProcessorMs();
    const double real = RealMs();
    const uint32_t counter = TickNow();
    wait();
    return {RealMs() - real, ProcessorMs() - processor, TickNow() - counter};
}

class SystemClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(ProcessorMs(), 0.0) << "the process's times cannot be read";
        BindSystemClock();
    }
    void TearDown() override { bench::VirtualClock::Install(); }
};

TEST_F(SystemClockTest, AWaitLastsItsTimeAndLeavesTheProcessorAlone) {
    const Measure m = Timed([] { BusyWait(300); });
    EXPECT_GE(m.counterMs, 300u);
    // A busy machine may wake the thread late: a few counter steps of slack, no more.
    EXPECT_LE(m.counterMs, 300u + 3 * kCounterStepMs);
    EXPECT_GE(m.realMs, 300.0 - kCounterStepMs);
    EXPECT_LT(m.realMs, 1000.0);
    EXPECT_LT(m.processorMs, 40.0) << "a 300 ms wait took " << m.processorMs << " ms of processor time";
}

TEST_F(SystemClockTest, LinePacingKeepsItsTotalAndSleepsBetweenLines) {
    struct Case {
        uint32_t waitMs, count;
    };
    for (const Case c : {Case{7, 40}, Case{11, 25}, Case{2, 100}}) {
        WaitRun run;
        const Measure m = Timed([&] {
            for (uint32_t i = 0; i < c.count; ++i) BusyWaitInRun(run, c.waitMs);
        });
        const uint32_t planned = c.waitMs * c.count;
        EXPECT_GE(m.counterMs, planned) << c.waitMs;
        EXPECT_LE(m.counterMs, planned + 3 * kCounterStepMs) << c.waitMs << " ms waits overran";
        EXPECT_LT(m.processorMs, planned * 0.2) << c.count << " waits of " << c.waitMs << " ms took "
                                                << m.processorMs << " ms of processor time";
    }
}

}  // namespace
