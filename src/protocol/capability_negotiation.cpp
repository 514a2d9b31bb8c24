// The rules of the standard capability path: the current value of each capability and what
// a host's value does to the records. The containers are the Windows shell's
// (capability_negotiation_win.cpp).
#include "protocol/capability_negotiation.h"

#include "acquire/scan_start.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/scan_plan.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"

uint16_t FeederLoadedRefusal() {
    // Asking the feeder takes a bound driver, which only an open session has.
    if (g_session.state < kState400) return TWCC_SEQERROR;
    if (!g_settings.feederPresent) return TWCC_BADCAP;
    return 0;
}

namespace {
constexpr uint8_t kSourceReflective = 0;
constexpr uint8_t kSourceFeeder = 3;
constexpr int16_t kToneLimit = 1000;

uint32_t Fix32Item(int16_t whole) { return static_cast<uint16_t>(whole); }  // fraction 0

// Capabilities whose value is fixed: a SET of the same value is accepted.
std::optional<OneValueAnswer> FixedValue(TW_UINT16 capId) {
    switch (capId) {
        case ICAP_COMPRESSION: return OneValueAnswer{TWTY_UINT16, 0};
        case CAP_INDICATORS: return OneValueAnswer{TWTY_BOOL, 0};
        case ICAP_FILTER: return OneValueAnswer{TWTY_UINT16, 3};  // none
        case ICAP_LIGHTSOURCE: return OneValueAnswer{TWTY_UINT16, 4};  // white
        case ICAP_PIXELFLAVOR: return OneValueAnswer{TWTY_BOOL, 0};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<OneValueAnswer> CurrentCapabilityValue(TW_UINT16 capId, bool feederPaper) {
    if (const auto fixed = FixedValue(capId)) return fixed;
    // The item type of every answer is the one SETs are checked against.
    const auto OwnType = [](TW_UINT16 id) { return *CapabilityItemType(id); };
    switch (capId) {
        case CAP_XFERCOUNT: return OneValueAnswer{OwnType(capId), 0xFFFF};  // -1
        case ICAP_PIXELTYPE:
            return OneValueAnswer{OwnType(capId), TableValueAt(captable::kPixelType, g_caps.pixelTypeIndex)};
        case ICAP_UNITS: return OneValueAnswer{OwnType(capId), TableValueAt(captable::kUnits, g_caps.unitsIndex)};
        case ICAP_XFERMECH:
            return OneValueAnswer{OwnType(capId), TableValueAt(captable::kXferMech, g_caps.xferMechIndex)};
        case CAP_FEEDERENABLED: return OneValueAnswer{OwnType(capId), g_settings.feederPresent ? 1u : 0u};
        case CAP_FEEDERLOADED:
            if (const uint16_t refusal = FeederLoadedRefusal()) {
                Fail(refusal);
                return std::nullopt;
            }
            g_session.feederLoadedAsked = 1;
            return OneValueAnswer{OwnType(capId), feederPaper ? 1u : 0u};
        case CAP_AUTOFEED:
            g_caps.autoFeed = 0;
            return OneValueAnswer{OwnType(capId), 0};
        case ICAP_BRIGHTNESS: return OneValueAnswer{OwnType(capId), Fix32Item(g_caps.brightness)};
        case ICAP_CONTRAST: return OneValueAnswer{OwnType(capId), Fix32Item(g_caps.contrast)};
        case ICAP_IMAGEFILEFORMAT:
            return OneValueAnswer{OwnType(capId), TableValueAt(captable::kFileFormat, g_caps.fileFormatIndex)};
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            return OneValueAnswer{OwnType(capId), TableValueAt(captable::kResolution, g_caps.resolutionIndex)};
        case ICAP_PLANARCHUNKY: return OneValueAnswer{OwnType(capId), 0};  // chunky: what is delivered
        case ICAP_SUPPORTEDSIZES:
            return OneValueAnswer{OwnType(capId), TableValueAt(captable::kSupportedSize, g_caps.supportedSizeIndex)};
        default:
            Fail(TWCC_BADCAP);
            return std::nullopt;
    }
}

namespace {
constexpr uint16_t kTwssNone = 0;   // no fixed page size: the layout frames the scan
constexpr uint16_t kTwpcChunky = 0;

// The source took another value than the one asked for; the host reads it back.
void TookOtherValue() { g_session.returnCode = TWRC_CHECKSTATUS; }

int SetIndex(const ValueTable& table, uint16_t v, uint8_t& index) {
    const auto found = TableIndexOf(table, v);
    if (!found) {
        Fail(TWCC_BADVALUE);
        return 0;
    }
    index = *found;
    return 1;
}

// The layout frame, the resolutions and the image information are inches and dots per inch
// throughout; another unit would be kept and then ignored, so only inches are accepted.
void SetUnits(uint16_t v) {
    if (v != TWUN_INCHES) {
        Fail(TWCC_BADVALUE);
        return;
    }
    SetIndex(captable::kUnits, v, g_caps.unitsIndex);
}

// Palette images are scanned and delivered as grey.
void SetPixelType(uint16_t v) {
    if (!SetIndex(captable::kPixelType, v, g_caps.pixelTypeIndex)) return;
    if (v == TWPT_PALETTE) {
        g_caps.pixelTypeIndex = *TableIndexOf(captable::kPixelType, TWPT_GRAY);
        TookOtherValue();
    }
}

void SetXferMech(uint16_t v) {
    const bool listed = TableIndexOf(captable::kXferMech, v).has_value();
    constexpr uint8_t kMemoryIndex = 2;
    if (HostNameIs("iPhoto Plus 4")) {
        g_caps.xferMechIndex = kMemoryIndex;  // this host gets memory transfer, whatever it asks
        if (v == TWSX_NATIVE || !listed) {
            Fail(TWCC_BADVALUE);
        } else if (v != TWSX_MEMORY) {
            TookOtherValue();
        }
        return;
    }
    if (HostFamilyIs("Adobe PageMaker")) {
        if (HostNameIs("Acquire Image Plugin") && listed) {
            g_caps.xferMechIndex = kMemoryIndex;
            if (v != TWSX_MEMORY) TookOtherValue();
        } else {
            Fail(TWCC_BADVALUE);
        }
        return;
    }
    SetIndex(captable::kXferMech, v, g_caps.xferMechIndex);
}

// Files are written as TIFF or BMP; another format would stop every scan at its disk check.
void SetFileFormat(uint16_t v) {
    if (v != TWFF_TIFF && v != TWFF_BMP) {
        Fail(TWCC_BADVALUE);
        return;
    }
    SetIndex(captable::kFileFormat, v, g_caps.fileFormatIndex);
}

void SetFeederEnabled(uint16_t v) {
    if (!g_settings.feederPresent) {
        g_settings.feederSelected = 0;
        SetScanSource(kSourceReflective);
        Fail(TWCC_BADCAP);
        return;
    }
    if (g_session.state == kState400) {
        g_settings.feederSelected = v != 0 ? 1 : 0;
        SetScanSource(v != 0 ? kSourceFeeder : kSourceReflective);
    } else if (g_session.state >= kState500) {
        Fail(TWCC_SEQERROR);
    }
}

void SetAutoFeed(uint16_t v) {
    if (!g_settings.feederInUse()) {
        g_caps.autoFeed = 0;
        Fail(TWCC_BADCAP);
        return;
    }
    if (g_session.state >= kState500) {
        Fail(TWCC_SEQERROR);
        return;
    }
    // The feeder goes on while it holds paper whatever the host sets; the value stays the 0
    // that GET answers.
    g_caps.autoFeed = 0;
    if (v != 0) TookOtherValue();
}

void SetTone(int16_t v, int16_t& target) {
    if (v < -kToneLimit || v > kToneLimit) {
        Fail(TWCC_BADVALUE);
        return;
    }
    target = v;
}

// The source keeps -1 (as many images as it has: one a scan, a batch's jobs, the feeder's
// pages); the pending count is the source's own at every DAT_PENDINGXFERS. A count of one or
// more is therefore not taken; 0 or below -1 asks for nothing.
void SetTransferCount(int16_t v) {
    if (v == 0 || v < -1) {
        Fail(TWCC_BADVALUE);
        return;
    }
    if (v != -1) TookOtherValue();
}

// Images are always delivered chunky; the route of the spool follows the filter at every plan.
void SetPlanarChunky(uint16_t v) {
    if (!StateIn(kState400, kState500)) {
        Fail(TWCC_SEQERROR);
        return;
    }
    if (v != kTwpcChunky) Fail(TWCC_BADVALUE);
}

// A page size acts only for the host that asks the companion's preview by it; for every
// other host the layout alone frames the scan.
void SetSupportedSize(uint16_t v) {
    const bool acts = v == kTwssNone || (v == kPanelOfficePageSize && HostNameIs(kPanelOfficeHost));
    if (!acts) {
        Fail(TWCC_BADVALUE);
        return;
    }
    g_caps.supportedSizeIndex = *TableIndexOf(captable::kSupportedSize, v);
}

// Values that only the scan without user interface reads: while the source shows its own
// window (or the companion's) the user's settings make every scan instead.
bool OnlyTheScanWithoutUIReads(TW_UINT16 capId) {
    switch (capId) {
        case ICAP_PIXELTYPE:
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST:
        case ICAP_SUPPORTEDSIZES: return true;
        default: return false;
    }
}

// FIX32 values are taken by their whole part; a fraction is dropped.
bool HasFraction(const SetValue& value) { return value.itemType == TWTY_FIX32 && (value.value >> 16) != 0; }

}  // namespace

bool SetAcceptsBool(TW_UINT16 capId) { return capId == CAP_FEEDERENABLED || capId == CAP_AUTOFEED; }

std::optional<TW_UINT16> CapabilityItemType(TW_UINT16 capId) {
    if (const auto fixed = FixedValue(capId)) return fixed->itemType;
    switch (capId) {
        case CAP_XFERCOUNT: return TWTY_INT16;
        case ICAP_PIXELTYPE:
        case ICAP_UNITS:
        case ICAP_XFERMECH:
        case ICAP_IMAGEFILEFORMAT:
        case ICAP_PLANARCHUNKY:
        case ICAP_SUPPORTEDSIZES: return TWTY_UINT16;
        case CAP_FEEDERENABLED:
        case CAP_FEEDERLOADED:
        case CAP_AUTOFEED: return TWTY_BOOL;
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST:
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION: return TWTY_FIX32;
        default: return std::nullopt;
    }
}

void SetCapabilityValue(TW_UINT16 capId, const SetValue& value) {
    // Every value is set anew when the source opens: a SET before that has nothing to act on.
    if (g_session.state < kState400) {
        Fail(TWCC_SEQERROR);
        return;
    }
    if (g_session.state >= kState500 && g_session.showUserInterface && OnlyTheScanWithoutUIReads(capId)) {
        Fail(TWCC_SEQERROR);
        return;
    }
    // Every rule below compares 16 bits; a wider value that is no value of the capability's
    // own type would otherwise pass as whatever its low half happens to be.
    if (const auto ownType = CapabilityItemType(capId); ownType && !value.FitsItemType(*ownType)) {
        Fail(TWCC_BADVALUE);
        return;
    }
    const uint16_t v = value.low16();
    if (const auto fixed = FixedValue(capId)) {
        // The value it has anyway: the host gets what it asked for.
        if (v != static_cast<uint16_t>(fixed->item)) Fail(TWCC_BADVALUE);
        else if (HasFraction(value)) TookOtherValue();
        return;
    }
    switch (capId) {
        case CAP_XFERCOUNT: SetTransferCount(value.signed16()); break;
        case ICAP_PIXELTYPE: SetPixelType(v); break;
        case ICAP_UNITS: SetUnits(v); break;
        case ICAP_IMAGEFILEFORMAT: SetFileFormat(v); break;
        case ICAP_XFERMECH: SetXferMech(v); break;
        case CAP_FEEDERENABLED: SetFeederEnabled(v); break;
        case CAP_AUTOFEED: SetAutoFeed(v); break;
        case CAP_FEEDERLOADED: Fail(TWCC_BADVALUE); break;  // read-only: the feeder says
        case ICAP_BRIGHTNESS: SetTone(value.signed16(), g_caps.brightness); break;
        case ICAP_CONTRAST: SetTone(value.signed16(), g_caps.contrast); break;
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION: SetIndex(captable::kResolution, v, g_caps.resolutionIndex); break;
        case ICAP_PLANARCHUNKY: SetPlanarChunky(v); break;
        case ICAP_SUPPORTEDSIZES: SetSupportedSize(v); break;
        default: Fail(TWCC_BADCAP); break;
    }
    if (g_session.returnCode == TWRC_SUCCESS && HasFraction(value)) TookOtherValue();
}
