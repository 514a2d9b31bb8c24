// The installed data source opened as a host opens it, in real time.
#include <gtest/gtest.h>

#include <windows.h>

#include "shared/twain.h"
#include "support/bench.h"

namespace {
using DsEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// This test runs on the system's clock through the exported DS_Entry, so it really lasts three
// seconds or more.
TEST(InstalledOpen, AnOpenTakesAtLeastThreeSecondsAndTheCloseReleasesTheDriver) {
    const HMODULE module = LoadLibraryW((bench::InstallDir() + L"ORBALUX.ds").c_str());
    ASSERT_NE(module, nullptr);
    const auto entry = reinterpret_cast<DsEntryFn>(reinterpret_cast<void*>(GetProcAddress(module, "DS_Entry")));
    ASSERT_NE(entry, nullptr);
    // Without the DRIVER key the data source loads its default driver, ORBALUX.IOB, which the
    // checks below look for.
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", nullptr);
    TW_IDENTITY host = bench::HostIdentity(5, "Bench Host");
    TW_IDENTITY ds{};
    ds.Id = 2;
    const DWORD start = GetTickCount();
    ASSERT_EQ(entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
    EXPECT_GE(GetTickCount() - start, 3000u);
    // GetModuleHandleW adds no reference, so this look does not itself keep the driver loaded past
    // the close.
    EXPECT_NE(GetModuleHandleW(L"ORBALUX.IOB"), nullptr);
    EXPECT_EQ(entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(GetModuleHandleW(L"ORBALUX.IOB"), nullptr) << "the driver stays loaded after the close";
    FreeLibrary(module);
}
}  // namespace
