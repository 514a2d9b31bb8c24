// What the C++ runtime inside a module holds for as long as the module is loaded.
#pragma once

// Called by a module's entry after the runtime's own unload work (when a program unloads the
// module while it keeps running): frees the runtime's reserve for exceptions and its static
// locks, which nothing else frees before the module goes (src/shared/module_runtime_win.cpp).
void ReleaseRuntimeAfterUnload();
