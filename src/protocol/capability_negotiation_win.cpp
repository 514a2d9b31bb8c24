// The standard capability path: one value per capability, read, set and reset, through the
// host's global-memory containers.
#include "device/identify.h"
#include "protocol/capability_negotiation.h"
#include "protocol/container_global.h"
#include "protocol/handlers.h"
#include "shared/capability_state.h"
#include "shared/session.h"

namespace {
void Answer(TW_CAPABILITY& cap) {
    // The feeder is asked only when the answer can be given.
    const bool paper = cap.Cap == CAP_FEEDERLOADED && FeederLoadedRefusal() == 0 && FeederHasPaper();
    if (const auto value = CurrentCapabilityValue(cap.Cap, paper)) AnswerOneValue(cap, value->itemType, value->item);
}

void Set(const TW_CAPABILITY& cap) {
    if (const auto read = ReadHostSetValue(cap, SetAcceptsBool(cap.Cap))) SetCapabilityValue(cap.Cap, *read);
}
}  // namespace

void NegotiateCapability() {
    Succeed();
    g_session.conditionCode = TWCC_SUCCESS;
    auto& cap = *static_cast<TW_CAPABILITY*>(g_session.callData);
    switch (g_session.callMsg) {
        case MSG_GET:
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT: Answer(cap); break;
        case MSG_SET: Set(cap); break;
        case MSG_RESET: {
            // A reset whose capability cannot be answered fails and so resets nothing.
            const CapabilityState held = g_caps;
            ResetCapabilityIndexes();
            Answer(cap);
            if (g_session.returnCode != TWRC_SUCCESS) g_caps = held;
            break;
        }
        default: Fail(TWCC_BADPROTOCOL); break;
    }
}
