// The one clock seam: every tick read and every fixed wait goes through here. The product
// binds the system's millisecond tick counter; tests bind a virtual clock that advances
// when it is waited on.
#pragma once
#include <cstdint>

struct ClockBinding {
    uint32_t (*now)();   // milliseconds, wrapping after 2^32
    void (*pause)();     // called between polls of a busy wait; may yield the processor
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
// One pause between two polls of a busy wait.
void ClockPause();
