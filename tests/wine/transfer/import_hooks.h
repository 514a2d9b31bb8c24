// Watches what the program asks of the system through its own import table: live global
// memory handles (GlobalAlloc / GlobalFree) and the busy cursor, which the bitmap filters set
// when they start. Everything in this program, the data source's code included, imports
// through that one table.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>

namespace hooks {

// Installs the hooks once; later calls do nothing. False when an import was not found.
bool Install();
// Global memory handles allocated and not yet freed since the program started.
size_t LiveGlobalHandles();
// Called once, the next time the busy cursor is set while `when` holds; then disarmed.
void OnNextBusyCursor(std::function<bool()> when, std::function<void()> action);
void Disarm();

}  // namespace hooks
