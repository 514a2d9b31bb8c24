// The per-session values every successful open starts from.
#include <windows.h>

#include <string>

#include "acquire/transfer_engine.h"
#include "protocol/open_close.h"
#include "protocol/session_defaults.h"
#include "shared/capability_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "shared/transfer_setup.h"

std::string MakeTransferFileName() {
    wchar_t dir[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(256, dir);
    if (n == 0 || n > 256) return {};
    wchar_t unique[MAX_PATH + 1] = {};
    if (GetTempFileNameW(dir, L"TAVRIN", 0, unique) == 0) return {};
    DeleteFileW(unique);  // the name is what is wanted, not the file the system made
    return ToAnsi(WithExtension(unique, LoadText(str::kTransferFileExtension)));
}

void ResetSessionDefaults() {
    ResetTransferSetupDefaults(MakeTransferFileName().c_str());
    g_memXfer = TW_IMAGEMEMXFER{};
    ResetCapabilityDefaults();
    g_session.scannerWindow = nullptr;
}
