#include "shared/clock.h"

namespace {
// Until a clock is bound, time advances one millisecond per pause, so no wait can hang.
uint32_t g_fallbackTicks = 0;
uint32_t FallbackNow() { return g_fallbackTicks; }
void FallbackPause() { ++g_fallbackTicks; }
ClockBinding g_clock{FallbackNow, FallbackPause};
}  // namespace

void BindClock(const ClockBinding& binding) { g_clock = binding; }
uint32_t TickNow() { return g_clock.now(); }
void ClockPause() { g_clock.pause(); }

bool DeadlinePassed(uint32_t start, uint32_t ms) { return TicksElapsed(start, TickNow(), ms); }

void BusyWaitInRun(WaitRun& run, uint32_t ms) {
    if (run.overrunMs >= ms) {
        run.overrunMs -= ms;
        return;
    }
    const uint32_t owed = ms - run.overrunMs;
    const uint32_t start = TickNow();
    uint32_t now = start;
    while (!TicksElapsed(start, now, owed)) {
        ClockPause();
        now = TickNow();
    }
    run.overrunMs = static_cast<uint32_t>(now - start) - owed;
}

// A wait on its own is a run of one.
void BusyWait(uint32_t ms) {
    WaitRun run{};
    BusyWaitInRun(run, ms);
}
