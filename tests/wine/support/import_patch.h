// Points one import of a loaded module at a replacement: the tests' way to watch or fail the
// system calls of the data source (this program's own table) or of a module it loads.
#pragma once
#include <windows.h>

namespace bench {

// Replaces `module`'s import of `function` from `dll` (by name, case-insensitive DLL name) with
// `replacement`; returns the address it held, or null when the module has no such import.
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace bench
