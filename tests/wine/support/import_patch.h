// Points one import of a loaded module at a replacement: the tests' way to watch or fail the
// system calls of the data source (this program's own table: everything in a test program, the
// data source's code included, imports through it) or of a module it loads.
#pragma once
#include <windows.h>

#include <cstddef>

namespace bench {

// Replaces `module`'s import of `function` from `dll` (by name, case-insensitive DLL name) with
// `replacement`; returns the address it held, or null when the module has no such import.
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);
// The same on this program's own import table.
inline void* PatchImport(const char* dll, const char* function, void* replacement) {
    return PatchImport(GetModuleHandleW(nullptr), dll, function, replacement);
}

// PatchImport of this program for a typed function; false when the import was not found.
template <typename Fn>
bool Patch(const char* dll, const char* name, Fn replacement, Fn& real) {
    real = reinterpret_cast<Fn>(PatchImport(dll, name, reinterpret_cast<void*>(replacement)));
    return real != nullptr;
}

// Counts the global memory handles allocated and not yet freed from the first call on (the
// GlobalAlloc and GlobalFree imports); later calls do nothing. False when an import was not found.
bool CountGlobalHandles();
// Handles allocated and not yet freed since CountGlobalHandles.
size_t LiveGlobalHandles();

}  // namespace bench
