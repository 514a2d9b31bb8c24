/*
 * Binds the clock to Windows' millisecond tick count, which wraps after about 49.7 days.
 */
#include <windows.h>

#include "protocol/clock.h"

namespace {
uint32_t SystemTicks() { return GetTickCount(); }
void YieldProcessor() { Sleep(0); }
}  // namespace

void BindSystemClock() { BindClock({SystemTicks, YieldProcessor}); }
