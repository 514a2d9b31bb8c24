// Host-dependent routing of capability calls, by the host's product name (case-sensitive).
#include <windows.h>

#include <cstring>
#include <iterator>

#include "protocol/capability_state.h"
#include "protocol/handlers.h"
#include "protocol/session.h"
#include "ui/string_ids.h"
#include "ui/strings.h"

namespace {
bool NameIs(const char* name, const char* text) { return std::strcmp(name, text) == 0; }

// The host's name against a string-table text of the current language.
bool NameIsString(const char* name, uint16_t id) {
    const std::wstring wide = LoadText(id);
    if (wide.empty()) return false;
    char text[256] = {};
    if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text, sizeof text - 1, nullptr, nullptr) <= 0) return false;
    return NameIs(name, text);
}
}  // namespace

void RunCapabilityRoute() {
    // The bound host's name was checked for its terminating zero at open.
    const char* name = g_session.appIdentity.ProductName;
    if (NameIs(name, "JASC, Inc.")) g_caps.xferMechIndex = 0;  // this host always starts from native
    if (NameIsString(name, str::kHostPublisher) || NameIs(name, "Microsoft Photo Editor") ||
        NameIs(name, "Xscan Module")) {
        NegotiateCapabilityListed();
    } else {
        NegotiateCapability();
    }
}
