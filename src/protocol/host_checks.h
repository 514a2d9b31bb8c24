// Checks of the structures a host hands to DS_Entry, before any handler reads them. Platform-
// free: the routing table (entry_win.cpp) and the strip handler (transfer_handlers_win.cpp) call
// them, and the native build fuzzes them.
#pragma once
#include <cstdint>

#include "shared/twain.h"

// True when a fixed text field of `size` bytes holds its terminating zero.
bool FieldTerminated(const char* field, uint32_t size);
// Every text field of an identity ends inside the field: the host's identity is kept and
// compared as text for the whole session.
bool IdentityTerminated(const TW_IDENTITY& identity);
// The file name of a file set-up ends inside its field.
bool FileSetupTerminated(const TW_SETUPFILEXFER& setup);

// How the host's buffer of one memory strip is reached: its own pointer (flags APPOWNS with
// POINTER, the pointer set) or its handle, locked for the call (APPOWNS with HANDLE). Any other
// buffer is none the data source could write to.
enum class StripBufferKind { kPointer, kHandle, kRefused };
StripBufferKind StripBufferKindOf(const TW_MEMORY& memory);
