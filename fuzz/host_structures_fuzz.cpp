// Any bytes as a run of host calls with the structures a host hands to DS_Entry, in any session
// state: the identities of MSG_OPENDS, file set-ups, image layouts, the status and memory set-up
// requests and the memory descriptor of a strip. The checks before the handlers refuse what is
// not terminated text; a refused call says why and changes nothing; an accepted one keeps what it
// promises (the stored file name is text, the format is one the writers write, the layout becomes
// a window on the bed, the status is reported once, the buffer sizes hold a strip, and the bound
// host is recognised by its own name and no other).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "device/identify_rules.h"
#include "protocol/control_ops.h"
#include "protocol/handlers.h"
#include "protocol/host_checks.h"
#include "shared/capability_state.h"
#include "shared/host_name.h"
#include "shared/scan_plan.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"

namespace {

using fuzz::Require;

using Calls = fuzz::Input;  // the host's calls, in order

constexpr uint16_t kStates[] = {kState300, kState400, kState500, kState600, kState700};

template <size_t N>
bool Text(const char (&field)[N]) {
    return strnlen(field, N) < N;
}

void Begin(uint16_t state) {
    g_session.state = state;
    Succeed();
    g_session.conditionCode = TWCC_SUCCESS;
}
bool Refused() { return g_session.returnCode == TWRC_FAILURE; }

void Identities(Calls& in) {
    auto origin = in.take<TW_IDENTITY>();
    const auto own = in.take<TW_IDENTITY>();
    const bool accepted = IdentityTerminated(origin) && IdentityTerminated(own);
    Require(accepted == (Text(origin.Version.Info) && Text(origin.Manufacturer) && Text(origin.ProductFamily) &&
                         Text(origin.ProductName) && Text(own.Version.Info) && Text(own.Manufacturer) &&
                         Text(own.ProductFamily) && Text(own.ProductName)));
    if (!accepted) return;
    BindHost(origin);
    Require(!ForeignOrigin(origin));
    TW_IDENTITY other = origin;
    ++other.Id;
    Require(ForeignOrigin(other));
    // The host is known by its own names, compared whole and case-sensitively.
    const std::string name = origin.ProductName, family = origin.ProductFamily;
    Require(HostNameIs(name.c_str()) && HostFamilyIs(family.c_str()));
    for (const char* known : {"JASC, Inc.", "iPhoto Plus 4", "Acquire Image Plugin", "Panel Office", "Microsoft Photo Editor"}) {
        Require(HostNameIs(known) == (name == known));
    }
    Require(HostFamilyIs("Adobe PageMaker") == (family == "Adobe PageMaker"));
    if (!name.empty()) Require(!HostNameIs(name.substr(0, name.size() - 1).c_str()));
    UnbindHost();
}

void FileSetup(Calls& in, uint16_t state) {
    auto host = in.take<TW_SETUPFILEXFER>();
    const TW_SETUPFILEXFER before = g_currentFileSetup;
    const uint8_t formatBefore = g_caps.fileFormatIndex;
    Begin(state);
    g_session.callData = &host;
    // The dispatcher checks the name before the handler reads it.
    if (!FileSetupTerminated(host)) {
        Require(!Text(host.FileName));
        return;
    }
    SetFileXferSetup();
    if (Refused()) {
        Require(g_session.conditionCode == (StateIn(kState400, kState600) ? TWCC_BADVALUE : TWCC_SEQERROR));
        Require(std::memcmp(&g_currentFileSetup, &before, sizeof before) == 0 && g_caps.fileFormatIndex == formatBefore);
        return;
    }
    Require(StateIn(kState400, kState600) && (host.Format == TWFF_TIFF || host.Format == TWFF_BMP));
    Require(std::memcmp(&g_currentFileSetup, &host, sizeof host) == 0);
    TW_SETUPFILEXFER answer{};
    g_session.callData = &answer;
    GetFileXferSetup();
    Require(!Refused() && answer.Format == host.Format && std::strcmp(answer.FileName, host.FileName) == 0);
}

void ResetFileSetup(uint16_t state) {
    TW_SETUPFILEXFER answer{};
    const TW_SETUPFILEXFER before = g_currentFileSetup;
    Begin(state);
    g_session.callData = &answer;
    ResetFileXferSetup();
    if (Refused()) {
        Require(state != kState400 && g_session.conditionCode == TWCC_SEQERROR &&
                std::memcmp(&g_currentFileSetup, &before, sizeof before) == 0);
        return;
    }
    Require(std::memcmp(&answer, &g_defaultFileSetup, sizeof answer) == 0 &&
            TableValueAt(captable::kFileFormat, g_caps.fileFormatIndex) == g_defaultFileSetup.Format);
}

void Layout(Calls& in, uint16_t state) {
    auto host = in.take<TW_IMAGELAYOUT>();
    const TW_IMAGELAYOUT before = g_currentLayout;
    Begin(state);
    g_session.callData = &host;
    SetImageLayout();
    if (Refused()) {
        // Out of sequence, or a frame that leaves nothing of the bed to scan.
        Require(g_session.conditionCode == (state == kState400 ? TWCC_BADVALUE : TWCC_SEQERROR) &&
                std::memcmp(&g_currentLayout, &before, sizeof before) == 0);
    } else {
        // The frame kept is the host's unless it had to change, and then the answer says so.
        const bool changed = std::memcmp(&g_currentLayout.Frame, &host.Frame, sizeof host.Frame) != 0;
        Require(changed == (g_session.returnCode == TWRC_CHECKSTATUS));
        Require(state == kState400);
        TW_IMAGELAYOUT answer{};
        g_session.callData = &answer;
        GetImageLayout();
        Require(!Refused() && std::memcmp(&answer, &g_currentLayout, sizeof answer) == 0);
    }
    // Whatever is stored, the scan without user interface makes a window on the bed of it.
    const WindowFrame w = LayoutToWindow(g_currentLayout.Frame);
    Require(w.left <= w.right && w.right <= kBedWidthUnits && w.top <= w.bottom && w.bottom <= kBedLengthUnits);
}

void Status(Calls& in, uint16_t state) {
    const uint16_t pending = in.take<uint16_t>();
    TW_STATUS answer{0xEEEE, 0xEEEE};
    Begin(state);
    g_session.conditionCode = pending;
    g_session.callData = &answer;
    GetStatus();
    if (Refused()) {
        Require(!StateIn(kState400, kState700) && g_session.conditionCode == TWCC_SEQERROR && answer.ConditionCode == 0xEEEE);
        return;
    }
    Require(answer.ConditionCode == pending && g_session.conditionCode == TWCC_SUCCESS);
}

void MemorySetup(Calls& in, uint16_t state) {
    g_plan.interpolating = in.u8() & 1;
    g_plan.deliveredBytesPerRow = in.take<uint32_t>();
    g_settings.scanMode = static_cast<uint16_t>(kModeLineArt + in.u8() % 4);
    g_settings.dpiScale = in.u8() % 6;
    TW_SETUPMEMXFER answer{};
    Begin(state);
    g_session.callData = &answer;
    GetMemXferSetup();
    if (Refused()) {
        Require(!StateIn(kState400, kState600) && g_session.conditionCode == TWCC_SEQERROR);
        return;
    }
    Require(answer.MinBufSize >= kMemXferMinimum && answer.MinBufSize <= answer.MaxBufSize &&
            answer.Preferred == answer.MaxBufSize);
    if (state == kState600) {
        const uint64_t strip = uint64_t{StripRowsNeeded(g_plan, g_settings.scanMode, g_settings.dpiScale)} *
                               g_plan.deliveredBytesPerRow;
        Require(answer.MinBufSize >= std::min<uint64_t>(strip, UINT32_MAX));
    }
}

void StripBuffer(Calls& in) {
    const auto memory = in.take<TW_MEMORY>();
    const StripBufferKind kind = StripBufferKindOf(memory);
    const bool owned = (memory.Flags & TWMF_APPOWNS) != 0;
    if (kind == StripBufferKind::kPointer) Require(owned && (memory.Flags & TWMF_POINTER) && memory.TheMem != nullptr);
    if (kind == StripBufferKind::kHandle) Require(owned && (memory.Flags & TWMF_HANDLE));
    // A buffer the source does not own outright, or one of neither kind, is never written.
    if ((memory.Flags & ~(TWMF_APPOWNS | TWMF_POINTER | TWMF_HANDLE)) != 0 || !owned ||
        (memory.Flags & TWMF_POINTER && memory.Flags & TWMF_HANDLE))
        Require(kind == StripBufferKind::kRefused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    g_session = DataSourceSession{};
    ApplySettingsStartValues();
    ResetCapabilityDefaults();
    ResetTransferSetupDefaults("C:\\WINDOWS\\TEMP\\~TW0001.TMP");
    g_currentLayout = g_defaultLayout;
    g_plan = ScanPlan{};
    Calls in{data, size};
    while (in.more()) {
        const uint8_t op = in.u8();
        const uint8_t s = in.u8();
        const uint16_t state = s < 0xF0 ? kStates[s % std::size(kStates)] : static_cast<uint16_t>(s * 7);
        switch (op % 7) {
            case 0: Identities(in); break;
            case 1: FileSetup(in, state); break;
            case 2: ResetFileSetup(state); break;
            case 3: Layout(in, state); break;
            case 4: Status(in, state); break;
            case 5: MemorySetup(in, state); break;
            default: StripBuffer(in); break;
        }
        // Only text is ever kept as the file name, and only a format the writers know.
        Require(Text(g_currentFileSetup.FileName));
        const uint16_t format = TableValueAt(captable::kFileFormat, g_caps.fileFormatIndex);
        Require(format == TWFF_TIFF || format == TWFF_BMP);
    }
    return 0;
}
