// Start of every test of this program: the module freshly attached with the virtual clock,
// and neither BRAND nor DSNAME in the profile (so the titles use their defaults).
#pragma once
#include "support/bench.h"

inline void ClearTitleProfile() {
    bench::SetProfile(L"ORBALUXINFO", L"BRAND", nullptr);
    bench::SetProfile(L"ORBALUXINFO", L"DSNAME", nullptr);
}

inline void StartMessageSession() {
    ClearTitleProfile();
    bench::VirtualClock::Install();
    bench::AttachFreshModule();
}
