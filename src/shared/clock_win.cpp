#include <windows.h>

#include "shared/clock.h"

namespace {
uint32_t SystemTicks() { return GetTickCount(); }
void GiveUpTimeSlice() { Sleep(0); }
}  // namespace

void BindSystemClock() { BindClock({SystemTicks, GiveUpTimeSlice}); }
