// The data source's own identity: start-up defaults and DAT_IDENTITY/MSG_GET.
#include <cstring>
#include <string>

#include "protocol/entry.h"
#include "protocol/handlers.h"
#include "shared/profile.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "shared/version.h"

namespace {
constexpr uint32_t kTextField = sizeof(TW_STR32);  // 33 characters and the terminating zero

// Copies a wide text into a fixed identity field, in the system's code page, cut to fit.
void PutField(char (&field)[kTextField], const std::wstring& text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, ToAnsi(text).c_str(), kTextField - 1);
}

// The identity always carries the English texts, whatever the user's language.
std::wstring EnglishString(uint16_t id) { return LoadTextIn(0, id); }
}  // namespace

void AttachModule(void* instance) {
    g_session = DataSourceSession{};  // language base 0, identities cleared
    g_session.instance = instance;
    g_session.state = kState300;

    TW_IDENTITY& id = g_session.sourceIdentity;
    id.Version.MajorNum = version::kMajor;
    id.Version.MinorNum = version::kMinor;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_TAIWAN;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 5;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    PutField(id.Version.Info, EnglishString(str::kIdentityInfo));
    PutField(id.Manufacturer, EnglishString(str::kManufacturer));

    const std::wstring brand = ReadBrand();
    const std::wstring dsName = ReadDsName();
    const bool brandEmpty = brand.empty() || brand[0] == L' ';
    PutField(id.ProductFamily, brand.empty() ? dsName : EnglishString(str::kProductFamily));
    PutField(id.ProductName, brandEmpty ? dsName : brand + L" " + dsName);

    ApplySettingsStartValues();
}

void GetIdentity() {
    Succeed();
    if (!StateIn(kState300, kState700)) {
        Fail(TWCC_SEQERROR);
        return;
    }
    std::memcpy(g_session.callData, &g_session.sourceIdentity, sizeof(TW_IDENTITY));
}
