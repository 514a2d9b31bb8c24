// Points one import of this program at a replacement. Everything in a test program, the data
// source's code included, imports through the program's one import table, so a test can watch or
// change what the system gives it.
#pragma once
#include <windows.h>

#include <cstddef>

namespace bench {

// Points this program's import of `function` from `dll` at `replacement`; the previous address,
// or null when there is no such import.
void* PatchImport(const char* dll, const char* function, void* replacement);

// PatchImport for a typed function; false when the import was not found.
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
