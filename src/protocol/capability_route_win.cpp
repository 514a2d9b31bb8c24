// Host-dependent routing of capability calls, by the host's product name.
#include "protocol/handlers.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/string_ids.h"

void RunCapabilityRoute() {
    if (HostNameIs("JASC, Inc.")) g_caps.xferMechIndex = 0;  // this host always starts from native
    if (HostNameIsText(str::kHostPublisher) || HostNameIs("Microsoft Photo Editor") || HostNameIs("Xscan Module")) {
        NegotiateCapabilityListed();
    } else {
        NegotiateCapability();
    }
}
