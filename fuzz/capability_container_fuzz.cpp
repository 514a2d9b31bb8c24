// Any bytes as the container of a host's MSG_SET (its kind, the capability, the session's state,
// the fitted feeder and the host's name come first): the decoder reads exactly what the
// container holds and a value it decodes re-encodes to itself; the capability then takes the
// value into its range, where GET reports it, or refuses it with a reason and changes nothing;
// and the value GET reports, sent back, is taken without changing anything.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "protocol/capability_negotiation.h"
#include "protocol/container.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/scan_plan.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"

namespace {

using fuzz::Require;

constexpr TW_UINT16 kCaps[] = {CAP_XFERCOUNT,        ICAP_COMPRESSION,  ICAP_PIXELTYPE,   ICAP_UNITS,
                               ICAP_XFERMECH,        CAP_FEEDERENABLED, CAP_FEEDERLOADED, CAP_AUTOFEED,
                               CAP_INDICATORS,       ICAP_BRIGHTNESS,   ICAP_CONTRAST,    ICAP_FILTER,
                               ICAP_IMAGEFILEFORMAT, ICAP_LIGHTSOURCE,  ICAP_XRESOLUTION, ICAP_YRESOLUTION,
                               ICAP_PIXELFLAVOR,     ICAP_PLANARCHUNKY, ICAP_SUPPORTEDSIZES, CAP_EXTENDEDCAPS,
                               CAP_CLEARPAGE,        CAP_FEEDPAGE,      CAP_REWINDPAGE};
constexpr const char* kHosts[] = {"Generic Host", "iPhoto Plus 4", "Acquire Image Plugin", "JASC, Inc."};
constexpr uint16_t kStates[] = {kState300, kState400, kState500, kState600, kState700};

uint32_t Le(std::span<const uint8_t> b, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// What a SET may change.
struct Records {
    CapabilityState caps;
    uint32_t feederSelected;
    uint8_t source;
    TW_UINT16 pendingCount;
    uint32_t spool;
    bool operator==(const Records& o) const {
        const auto fields = [](const CapabilityState& c) {
            return std::vector<long>{c.xferMechIndex, c.pixelTypeIndex, c.unitsIndex,         c.fileFormatIndex,
                                     c.resolutionIndex, c.supportedSizeIndex, c.brightness, c.contrast,
                                     static_cast<long>(c.autoFeed)};
        };
        return fields(caps) == fields(o.caps) && feederSelected == o.feederSelected &&
               source == o.source && pendingCount == o.pendingCount && spool == o.spool;
    }
};
Records Snapshot() {
    return {g_caps, g_settings.feederSelected, GetScanSource(), g_pendingXfers.Count, g_plan.spoolWholeImage};
}

void RequireInRange() {
    Require(g_caps.xferMechIndex < std::size(captable::kXferMechValues));
    Require(g_caps.pixelTypeIndex < std::size(captable::kPixelTypeValues));
    Require(g_caps.unitsIndex < std::size(captable::kUnitsValues));
    Require(g_caps.fileFormatIndex < std::size(captable::kFileFormatValues));
    Require(g_caps.resolutionIndex < std::size(captable::kResolutionValues));
    Require(g_caps.supportedSizeIndex < std::size(captable::kSupportedSizeValues));
    Require(g_caps.brightness >= -1000 && g_caps.brightness <= 1000);
    Require(g_caps.contrast >= -1000 && g_caps.contrast <= 1000);
    Require(g_pendingXfers.Count != 0);
}

// The decoder reads what the container holds, and nothing when it holds no value it takes.
void Decoder(TW_UINT16 conType, std::span<const uint8_t> block, bool acceptBool, const std::optional<SetValue>& v) {
    const auto itemType = block.size() >= 2 ? static_cast<TW_UINT16>(Le(block, 0, 2)) : TW_UINT16{0};
    bool holds = false;
    uint32_t bytes = 0;
    if (conType == TWON_ONEVALUE) {
        bytes = OneValueItemBytes(itemType, acceptBool);
        holds = bytes != 0 && block.size() >= container::kOneValueBytes;
    } else if (conType == TWON_ENUMERATION) {
        bytes = IntegerItemBytes(itemType);
        const uint64_t count = block.size() >= container::kEnumItemsOffset ? Le(block, 2, 4) : 0;
        holds = bytes != 0 && count != 0 && block.size() >= container::kEnumItemsOffset + count * bytes;
    }
    Require(v.has_value() == holds);
    if (!v) return;
    Require(v->itemType == itemType);

    // Written again in the same kind of container, the value reads back as itself, and the item
    // bytes are the host's.
    const size_t at = conType == TWON_ONEVALUE ? container::kOneValueItemOffset : container::kEnumItemsOffset;
    std::vector<uint8_t> again;
    if (conType == TWON_ONEVALUE) {
        again.assign(container::kOneValueBytes, 0xEE);
        WriteOneValue(again, itemType, v->value);
    } else {
        const uint32_t items[] = {v->value, ~v->value, 7};
        again.assign(EnumerationBlockBytes(itemType, 3), 0xEE);
        Require(again.size() == container::kEnumItemsOffset + 3 * bytes + container::kEnumTrailingBytes);
        WriteEnumeration(again, itemType, items, 2, 1);
        Require(Le(again, container::kEnumNumItemsOffset, 4) == 3 && Le(again, container::kEnumCurrentIndexOffset, 4) == 2 &&
                Le(again, container::kEnumDefaultIndexOffset, 4) == 1);
        // One byte short of its last item, the built list is no list.
        Require(!ReadSetValue(conType, std::span<const uint8_t>(again).first(again.size() - 2), acceptBool));
    }
    Require(std::memcmp(again.data() + at, block.data() + at, bytes) == 0);
    const auto reread = ReadSetValue(conType, again, acceptBool);
    Require(reread && reread->itemType == v->itemType && reread->value == v->value);
}

void Prepare(uint8_t stateByte, uint8_t parts, uint8_t hostByte) {
    g_session = DataSourceSession{};
    g_session.state = kStates[stateByte % std::size(kStates)];
    const char* host = kHosts[hostByte % std::size(kHosts)];
    std::strncpy(g_session.appIdentity.ProductName, host, sizeof g_session.appIdentity.ProductName - 1);
    if (hostByte & 0x10) std::strcpy(g_session.appIdentity.ProductFamily, "Adobe PageMaker");
    ApplySettingsStartValues();
    g_settings.feederPresent = parts & 1;
    g_settings.feederSelected = g_settings.feederPresent && (parts & 2);
    SetScanSource(g_settings.feederSelected ? 3 : 0);
    ResetCapabilityDefaults();
    g_caps.resolutionIndex = static_cast<uint8_t>((parts >> 2) % std::size(captable::kResolutionValues));
    g_caps.autoFeed = (parts >> 5) & 1;
    g_pendingXfers.Count = 0xFFFF;
    g_plan = ScanPlan{};
}

bool Set(TW_UINT16 capId, const SetValue& v) {
    Succeed();
    g_session.conditionCode = TWCC_SUCCESS;
    SetCapabilityValue(capId, v);
    return g_session.returnCode == TWRC_SUCCESS && g_session.conditionCode == TWCC_SUCCESS;
}

// Capabilities whose GET reports the value a SET took.
bool ReportsSetValue(TW_UINT16 capId) {
    switch (capId) {
        case ICAP_PIXELTYPE:
        case ICAP_IMAGEFILEFORMAT:
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST:
        case ICAP_COMPRESSION:
        case ICAP_FILTER:
        case ICAP_LIGHTSOURCE: return true;
        default: return false;
    }
}

void Capability(TW_UINT16 capId, const SetValue& v) {
    const Records before = Snapshot();
    const bool taken = Set(capId, v);
    RequireInRange();
    if (g_session.returnCode == TWRC_FAILURE) {
        // A refusal says why, and only the feeder rows and the memory-only host change anything.
        Require(g_session.conditionCode == TWCC_BADVALUE || g_session.conditionCode == TWCC_BADCAP ||
                g_session.conditionCode == TWCC_SEQERROR);
        const bool mayChange = capId == CAP_FEEDERENABLED || capId == CAP_AUTOFEED || capId == ICAP_XFERMECH;
        if (!mayChange) Require(Snapshot() == before);
    }
    // A value wider than the capability's type is refused.
    if (const auto own = CapabilityItemType(capId); own && !v.FitsItemType(*own)) {
        const TW_UINT16 why = g_session.state < kState400 ? TWCC_SEQERROR : TWCC_BADVALUE;  // before open: any SET
        Require(!taken && g_session.conditionCode == why && Snapshot() == before);
    }
    if (taken && ReportsSetValue(capId)) {
        Succeed();
        const auto answer = CurrentCapabilityValue(capId, false);
        Require(answer && static_cast<uint16_t>(answer->item) == v.low16());
    }
    if (taken && capId == CAP_XFERCOUNT) Require(g_pendingXfers.Count == v.low16());
}

// The value GET reports, in the container GET builds, set again: taken, and nothing changes.
void GetThenSet(TW_UINT16 capId) {
    switch (capId) {
        case CAP_FEEDERENABLED:  // reports the feeder fitted, sets the feeder chosen
        case CAP_FEEDERLOADED:  // read-only
        case CAP_AUTOFEED:      // GET clears it
        case ICAP_PLANARCHUNKY:  // reports what is delivered, sets the route
        case CAP_INDICATORS:
        case ICAP_PIXELFLAVOR: return;
        default: break;
    }
    if (capId == ICAP_XFERMECH && HostFamilyIs("Adobe PageMaker")) return;  // refused whatever it asks
    if (capId == CAP_XFERCOUNT && g_pendingXfers.Count != 0xFFFF) return;  // reports -1 whatever was set
    Succeed();
    const auto answer = CurrentCapabilityValue(capId, false);
    if (!answer) return;
    uint8_t block[container::kOneValueBytes];
    WriteOneValue(block, answer->itemType, answer->item);
    const auto v = ReadSetValue(TWON_ONEVALUE, block, SetAcceptsBool(capId));
    Require(v.has_value());
    const Records before = Snapshot();
    Set(capId, *v);
    // Before the source is open every SET is out of sequence; after, the value it reports is taken.
    if (g_session.state < kState400) {
        Require(g_session.returnCode == TWRC_FAILURE && g_session.conditionCode == TWCC_SEQERROR);
    } else {
        Require(g_session.returnCode != TWRC_FAILURE);
    }
    Require(Snapshot() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const TW_UINT16 conType = static_cast<TW_UINT16>(data[0] & 1 ? TWON_ONEVALUE : data[0] & 2 ? TWON_ENUMERATION : data[0]);
    const TW_UINT16 capId = data[1] < 0xF0 ? kCaps[data[1] % std::size(kCaps)] : static_cast<TW_UINT16>(data[1] << 8 | data[2]);
    Prepare(data[2], data[3], data[4]);
    const std::span<const uint8_t> block(data + 5, size - 5);

    const bool acceptBool = SetAcceptsBool(capId);
    const auto v = ReadSetValue(conType, block, acceptBool);
    Decoder(conType, block, acceptBool, v);
    if (v) Capability(capId, *v);
    GetThenSet(capId);

    // MSG_RESET: every index back to its table's default at once.
    ResetCapabilityIndexes();
    Require(g_caps.xferMechIndex == captable::kXferMech.defaultIndex && g_caps.pixelTypeIndex == captable::kPixelType.defaultIndex &&
            g_caps.unitsIndex == captable::kUnits.defaultIndex && g_caps.fileFormatIndex == captable::kFileFormat.defaultIndex &&
            g_caps.resolutionIndex == captable::kResolution.defaultIndex &&
            g_caps.supportedSizeIndex == captable::kSupportedSize.defaultIndex);
    return 0;
}
