#include <windows.h>

#include "shared/clock.h"

namespace {
uint32_t SystemTicks() { return GetTickCount(); }
// A wait sleeps between its readings instead of spinning. The tick counter moves on only at
// the system's timer tick, and a sleep of 1 ms ends at the next one, so sleeping cannot make
// a wait end on a later reading than spinning would; a run of waits takes any overrun off the
// next ones.
void SleepToNextTick() { Sleep(1); }
}  // namespace

void BindSystemClock() { BindClock({SystemTicks, SleepToNextTick}); }
