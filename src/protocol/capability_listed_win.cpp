// The capability path of the hosts that want lists: enumerations on MSG_GET, single
// values on GETCURRENT and GETDEFAULT, text blocks for author, caption and time.
#include <windows.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "protocol/capability_text.h"
#include "protocol/container_global.h"
#include "protocol/handlers.h"
#include "shared/capability_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

namespace {
constexpr uint32_t kAuthorBlockBytes = 130;
constexpr uint32_t kCaptionBlockBytes = 256;
constexpr uint32_t kTimeBlockBytes = 66;

// Capabilities these hosts are told they cannot use, whatever the MSG.
constexpr TW_UINT16 kRefused[] = {
    ICAP_AUTOBRIGHT, ICAP_BRIGHTNESS, ICAP_CONTRAST, 0x1104, 0x1105, 0x1107, 0x1108, 0x1109, 0x110A, 0x110D,
    0x1110, 0x1111, 0x1112, 0x1113, 0x1114, 0x1116, 0x1117, 0x111A, 0x111B, 0x111C, 0x111D, 0x111E,
    0x1120, 0x1121, 0x1122, 0x1123, 0x1124, 0x1125, 0x1126, 0x1127, 0x1128, 0x112A, 0x112B,
};

std::string NarrowText(uint16_t stringId) { return ToAnsi(LoadText(stringId)); }

std::string TimeText() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return ClassicTimeText({t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

// Answers that do not depend on the MSG; false when the capability is not one of them.
bool AnswerWhateverMsg(TW_CAPABILITY& cap) {
    switch (cap.Cap) {
        case CAP_XFERCOUNT: AnswerOneValue(cap, TWTY_INT16, 0xFFFF); return true;
        case ICAP_COMPRESSION: AnswerOneValue(cap, TWTY_UINT16, 0); return true;
        case ICAP_FILTER: AnswerOneValue(cap, TWTY_UINT16, 3); return true;
        case ICAP_LIGHTSOURCE: AnswerOneValue(cap, TWTY_UINT16, 4); return true;
        case ICAP_PIXELFLAVOR: AnswerOneValue(cap, TWTY_BOOL, 0); return true;
        case CAP_AUTHOR: AnswerTextBlock(cap, kAuthorBlockBytes, NarrowText(str::kAuthor)); return true;
        case CAP_CAPTION: AnswerTextBlock(cap, kCaptionBlockBytes, NarrowText(str::kCaption)); return true;
        case CAP_TIMEDATE: AnswerTextBlock(cap, kTimeBlockBytes, TimeText()); return true;
        default: break;
    }
    if (std::find(std::begin(kRefused), std::end(kRefused), cap.Cap) != std::end(kRefused)) {
        Fail(TWCC_BADVALUE);
        return true;
    }
    return false;
}

struct Listed {
    const ValueTable* table;
    uint8_t current;
    uint32_t defaultValue;
};

// A list whose default is its table's default entry.
Listed WithTableDefault(const ValueTable& table, uint8_t current) {
    return {&table, current, TableValueAt(table, table.defaultIndex)};
}

std::optional<Listed> ListedOf(TW_UINT16 capId) {
    using namespace captable;
    switch (capId) {
        case ICAP_PIXELTYPE: return WithTableDefault(kPixelType, g_caps.pixelTypeIndex);
        case ICAP_UNITS: return WithTableDefault(kUnits, g_caps.unitsIndex);
        case ICAP_XFERMECH: return WithTableDefault(kXferMech, g_caps.xferMechIndex);
        case ICAP_IMAGEFILEFORMAT: return WithTableDefault(kFileFormat, g_caps.fileFormatIndex);
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            // The resolutions' default is the current value.
            return Listed{&kResolution, g_caps.resolutionIndex, TableValueAt(kResolution, g_caps.resolutionIndex)};
        default: return std::nullopt;
    }
}

void AnswerListed(TW_CAPABILITY& cap, const Listed& l) {
    const ValueTable& t = *l.table;
    switch (g_session.callMsg) {
        case MSG_GET: {
            std::array<uint32_t, 16> items{};
            const size_t n = std::min(items.size(), t.values.size());
            std::copy_n(t.values.begin(), n, items.begin());
            AnswerEnumeration(cap, t.itemType, std::span<const uint32_t>(items.data(), n), l.current, t.defaultIndex);
            break;
        }
        case MSG_GETCURRENT: AnswerOneValue(cap, t.itemType, TableValueAt(t, l.current)); break;
        case MSG_GETDEFAULT: AnswerOneValue(cap, t.itemType, l.defaultValue); break;
        // These hosts' SETs are never taken: the source keeps its value, and says so.
        case MSG_SET: g_session.returnCode = TWRC_CHECKSTATUS; break;
        default: break;  // a RESET changes nothing
    }
}

bool Reads(TW_UINT16 msg) { return msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT; }
}  // namespace

void NegotiateCapabilityListed() {
    Succeed();
    if (!StateIn(kState400, kState700)) {
        Fail(TWCC_SEQERROR);
        return;
    }
    g_session.conditionCode = TWCC_SUCCESS;
    auto& cap = *static_cast<TW_CAPABILITY*>(g_session.callData);
    if (AnswerWhateverMsg(cap)) return;
    if (const auto listed = ListedOf(cap.Cap)) {
        AnswerListed(cap, *listed);
    } else if (Reads(g_session.callMsg) || g_session.callMsg == MSG_SET) {
        Fail(TWCC_BADCAP);
    }
}
