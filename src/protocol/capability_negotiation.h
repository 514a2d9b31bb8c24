// The rules of the standard capability path, on the session's records: one value per
// capability. Refusals set the session's codes and change nothing.
#pragma once
#include <cstdint>
#include <optional>

#include "protocol/container.h"
#include "shared/twain.h"

struct OneValueAnswer {
    TW_UINT16 itemType;
    uint32_t item;
};

// Why CAP_FEEDERLOADED cannot be answered now (TWCC_SEQERROR before open, TWCC_BADCAP without a
// feeder), 0 when the feeder may be asked.
uint16_t FeederLoadedRefusal();

// The current value of a capability; empty (codes set) when it is refused. `feederPaper` is the
// feeder's answer, read only for CAP_FEEDERLOADED.
std::optional<OneValueAnswer> CurrentCapabilityValue(TW_UINT16 capId, bool feederPaper);

// Whether a TWTY_BOOL container is taken for the capability's SET.
bool SetAcceptsBool(TW_UINT16 capId);
// The item type a capability answers with, which bounds the values its SET takes; empty for
// capabilities without a value.
std::optional<TW_UINT16> CapabilityItemType(TW_UINT16 capId);
// Applies the host's value of a SET; a value outside the capability's item type is refused.
void SetCapabilityValue(TW_UINT16 capId, const SetValue& value);
