// The one clock seam: every tick read and every fixed wait goes through here. The product
// binds the system's millisecond tick counter; tests bind a virtual clock that advances
// when it is waited on.
#pragma once
#include <cstdint>

struct ClockBinding {
    uint32_t (*now)();   // milliseconds, wrapping after 2^32
    void (*pause)();     // called between polls of a wait; the system's binding sleeps
};

void BindClock(const ClockBinding& binding);
// Binds the system's tick counter (Windows build; the module's start-up calls it).
void BindSystemClock();
uint32_t TickNow();

// True once `ms` milliseconds have passed since `start`. Compares the unsigned difference,
// so the counter's wrap never makes a wait endless or instant.
inline bool TicksElapsed(uint32_t start, uint32_t now, uint32_t ms) {
    return static_cast<uint32_t>(now - start) >= ms;
}
bool DeadlinePassed(uint32_t start, uint32_t ms);

// Busy wait without message processing.
void BusyWait(uint32_t ms);

// A run of busy waits of one length, as the pacing of a scan's lines makes them. A wait ends
// on the first reading at or past its end, so on a counter that steps by more than a
// millisecond (the system's steps by about 16) each wait overruns by up to a step, and waits
// that follow each other overrun by almost a whole step each. The run keeps what its waits
// overran and takes it off the next ones, so n waits take n x ms on the counter, whatever its
// step. A new run starts with nothing overrun.
struct WaitRun {
    uint32_t overrunMs = 0;
};
void BusyWaitInRun(WaitRun& run, uint32_t ms);
// One pause between two polls of a busy wait.
void ClockPause();
