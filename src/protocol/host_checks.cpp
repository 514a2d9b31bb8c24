/*
 * Checks host structures without changing them: text fields are searched for a zero strictly
 * within their size, and strip buffers are sorted by their flags.
 */
#include "protocol/host_checks.h"

bool FieldTerminated(const char* field, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        if (field[i] == '\0') return true;
    }
    return false;
}

bool IdentityTerminated(const TW_IDENTITY& id) {
    return FieldTerminated(id.Version.Info, sizeof id.Version.Info) &&
           FieldTerminated(id.Manufacturer, sizeof id.Manufacturer) &&
           FieldTerminated(id.ProductFamily, sizeof id.ProductFamily) &&
           FieldTerminated(id.ProductName, sizeof id.ProductName);
}

bool FileSetupTerminated(const TW_SETUPFILEXFER& setup) { return FieldTerminated(setup.FileName, sizeof setup.FileName); }

StripBufferKind StripBufferKindOf(const TW_MEMORY& memory) {
    constexpr TW_UINT32 kAppOwnsPointer = TWMF_APPOWNS | TWMF_POINTER;
    constexpr TW_UINT32 kAppOwnsHandle = TWMF_APPOWNS | TWMF_HANDLE;
    // Flags must match exactly, so a buffer marked both pointer and handle is refused. Only the
    // pointer kind is tested for null here.
    if (memory.Flags == kAppOwnsHandle) return StripBufferKind::kHandle;
    if (memory.Flags == kAppOwnsPointer && memory.TheMem != nullptr) return StripBufferKind::kPointer;
    return StripBufferKind::kRefused;
}
